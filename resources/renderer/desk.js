// The page's face to the program: the global Desk object, the frame loop, and the messages
// "ready", "box" and "error" posted to the "desk" handler.
(function () {
  'use strict';
  const SCENE_W = 410, SCENE_H = 320, FOOT_X = 205, FOOT_Y = 300;

  function post(message) {
    try {
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.desk;
      if (h) h.postMessage(message);
    } catch (e) {
      // nobody to tell
    }
  }
  function report(e) {
    let text = e && e.message ? e.message : String(e);
    if (e && e.stack) text += ' | ' + String(e.stack).split('\n').slice(0, 3).join(' / ');
    post({ type: 'error', message: text });
  }
  window.addEventListener('error', (ev) => report(ev.error || ev.message));
  window.addEventListener('unhandledrejection', (ev) => report(ev.reason));

  const { BREEDS, named } = window.DeskBreeds;
  const { ANIMS, frameFor, samples } = window.DeskAnims;
  const { drawCat, catBounds } = window.DeskArt;

  const num = (v, fallback) => (typeof v === 'number' && isFinite(v) ? v : fallback);

  function swatOptions(raw, breed) {
    const s = raw && typeof raw === 'object' ? raw : {};
    const target = Array.isArray(s.target) && s.target.length >= 2 ? s.target : [];
    const x = Math.max(-200, Math.min(200, num(target[0], -58)));
    const y = Math.max(-290, Math.min(18, num(target[1], -10)));
    const side = s.side === 1 || s.side === -1 ? s.side : x < 0 ? -1 : 1;
    const dur = num(s.dur, 1) > 0 ? num(s.dur, 1) : 1;
    const hold = Math.max(0, num(s.hold, 0.45));
    // The cat turns towards the target itself: side 1 mirrors it.
    const facing = side === 1 ? -1 : 1;
    return { dur, hold, side, target: [x, y], facing, local: [(x * facing) / breed.size, y / breed.size] };
  }

  // One frame of an animation in scene units (the context maps one unit to its pixels).
  function drawScene(ctx, breed, name, t, opts, measuring, noTail) {
    const anim = ANIMS[name];
    const p = frameFor(name, t, opts, breed);
    ctx.save();
    ctx.translate(FOOT_X, FOOT_Y);
    ctx.scale(opts.facing, 1);
    ctx.scale(breed.size, breed.size);
    const fx = {
      glasses: !!(anim.fx && anim.fx.glasses),
      screenGlow: anim.fx && anim.fx.screenGlow ? anim.fx.screenGlow : 0,
      middle: anim.middle ? (c, q, L) => anim.middle(c, q, L, t) : null,
      front: anim.front ? (c, q, L) => anim.front(c, q, L, t) : null,
      noTail: !!noTail,
    };
    drawCat(ctx, breed, p, fx);
    if (!measuring && anim.over) anim.over(ctx, p, t, opts.facing, opts);
    ctx.restore();
  }

  function playOptions(name, raw, breed, hearts) {
    const o = raw && typeof raw === 'object' ? raw : {};
    const opts = { facing: o.facing === -1 ? -1 : 1, hearts };
    if (name === 'swat') {
      opts.swat = swatOptions(o.swat, breed);
      opts.facing = opts.swat.facing;
    }
    return opts;
  }

  // ---- the box: the union of the animation's frames, from the rig's geometry ---------------
  const boxes = new Map();
  function boxOf(breed, name, opts, noTail) {
    const key = breed.id + '|' + name + '|' + opts.facing + '|' + (opts.swat ? opts.swat.target.join(',') + ',' + opts.swat.dur + ',' + opts.swat.hold : '') + (noTail ? '|notail' : '');
    if (boxes.has(key)) return boxes.get(key);
    const anim = ANIMS[name];
    const props = { front: anim.prop === 'laptop' ? 'laptop' : null, middle: anim.prop === 'book' ? 'book' : null, noTail: !!noTail };
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const t of samples(name, opts)) {
      const b = catBounds(breed, frameFor(name, t, opts, breed), props);
      x0 = Math.min(x0, b.x0);
      y0 = Math.min(y0, b.y0);
      x1 = Math.max(x1, b.x1);
      y1 = Math.max(y1, b.y1);
    }
    // to scene units about the foot point, turned with the cat, whole units outwards
    const k = breed.size;
    let left = x0 * k, right = x1 * k;
    if (opts.facing === -1) [left, right] = [-right, -left];
    const x = Math.floor(left), y = Math.floor(y0 * k);
    const box = { x, y, w: Math.ceil(right) - x, h: Math.ceil(y1 * k) - y };
    // what can be seen (and clicked) ends at the view's edges
    const cx = Math.max(box.x, -FOOT_X), cy = Math.max(box.y, -FOOT_Y);
    box.visible = {
      x: cx, y: cy,
      w: Math.min(box.x + box.w, SCENE_W - FOOT_X) - cx,
      h: Math.min(box.y + box.h, SCENE_H - FOOT_Y) - cy,
    };
    if (boxes.size > 200) boxes.clear();
    boxes.set(key, box);
    return box;
  }

  // ---- the live view --------------------------------------------------------------------
  const canvas = document.getElementById('cat');
  const ctx = canvas.getContext('2d');
  const state = {
    breed: null, style: 'sketch', hearts: 3, level: 1,
    name: 'idle', raw: {}, opts: { facing: 1, hearts: 3 },
    playing: true, start: performance.now(), pausedAt: 0, lastBox: null,
  };

  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(window.innerWidth * dpr)), h = Math.max(1, Math.round(window.innerHeight * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    const k = Math.min(w / SCENE_W, h / SCENE_H);
    return [k, (w - SCENE_W * k) / 2, (h - SCENE_H * k) / 2];
  }
  function render(now) {
    const [k, ox, oy] = fit();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    if (!state.breed) return;
    ctx.setTransform(k, 0, 0, k, ox, oy);
    const t = Math.max(0, ((state.playing ? now : state.pausedAt) - state.start) / 1000);
    drawScene(ctx, state.breed, state.name, t, state.opts, false);
  }
  function guarded(fn) {
    return function () {
      try {
        return fn.apply(null, arguments);
      } catch (e) {
        report(e);
      }
    };
  }
  // ---- when to draw: only when the picture changes, each pose at its own rate ---------------
  // The moving poses draw on the screen's own beat; the resting ones on a timer, a few frames
  // a second, which is all breathing and blinking need; a one-shot pose that has come to rest
  // draws no more. The clock and the timers come in `timing`, so a fake one can drive it.
  const SCREEN_BEAT = 1000 / 60;
  function gapAfter(name, t, opts) {
    const a = ANIMS[name];
    const gap = 1000 / (a.fps || 30);
    if (a.duration === undefined || a.hold) return gap;
    const len = a.length ? a.length(opts) : a.duration;
    if (t >= len) return Infinity;
    // land the last frame on the pose the animation ends in
    return Math.min(gap, Math.max(1, (len - t) * 1000));
  }
  function makePacer(timing, scene) {
    let pending = null;
    function cancel() {
      if (!pending) return;
      if (pending.frame) timing.cancelFrame(pending.id);
      else timing.clearTimeout(pending.id);
      pending = null;
    }
    function fire() {
      pending = null;
      if (!scene.playing()) return;
      scene.render(timing.now());
      schedule();
    }
    function schedule() {
      if (pending || !scene.playing()) return;
      const now = timing.now();
      const gap = gapAfter(scene.name(), scene.elapsed(now), scene.opts());
      if (gap === Infinity) return;
      pending = gap <= SCREEN_BEAT + 1
        ? { frame: true, id: timing.frame(fire) }
        : { frame: false, id: timing.timeout(fire, gap) };
    }
    // A new pose, or drawing resumed: the next frame is planned from now.
    function restart() {
      cancel();
      schedule();
    }
    return { schedule, cancel, restart };
  }

  // Drives a pacer over a made-up clock for `seconds` and tells what it did: the times drawn
  // (seconds into the pose) and how many waits were timers and how many screen frames.
  function simulate(name, raw, seconds, pauses) {
    const breed = named('nori');
    const opts = playOptions(name, raw, breed, 3);
    let now = 0, queue = [], next = 1, playing = true;
    const out = { drawn: [], timers: 0, frames: 0 };
    const timing = {
      now: () => now,
      timeout(fn, ms) { out.timers++; queue.push({ id: next, at: now + Math.max(0, ms), fn }); return next++; },
      frame(fn) { out.frames++; queue.push({ id: next, at: (Math.floor(now / SCREEN_BEAT + 1e-6) + 1) * SCREEN_BEAT, fn }); return next++; },
      clearTimeout(id) { queue = queue.filter((e) => e.id !== id); },
      cancelFrame(id) { queue = queue.filter((e) => e.id !== id); },
    };
    const pacer = makePacer(timing, {
      playing: () => playing,
      name: () => name,
      opts: () => opts,
      elapsed: (at) => at / 1000,
      render: (at) => out.drawn.push(at / 1000),
    });
    const stops = (Array.isArray(pauses) ? pauses : []).map((p) => ({ at: p[0] * 1000, on: !!p[1] }));
    pacer.restart();
    for (;;) {
      queue.sort((a, b) => a.at - b.at);
      const ev = queue[0], stop = stops[0];
      if (stop && (!ev || stop.at <= ev.at)) {
        stops.shift();
        now = Math.max(now, stop.at);
        playing = stop.on;
        if (playing) pacer.restart();
        else pacer.cancel();
        continue;
      }
      if (!ev || ev.at > seconds * 1000) break;
      queue.shift();
      now = ev.at;
      ev.fn();
    }
    out.pending = queue.length;
    return out;
  }

  const pacer = makePacer(
    {
      now: () => performance.now(),
      timeout: (fn, ms) => setTimeout(fn, ms),
      clearTimeout: (id) => clearTimeout(id),
      frame: (fn) => requestAnimationFrame(fn),
      cancelFrame: (id) => cancelAnimationFrame(id),
    },
    {
      playing: () => state.playing,
      name: () => state.name,
      opts: () => state.opts,
      elapsed: (now) => Math.max(0, (now - state.start) / 1000),
      render: (now) => render(now),
    });
  const schedule = () => pacer.restart();
  function sendBox() {
    if (!state.breed) return;
    const b = boxOf(state.breed, state.name, state.opts).visible;
    const last = state.lastBox;
    if (last && last.x === b.x && last.y === b.y && last.w === b.w && last.h === b.h) return;
    state.lastBox = b;
    post({ type: 'box', x: b.x, y: b.y, w: b.w, h: b.h });
  }
  function restart() {
    const now = performance.now();
    state.start = now;
    state.pausedAt = now;
    state.opts = playOptions(state.name, state.raw, state.breed || named('nori'), state.hearts);
    render(now);
    sendBox();
    schedule();
  }

  const Desk = {
    // "style" is always "sketch", the only look there is; "hearts" is how many hearts rise
    // while the cat is petted; "level" is kept but changes nothing.
    configure: guarded((options) => {
      const o = options && typeof options === 'object' ? options : {};
      const id = typeof o.breed === 'string' ? o.breed : '';
      if (!Object.prototype.hasOwnProperty.call(BREEDS, id)) report('unknown cat "' + id + '", showing nori');
      state.breed = named(id);
      if (typeof o.style === 'string') state.style = o.style;
      state.hearts = num(o.hearts, state.hearts);
      state.level = num(o.level, state.level);
      state.opts = playOptions(state.name, state.raw, state.breed, state.hearts);
      render(performance.now());
      sendBox();
      schedule();
    }),
    play: guarded((name, options) => {
      let n = typeof name === 'string' ? name : '';
      if (!Object.prototype.hasOwnProperty.call(ANIMS, n)) {
        report('unknown animation "' + n + '", playing idle');
        n = 'idle';
      }
      if (!state.breed) state.breed = named('nori');
      state.name = n;
      state.raw = options && typeof options === 'object' ? options : {};
      restart();
    }),
    setPlaying: guarded((on) => {
      const now = performance.now();
      if (on && !state.playing) {
        state.start += now - state.pausedAt;
        state.playing = true;
        schedule();
      } else if (!on && state.playing) {
        state.playing = false;
        state.pausedAt = now;
        pacer.cancel();
      }
    }),
  };
  window.Desk = Object.freeze(Desk);
  window.addEventListener('resize', guarded(() => render(performance.now())));

  // Stills of the same art for the program's pictures and for looking at it.
  function still(breedId, name, t, raw, scale) {
    const breed = named(breedId);
    const opts = playOptions(name, raw, breed, 3);
    const c = document.createElement('canvas');
    c.width = Math.round(SCENE_W * scale);
    c.height = Math.round(SCENE_H * scale);
    const g = c.getContext('2d');
    g.setTransform(scale, 0, 0, scale, 0, 0);
    drawScene(g, breed, name, t, opts, false);
    return c;
  }
  window.DeskPacing = Object.freeze({
    gapAfter: (name, t, raw) => gapAfter(name, t, playOptions(name, raw, named('nori'), 3)),
    simulate,
  });
  // The frames of one round of a pose at its own rate (or at most maxFps), drawn on a canvas
  // of w by h pixels as the live view would draw them there. A pose that ends gives its frames up to its end, the
  // last one its resting picture, and `holds` says so.
  function framesOf(breed, name, opts, w, h, loopsOnly, maxFps) {
    const a = ANIMS[name];
    const holds = a.loop === undefined;
    if (holds && loopsOnly) return null;
    const fps = Math.min(a.fps || 30, maxFps || Infinity);
    const length = holds ? (a.length ? a.length(opts) : a.duration) : a.loop;
    const n = Math.max(1, Math.round(length * fps));
    const k = Math.min(w / SCENE_W, h / SCENE_H), ox = (w - SCENE_W * k) / 2, oy = (h - SCENE_H * k) / 2;
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    const frames = [];
    for (let i = 0; i < n + (holds ? 1 : 0); i++) {
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.clearRect(0, 0, w, h);
      g.setTransform(k, 0, 0, k, ox, oy);
      drawScene(g, breed, name, Math.min(i / fps, length), opts, false);
      frames.push(c.toDataURL('image/png'));
    }
    const box = boxOf(breed, name, opts).visible;
    return { fps, frames, holds, box: { x: box.x, y: box.y, w: box.w, h: box.h } };
  }
  // The frames of one round of the pose on show (up to its end, for a pose that ends), as
  // this view draws them, or at the size in pixels the program gives (the view's, which the
  // page may not have heard yet) and at most maxFps frames a second: the program plays them
  // back while the page sleeps.
  function loopFrames(width, height, maxFps) {
    if (!state.breed) return null;
    fit();
    const size = (v, own) => (typeof v === 'number' && isFinite(v) ? Math.max(1, Math.min(2048, Math.round(v))) : own);
    const rate = Math.max(1, Math.min(60, num(maxFps, 60)));
    return framesOf(state.breed, state.name, state.opts, size(width, canvas.width), size(height, canvas.height), false, rate);
  }
  // The same for any cat and pose at a view's size in pixels, at most maxFps frames a second,
  // leaving what is on show alone: the program's other windows play them.
  function loopOf(breedId, name, raw, width, height, maxFps) {
    if (!Object.prototype.hasOwnProperty.call(ANIMS, name)) return null;
    const size = (v) => Math.max(1, Math.min(2048, Math.round(num(v, 1))));
    const breed = named(breedId);
    const rate = Math.max(1, Math.min(60, num(maxFps, 60)));
    return framesOf(breed, name, playOptions(name, raw, breed, 3), size(width), size(height), false, rate);
  }

  window.DeskStills = Object.freeze({
    loop: guarded(loopFrames),
    loopOf: guarded(loopOf),
    frame(breedId, name, t, raw, scale) {
      return still(breedId, name, t, raw, scale || 1).toDataURL('image/png');
    },
    // The rig's pose at a time, as the live page draws it, with the scale and the facing.
    pose(breedId, name, t, raw) {
      const breed = named(breedId);
      const opts = playOptions(name, raw, breed, 3);
      return { pose: frameFor(name, t, opts, breed), size: breed.size, facing: opts.facing };
    },
    // The whole extent of an animation, also where it runs past the view's edges.
    box(breedId, name, raw) {
      const breed = named(breedId);
      const b = boxOf(breed, name, playOptions(name, raw, breed, 3));
      return { x: b.x, y: b.y, w: b.w, h: b.h };
    },
    // The cat sitting, for menus and pickers: a square around its head and body, ears at the
    // top; the tail may run off the side.
    portrait(breedId, px) {
      const breed = named(breedId);
      const opts = playOptions('idle', {}, breed, 3);
      const b = boxOf(breed, 'idle', opts, true);
      const side = Math.max(b.w * 0.98, b.h * 0.84);
      const cx = b.x + b.w / 2, cy = b.y - b.h * 0.015 + side / 2;
      const scale = px / side;
      const c = document.createElement('canvas');
      c.width = px;
      c.height = px;
      const g = c.getContext('2d');
      g.setTransform(scale, 0, 0, scale, px / 2 - (FOOT_X + cx) * scale, px / 2 - (FOOT_Y + cy) * scale);
      drawScene(g, breed, 'idle', 0.5, opts, true);
      return c.toDataURL('image/png');
    },
  });

  post({ type: 'ready' });
})();
