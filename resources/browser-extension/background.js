// Brisko's bridge into this browser. It answers two requests of the desk program,
// relayed by our native host: read the active tab of the last focused normal window,
// and close that tab. Nothing else is read or done.

"use strict";

const HOST = "desk.brisko.bridge";
// Addresses longer than this are sent as "": the program has no rule for such pages,
// and the bridge's frames stay small.
const MAX_URL = 16384;

let port = null;
let connectedAt = 0;
let retryDelay = 1000;
let retryTimer = null;

function connect() {
  if (port || retryTimer) return;
  connectedAt = Date.now();
  port = chrome.runtime.connectNative(HOST);
  port.onMessage.addListener(onRequest);
  port.onDisconnect.addListener(() => {
    // Reading lastError marks it handled; the reason only matters for the log.
    const reason = chrome.runtime.lastError ? chrome.runtime.lastError.message : "closed";
    console.debug("brisko: host disconnected:", reason);
    port = null;
    // A host that is missing or keeps failing is tried again less and less often.
    retryDelay = Date.now() - connectedAt > 5000 ? 1000 : Math.min(retryDelay * 2, 60000);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      connect();
    }, retryDelay);
  });
}

async function frontTab() {
  let win;
  try {
    win = await chrome.windows.getLastFocused({ populate: true, windowTypes: ["normal"] });
  } catch (e) {
    return null; // no normal window
  }
  if (!win || !Array.isArray(win.tabs) || win.tabs.length === 0) return null;
  const tab = win.tabs.find((t) => t.active);
  if (!tab) return null;
  return { tab, count: win.tabs.length, focused: !!win.focused };
}

async function read() {
  const front = await frontTab();
  if (!front) return null;
  let url = front.tab.url || front.tab.pendingUrl || "";
  if (url.length > MAX_URL) url = "";
  return { url, index: front.tab.index + 1, count: front.count, focused: front.focused };
}

async function close() {
  const front = await frontTab();
  if (!front) return false;
  try {
    // Resolves once the tab is gone.
    await chrome.tabs.remove(front.tab.id);
    return true;
  } catch (e) {
    return false;
  }
}

async function onRequest(message, from) {
  if (!message || message.type !== "request" || !Number.isSafeInteger(message.id)) return;
  const reply = { type: "answer", id: message.id };
  if (message.op === "read") {
    reply.tab = await read();
  } else if (message.op === "close") {
    reply.closed = await close();
  } else {
    return;
  }
  // Answer on the port that asked; a reconnected host never saw this request.
  if (from === port) from.postMessage(reply);
}

// Listeners at the top level start the worker again after the browser stopped it.
chrome.runtime.onStartup.addListener(connect);
chrome.runtime.onInstalled.addListener(connect);
chrome.tabs.onActivated.addListener(connect);
chrome.windows.onFocusChanged.addListener(connect);

connect();
