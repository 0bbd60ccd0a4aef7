// Brisko's bridge into this browser, in Chromium's family and in Firefox alike. It answers
// three requests of the desk program, relayed by our native host: read the active tab of
// the last focused normal window, close that tab (only while it is still the one that was
// read), and open a web page the program closed before, at the user's word. It also tells
// the program whenever that window gains or loses the keyboard focus. Nothing else is read
// or done.

"use strict";

// Firefox names the extension API "browser", Chromium "chrome"; the calls used here are
// the same in both.
const api = globalThis.browser ?? globalThis.chrome;

const HOST = "desk.brisko.bridge";
// Addresses longer than this are sent as "": the program has no rule for such pages,
// and the bridge's frames stay small.
const MAX_URL = 16384;
// How often the focus is looked at. Chromium sends no event when another program takes
// the focus, so it is asked; Firefox does, and its event makes us look at once.
const FOCUS_POLL_MS = 50;

let port = null;
let connectedAt = 0;
let retryDelay = 1000;
let retryTimer = null;
let focusTimer = null;
// What the program was last told of the focus on this port; null: nothing yet.
let toldFocus = null;
let focusLooks = 0;
let lastLookTold = 0;

function connect() {
  if (port || retryTimer) return;
  connectedAt = Date.now();
  port = api.runtime.connectNative(HOST);
  port.onMessage.addListener(onRequest);
  toldFocus = null;
  focusTimer = setInterval(checkFocus, FOCUS_POLL_MS);
  checkFocus();
  port.onDisconnect.addListener((gone) => {
    // Reading lastError marks it handled; the reason only matters for the log.
    const error = gone.error || api.runtime.lastError;
    console.debug("brisko: host disconnected:", error ? error.message : "closed");
    port = null;
    clearInterval(focusTimer);
    focusTimer = null;
    // A host that is missing or keeps failing is tried again less and less often.
    retryDelay = Date.now() - connectedAt > 5000 ? 1000 : Math.min(retryDelay * 2, 60000);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      connect();
    }, retryDelay);
  });
}

async function checkFocus() {
  const asking = port;
  // A look that started earlier but ends later has stale news.
  const look = ++focusLooks;
  let focused = false;
  try {
    const win = await api.windows.getLastFocused({ windowTypes: ["normal"] });
    focused = !!(win && win.focused);
  } catch (e) {
    focused = false; // no normal window
  }
  if (!asking || asking !== port || look < lastLookTold) return;
  lastLookTold = look;
  if (focused === toldFocus) return;
  toldFocus = focused;
  port.postMessage({ type: "focus", focused });
}

async function frontTab() {
  let win;
  try {
    win = await api.windows.getLastFocused({ populate: true, windowTypes: ["normal"] });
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
  const tab = { url, index: front.tab.index + 1, count: front.count, focused: front.focused };
  if (Number.isSafeInteger(front.tab.id) && front.tab.id >= 0) tab.id = front.tab.id;
  return tab;
}

async function close(tabId) {
  const front = await frontTab();
  if (!front) return false;
  // The tab that was read, and only while it is still the one in front: a tab the user
  // has switched to meanwhile stays.
  if (tabId !== undefined && front.tab.id !== tabId) return false;
  try {
    // Resolves once the tab is gone.
    await api.tabs.remove(front.tab.id);
    return true;
  } catch (e) {
    return false;
  }
}

async function open(url) {
  if (typeof url !== "string" || url.length > MAX_URL || !/^https?:\/\//.test(url)) return false;
  try {
    let win = null;
    try {
      win = await api.windows.getLastFocused({ windowTypes: ["normal"] });
    } catch (e) {
      win = null; // no normal window
    }
    if (!win) {
      await api.windows.create({ url, focused: true });
      return true;
    }
    const tab = await api.tabs.create({ url, windowId: win.id, active: true });
    await api.windows.update(tab.windowId, { focused: true });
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
    reply.closed = await close(Number.isSafeInteger(message.tab) ? message.tab : undefined);
  } else if (message.op === "open") {
    reply.opened = await open(message.url);
  } else {
    return;
  }
  // Answer on the port that asked; a reconnected host never saw this request.
  if (from === port) from.postMessage(reply);
}

// Listeners at the top level start the worker again after the browser stopped it.
api.runtime.onStartup.addListener(connect);
api.runtime.onInstalled.addListener(connect);
api.tabs.onActivated.addListener(connect);
api.windows.onFocusChanged.addListener(() => {
  connect();
  checkFocus();
});

connect();
