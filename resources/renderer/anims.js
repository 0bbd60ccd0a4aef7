// Keyframed poses and the seventeen animations. A pose places the rig's joints (art.js) in
// cat units: the foot point at the origin, y down, the cat facing towards smaller x.
(function () {
  'use strict';
  const { lerp, clamp, TAU, stroke, group, ellipsePath, alpha } = window.DeskArt;

  // ---- poses -------------------------------------------------------------------------------
  const SIT = {
    hip: [24, -47], rHip: 46, chest: [-10, -106], rChest: 36, haunch: 1,
    head: [-22, -160], tilt: 0, turn: 0.35,
    fn: [-32, -9], ff: [-12, -10], fnRaise: 0, ffRaise: 0,
    hn: [-4, -8], hnk: [36, -10], hf: [6, -8], hfk: [30, -12],
    tx: 60, ty: -20, ta: 0.1, tc: -2.4, tc2: 0, tw: 0.22, tp: 0, tailFront: 0,
    ears: 0, earTwitch: 0, eo: 1, em: 'auto', lx: -0.15, ly: 0.1, mm: 'auto', mo: 0,
    lift: 0, lean: 0, blush: 0, pawOverHead: 0,
  };
  const pose = (base, over) => Object.assign(clone(base), over || {});
  function clone(p) {
    const q = {};
    for (const k in p) q[k] = Array.isArray(p[k]) ? p[k].slice() : p[k];
    return q;
  }
  const STAND = pose(SIT, {
    hip: [50, -86], rHip: 33, chest: [-42, -92], rChest: 35, haunch: 0.3,
    head: [-88, -142], tilt: 0.05, turn: 0.2,
    fn: [-54, -9], ff: [-36, -9], hn: [54, -8], hnk: [66, -30], hf: [38, -8], hfk: [50, -30],
    tx: 78, ty: -100, ta: -1.45, tc: 1.5, tw: 0.18,
  });
  const LOAF = pose(SIT, {
    hip: [30, -34], rHip: 34, chest: [-24, -37], rChest: 32, haunch: 0.7,
    head: [-60, -56], tilt: 0.2, turn: 0.15,
    fn: [-78, -8], ff: [-64, -8], hn: [0, -8], hnk: [40, -10], hf: [-8, -8], hfk: [30, -10],
    tx: 58, ty: -11, ta: 3.2, tc: 0.1, tc2: 0.3, tw: 0.05, tailFront: 1,
    ears: 0.25, eo: 0, em: 'closed', lx: 0, ly: 0,
  });
  const CROUCH = pose(STAND, {
    hip: [48, -58], rHip: 33, chest: [-34, -52], rChest: 33, haunch: 0.45,
    head: [-80, -96], tilt: 0.08, turn: 0.15,
    fn: [-60, -9], ff: [-44, -9], hn: [44, -8], hnk: [66, -14], hf: [30, -8], hfk: [52, -14],
    tx: 76, ty: -62, ta: -0.3, tc: 0.9, tw: 0.1, ears: 0.15,
  });
  const FLIGHT = pose(STAND, {
    hip: [54, -96], rHip: 31, chest: [-44, -104], rChest: 33,
    head: [-90, -146], tilt: -0.08, turn: 0.15,
    fn: [-102, -74], ff: [-92, -66], hn: [98, -58], hnk: [80, -70], hf: [90, -52], hfk: [74, -64],
    tx: 72, ty: -102, ta: -0.9, tc: 0.9, tw: 0.05, ears: 0.3,
  });
  const LAND = pose(CROUCH, { fn: [-62, -9], ff: [-46, -9], head: [-78, -100] });
  const DOWN = pose(STAND, {
    hip: [50, -96], rHip: 30, chest: [-46, -44], rChest: 31,
    head: [-96, -62], tilt: 0.05, turn: 0.15,
    fn: [-124, -9], ff: [-106, -9], hn: [52, -8], hnk: [64, -32], hf: [38, -8], hfk: [50, -32],
    tx: 76, ty: -112, ta: -1.4, tc: 0.9, tw: 0.15, ears: 0.35, em: 'closed', eo: 0,
  });
  const REAR = pose(SIT, {
    hip: [22, -52], rHip: 42, chest: [-4, -126], rChest: 31,
    head: [-16, -180], ff: [-24, -96], ffRaise: 1,
    tx: 58, ty: -20, ta: 0.15, tc: -1.6,
  });
  const PROUD = pose(SIT, {
    chest: [-14, -114], rChest: 34, head: [-26, -168], tilt: -0.14, turn: 0.25,
    em: 'sleepy', mm: 'smile', tx: 58, ty: -28, ta: -0.8, tc: -1.6, tw: 0.15,
  });

  // ---- keyframes -----------------------------------------------------------------------
  function blend(a, b, t) {
    const q = {};
    for (const k in a) {
      const x = a[k], y = b[k];
      if (Array.isArray(x)) q[k] = [lerp(x[0], y[0], t), lerp(x[1], y[1], t)];
      else if (typeof x === 'number') q[k] = lerp(x, y, t);
      else q[k] = t < 0.5 ? x : y;
    }
    return q;
  }
  const ease = (t) => t * t * (3 - 2 * t);
  const easeIn = (t) => t * t;
  const easeOut = (t) => 1 - (1 - t) * (1 - t);
  // keys: [[time, pose, easing?], ...] in time order; holds the ends.
  function keyed(keys, t) {
    if (t <= keys[0][0]) return clone(keys[0][1]);
    for (let i = 1; i < keys.length; i++) {
      const [t1, p1, e] = keys[i];
      if (t <= t1) {
        const [t0, p0] = keys[i - 1];
        const u = t1 > t0 ? (t - t0) / (t1 - t0) : 1;
        return blend(p0, p1, (e || ease)(clamp(u, 0, 1)));
      }
    }
    return clone(keys[keys.length - 1][1]);
  }
  const frac = (x) => x - Math.floor(x);

  // small life on top of a pose
  function breathe(p, t, period, amount) {
    const s = Math.sin((t / period) * TAU);
    p.chest[1] += s * 1.2 * amount;
    p.head[1] += s * 1.0 * amount;
    p.rChest *= 1 + 0.015 * s * amount;
    p.rHip *= 1 + 0.01 * s * amount;
  }
  function blink(p, t, at) {
    for (const b of at) {
      const d = Math.abs(t - b);
      if (d < 0.09) p.eo = Math.min(p.eo, d / 0.09);
    }
  }
  function twitch(t, at) {
    const d = t - at;
    return d > 0 && d < 0.3 ? Math.sin((d / 0.3) * Math.PI) * 0.5 : 0;
  }
  function moveBy(p, dx, dy, keys) {
    for (const k of keys) { p[k][0] += dx; p[k][1] += dy; }
  }

  // ---- effects drawn over the cat (never part of its box) ---------------------------------
  function heart(ctx, x, y, s, a) {
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(s, s);
    const h = new Path2D();
    h.moveTo(0, 6);
    h.bezierCurveTo(-14, -3, -8, -14, 0, -7);
    h.bezierCurveTo(8, -14, 14, -3, 0, 6);
    h.closePath();
    ctx.globalAlpha = a;
    ctx.fillStyle = '#ff5a7a';
    ctx.strokeStyle = '#b0213f';
    ctx.lineWidth = 2;
    ctx.fill(h);
    ctx.stroke(h);
    ctx.fillStyle = 'rgba(255,255,255,0.7)';
    ctx.beginPath();
    ctx.arc(-5, -5, 2, 0, TAU);
    ctx.fill();
    ctx.restore();
  }
  function zee(ctx, x, y, s, a, facing) {
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(s * facing, s);
    ctx.globalAlpha = a;
    stroke(ctx, '#ffffff', 7, () => { ctx.moveTo(-6, -7); ctx.lineTo(6, -7); ctx.lineTo(-6, 7); ctx.lineTo(6, 7); });
    stroke(ctx, '#6d78c8', 3.5, () => { ctx.moveTo(-6, -7); ctx.lineTo(6, -7); ctx.lineTo(-6, 7); ctx.lineTo(6, 7); });
    ctx.restore();
  }
  function sparkle(ctx, x, y, s, a, color) {
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(s, s);
    ctx.globalAlpha = a;
    const p = new Path2D();
    p.moveTo(0, -8);
    p.quadraticCurveTo(1.5, -1.5, 8, 0);
    p.quadraticCurveTo(1.5, 1.5, 0, 8);
    p.quadraticCurveTo(-1.5, 1.5, -8, 0);
    p.quadraticCurveTo(-1.5, -1.5, 0, -8);
    ctx.fillStyle = color || '#ffd23a';
    ctx.strokeStyle = 'rgba(120,80,0,0.6)';
    ctx.lineWidth = 1.2;
    ctx.fill(p);
    ctx.stroke(p);
    ctx.restore();
  }
  function bubble(ctx, p, t) {
    const hx = p.head[0], hy = p.head[1];
    const cx = hx - 62, cy = hy - 78;
    const puffs = [[0, 0, 24], [-20, 6, 16], [20, 6, 17], [-10, -12, 17], [12, -13, 16], [0, 12, 15]];
    const paths = puffs.map(([x, y, r]) => ellipsePath(cx + x, cy + y, r, r * 0.9));
    paths.push(ellipsePath(hx - 34, hy - 48, 5, 4.5), ellipsePath(hx - 44, hy - 60, 7.5, 6.8));
    group(ctx, paths, '#ffffff', { outline: 'rgba(60,60,80,0.85)', line: 1.8 });
    const n = Math.floor(frac(t / 2) * 4);
    ctx.fillStyle = '#5b5f7a';
    for (let i = 0; i < Math.min(3, n); i++) {
      ctx.beginPath();
      ctx.arc(cx - 11 + i * 11, cy + 2, 3.4, 0, TAU);
      ctx.fill();
    }
  }
  function laptop(ctx) {
    // the keyboard half on the ground, then the lid seen from behind
    const base = new Path2D();
    base.moveTo(-126, -2);
    base.lineTo(-18, -2);
    base.lineTo(-4, -14);
    base.lineTo(-108, -14);
    base.closePath();
    group(ctx, [base], '#b9c0cc', { outline: '#2c3240', line: 2.4 });
    const lid = new Path2D();
    lid.moveTo(-118, -10);
    lid.lineTo(-24, -10);
    lid.quadraticCurveTo(-20, -10, -20, -14);
    lid.lineTo(-10, -92);
    lid.quadraticCurveTo(-10, -96, -14, -96);
    lid.lineTo(-106, -96);
    lid.quadraticCurveTo(-110, -96, -110, -92);
    lid.lineTo(-122, -14);
    lid.quadraticCurveTo(-122, -10, -118, -10);
    lid.closePath();
    group(ctx, [lid], '#d5dae3', { outline: '#2c3240', line: 2.4 });
    ctx.save();
    ctx.clip(lid);
    const g = ctx.createLinearGradient(-120, -96, -10, -10);
    g.addColorStop(0, 'rgba(255,255,255,0.5)');
    g.addColorStop(1, 'rgba(80,90,110,0.25)');
    ctx.fillStyle = g;
    ctx.fill(lid);
    ctx.restore();
    // a paw print on the lid
    ctx.fillStyle = 'rgba(110,120,140,0.75)';
    ctx.beginPath();
    ctx.ellipse(-64, -48, 9, 7.5, 0, 0, TAU);
    ctx.fill();
    for (const [x, y] of [[-75, -60], [-68, -65], [-60, -65], [-53, -60]]) {
      ctx.beginPath();
      ctx.ellipse(x, y, 3.2, 4, 0, 0, TAU);
      ctx.fill();
    }
  }
  function book(ctx, t) {
    const cover = new Path2D();
    cover.moveTo(-142, -2);
    cover.lineTo(-28, -2);
    cover.lineTo(-36, -26);
    cover.lineTo(-134, -26);
    cover.closePath();
    group(ctx, [cover], '#3f6fb8', { outline: '#1d2a44', line: 2.2 });
    const left = new Path2D();
    left.moveTo(-136, -6);
    left.lineTo(-84, -6);
    left.quadraticCurveTo(-84, -22, -86, -31);
    left.quadraticCurveTo(-108, -36, -130, -29);
    left.closePath();
    const right = new Path2D();
    right.moveTo(-84, -6);
    right.lineTo(-33, -6);
    right.lineTo(-38, -29);
    right.quadraticCurveTo(-62, -36, -86, -31);
    right.quadraticCurveTo(-84, -22, -84, -6);
    right.closePath();
    group(ctx, [left, right], '#fffaf0', { outline: '#4a4030', line: 1.6 });
    ctx.save();
    ctx.strokeStyle = 'rgba(90,80,70,0.5)';
    ctx.lineWidth = 1.5;
    for (let i = 0; i < 4; i++) {
      ctx.beginPath();
      ctx.moveTo(-126 + i * 1.5, -12 - i * 4.5);
      ctx.lineTo(-92, -12 - i * 4.5);
      ctx.moveTo(-78, -12 - i * 4.5);
      ctx.lineTo(-44 - i * 1.2, -12 - i * 4.5);
      ctx.stroke();
    }
    ctx.restore();
    // a page turning over every few seconds
    const u = frac(t / 3);
    if (u > 0.7) {
      const k = (u - 0.7) / 0.3, ang = Math.PI * ease(k);
      const w = 48 * Math.cos(ang), h = 26 * Math.sin(ang);
      const page = new Path2D();
      page.moveTo(-84, -6);
      page.lineTo(-84 + w, -6 - h);
      page.lineTo(-86 + w, -31 - h);
      page.quadraticCurveTo(-86 + w / 2, -34 - h / 2, -86, -31);
      page.closePath();
      group(ctx, [page], '#fff3dc', { outline: '#4a4030', line: 1.4 });
    }
  }
  function impact(ctx, x, y, k) {
    if (k <= 0 || k >= 1) return;
    const r = 12 + 34 * easeOut(k), a = 1 - k;
    ctx.save();
    ctx.globalAlpha = a;
    ctx.strokeStyle = '#ffffff';
    ctx.lineWidth = 6;
    for (let i = 0; i < 8; i++) {
      const ang = (i / 8) * TAU + 0.3;
      ctx.beginPath();
      ctx.moveTo(x + Math.cos(ang) * r * 0.55, y + Math.sin(ang) * r * 0.55);
      ctx.lineTo(x + Math.cos(ang) * r, y + Math.sin(ang) * r);
      ctx.stroke();
    }
    ctx.strokeStyle = '#ff8a2a';
    ctx.lineWidth = 3;
    for (let i = 0; i < 8; i++) {
      const ang = (i / 8) * TAU + 0.3;
      ctx.beginPath();
      ctx.moveTo(x + Math.cos(ang) * r * 0.55, y + Math.sin(ang) * r * 0.55);
      ctx.lineTo(x + Math.cos(ang) * r, y + Math.sin(ang) * r);
      ctx.stroke();
    }
    ctx.restore();
    sparkle(ctx, x, y, 1.1 * (1 - k * 0.5), a, '#fff1a8');
  }

  // ---- the animations ----------------------------------------------------------------------
  // Each has either a loop period or a one-shot length (after which its last pose holds), a
  // pose for a time, the frames a second it needs (a resting pose a few, a moving one the
  // screen's every frame), and optionally effects and props.
  const ANIMS = {};

  ANIMS.idle = {
    fps: 10,
    loop: 8,
    pose(t, o, b) {
      const p = pose(SIT);
      breathe(p, t, 3.2, 1);
      blink(p, t, [2.1, 6.3]);
      p.tp = t * 1.3;
      p.earTwitch = twitch(t, 4.4);
      if (b.beckon) {
        const w = Math.sin(t * TAU * 0.9);
        p.fn = [-80 + w * 3, -158 + w * 9];
        p.fnRaise = 1;
        p.pawOverHead = 1;
        p.chest[0] -= 2;
      }
      return p;
    },
  };

  ANIMS.idle2 = {
    fps: 12,
    // grooming: lick the paw, wipe the face, lick again, and back to sitting. The program
    // holds it 6.5 s, or 6 s when the cat only pauses from work: the paw is down by 6 s and
    // the cat sits still until the loop comes round.
    loop: 6.5,
    pose(t) {
      const up = pose(SIT, { fn: [-54, -134], fnRaise: 1, head: [-30, -156], tilt: 0.22, turn: 0.5, em: 'sleepy', mm: 'lick', lx: -0.5, ly: 0.4 });
      const wipe = pose(up, { fn: [-38, -182], pawOverHead: 1, head: [-26, -158], tilt: 0.38, em: 'closed', mm: 'auto' });
      const p = keyed([[0, SIT], [0.15, SIT], [0.6, up], [2.6, up], [3.1, wipe], [3.9, wipe], [4.4, up], [5.2, up], [5.85, SIT], [6.5, SIT]], t);
      if (p.mm === 'lick') {
        p.mo = 0.5 + 0.5 * Math.sin(t * 14);
        p.tilt += 0.05 * Math.sin(t * 7);
        p.head[1] += 1.5 * Math.sin(t * 7);
      }
      if (t > 3.1 && t < 3.9) p.fn[1] += 6 * Math.sin((t - 3.1) * 12);
      p.tp = (t / 6.5) * TAU;
      blink(p, t, [6.2]);
      breathe(p, t, 3.25, 0.6);
      return p;
    },
  };

  ANIMS.idle3 = {
    fps: 10,
    // looking around: over the shoulder, then far ahead, with a curious tilt; the program
    // holds it 8 s, one whole look
    loop: 8,
    pose(t) {
      const back = pose(SIT, { turn: -0.55, lx: 0.7, ly: -0.1, head: [-16, -161], tilt: -0.05 });
      const ahead = pose(SIT, { turn: 0.65, lx: -0.8, ly: -0.2, head: [-26, -162], tilt: 0.14 });
      const p = keyed([[0, SIT], [1.1, SIT], [1.8, back], [3.4, back], [4.4, ahead], [6.2, ahead], [7.1, SIT], [8, SIT]], t);
      p.tw = 0.5;
      p.tp = (t / 8) * 3 * TAU;
      p.earTwitch = twitch(t, 2.0) - twitch(t, 5.0);
      blink(p, t, [1.5, 4.2, 7.4]);
      breathe(p, t, 4, 1);
      return p;
    },
  };

  ANIMS.sleep = {
    fps: 6,
    loop: 4.5,
    pose(t) {
      const p = pose(LOAF);
      const s = Math.sin((t / 4.5) * TAU);
      p.rHip *= 1 + 0.035 * s;
      p.rChest *= 1 + 0.03 * s;
      p.chest[1] -= 1.2 * s;
      p.head[1] -= 0.8 * s;
      p.tp = t * 0.6;
      p.earTwitch = twitch(frac(t / 4.5) * 4.5, 3.1) * 0.6;
      return p;
    },
    over(ctx, p, t, facing) {
      for (let i = 0; i < 3; i++) {
        const u = frac(t / 3 + i / 3);
        const x = p.head[0] - 40 - u * 40 + Math.sin(u * 6 + i) * 5, y = p.head[1] - 62 - u * 90;
        zee(ctx, x, y, 0.55 + u * 0.7, u < 0.15 ? u / 0.15 : 1 - (u - 0.15) / 0.85, facing);
      }
    },
  };

  // Sitting up tall with a yawn, paws pressed down: the quick stretch of a cat woken for a
  // stare (the program gives it 0.6 s before the stare).
  const TALL = pose(SIT, {
    hip: [24, -49], chest: [-8, -124], rChest: 33, head: [-12, -186], tilt: -0.32, turn: 0.3,
    fn: [-34, -9], ff: [-14, -10], ears: 0.45, em: 'closed', mm: 'yawn', mo: 1, ta: -0.3, tc: -1.2, tw: 0.3,
  });
  ANIMS.stretch = {
    fps: 60,
    // Two whole movements: the tall stretch and yawn, back to sitting by 0.6 s, then a deep
    // play bow, back to sitting by 2.4 s. Cut at 0.6 s the cat has done a stretch, not a
    // quarter of one.
    duration: 2.4,
    pose(t) {
      const bow = pose(DOWN, { mm: 'yawn', mo: 1, em: 'closed' });
      const p = keyed([
        [0, SIT], [0.24, TALL], [0.3, TALL], [0.56, SIT], [0.7, SIT],
        [1.05, pose(DOWN, { mm: 'yawn', mo: 0.3 })], [1.3, bow], [1.75, bow], [1.95, pose(DOWN, { mo: 0 })], [2.35, SIT],
      ], t);
      if (t > 0.1 && t < 0.5) p.tw = 0.3 * Math.sin((t - 0.1) * 16);
      if (t > 1.05 && t < 1.95) p.tw = 0.25 * Math.sin(t * 4);
      return p;
    },
  };

  ANIMS.work = {
    fps: 12,
    loop: 6,
    pose(t) {
      const p = pose(SIT, { head: [-26, -154], tilt: 0.12, turn: 0.3, lx: -0.35, ly: 0.65, fn: [-62, -48], ff: [-48, -52], fnRaise: 1, ffRaise: 1 });
      const tap = Math.sin(t * 16), tap2 = Math.sin(t * 16 + 2.2);
      p.fn[1] += tap * 4;
      p.ff[1] += tap2 * 4;
      p.head[1] += Math.sin(t * 8) * 0.8;
      if (t > 3.4 && t < 4.4) { p.ly = 0; p.lx = -0.2; p.tilt = 0.04; }
      blink(p, t, [1.2, 5.1]);
      p.tw = 0.3;
      p.tp = t * 1.6;
      p.earTwitch = twitch(t, 2.5);
      return p;
    },
    fx: { screenGlow: 1 },
    prop: 'laptop',
    front(ctx) { laptop(ctx); },
  };

  ANIMS.think = {
    fps: 10,
    // held 6 s between spells of work: the sway, the bubble's dots and the blink all come
    // round by then
    loop: 6,
    pose(t) {
      const p = pose(SIT, { fn: [-46, -124], fnRaise: 1, head: [-22, -162], tilt: -0.08, turn: 0.45, lx: -0.55, ly: -0.75 });
      const sway = Math.sin((t / 3) * TAU);
      p.tilt += 0.04 * sway;
      p.fn[1] += sway * 1.5;
      p.tw = 0.3;
      p.tp = (t / 6) * TAU;
      blink(p, t, [2.9]);
      breathe(p, t, 3, 1);
      return p;
    },
    over(ctx, p, t) { bubble(ctx, p, t); },
  };

  ANIMS.study = {
    fps: 10,
    // held 6 s between spells of work: two pages read and turned
    loop: 6,
    pose(t) {
      const p = pose(SIT, { chest: [-16, -104], head: [-36, -150], tilt: 0.22, turn: 0.42, lx: -0.4, ly: 0.7, fn: [-58, -16] });
      const read = Math.sin((t / 3) * TAU);
      p.lx = -0.4 + 0.35 * read;
      p.head[0] += read * 1.5;
      blink(p, t, [2.0, 5.2]);
      breathe(p, t, 3, 1);
      p.tp = (t / 6) * TAU;
      return p;
    },
    fx: { glasses: true },
    prop: 'book',
    middle(ctx, p, L, t) { book(ctx, t); },
  };

  ANIMS.pet = {
    fps: 20,
    // a click pets the cat for 1.8 s, one whole loop of the purr and the hearts
    loop: 1.8,
    pose(t) {
      const p = pose(SIT, { chest: [-10, -104], head: [-20, -155], tilt: -0.12, turn: 0.25, em: 'happy', mm: 'smile', ears: 0.3, blush: 1 });
      const purr = Math.sin(t * TAU * 25) * 0.45;
      p.head[1] += purr;
      p.chest[1] += purr * 0.6;
      p.tilt += 0.06 * Math.sin((t / 1.8) * TAU);
      p.tw = 0.25;
      p.tp = (t / 1.8) * TAU;
      p.ta = -0.2;
      p.tc = -2.2;
      return p;
    },
    over(ctx, p, t, facing, o) {
      const n = clamp(Math.round(o.hearts == null ? 3 : o.hearts), 0, 6);
      for (let i = 0; i < n; i++) {
        const u = frac(t / 1.8 + i / Math.max(1, n));
        const x = p.head[0] - 30 + i * 26 + Math.sin(u * 7 + i) * 6, y = p.head[1] - 58 - u * 70;
        heart(ctx, x, y, 0.7 + 0.4 * u, u < 0.2 ? u / 0.2 : 1 - (u - 0.2) / 0.8);
      }
    },
  };

  // One happy hop every 0.7 s: down on the ground at 0 and again from 0.5 s, so a step of
  // 1.4 s ends at a loop's boundary and one of 1.2 s with the cat already landed.
  const BOUNCE_UP = 0.14, BOUNCE_DOWN = 0.44, BOUNCE_STILL = 0.5;
  ANIMS.happy = {
    fps: 60,
    loop: 0.7,
    pose(t) {
      const p = pose(SIT, { em: 'happy', mm: 'open', mo: 0.7, tx: 56, ty: -26, ta: -1.2, tc: -0.9, tw: 0.45, turn: 0.25 });
      const u = frac(t / 0.7) * 0.7;
      let up = 0, squash = 0;
      if (u > BOUNCE_UP && u < BOUNCE_DOWN) up = Math.sin(((u - BOUNCE_UP) / (BOUNCE_DOWN - BOUNCE_UP)) * Math.PI);
      else if (u >= BOUNCE_DOWN && u < BOUNCE_STILL) squash = Math.sin(((u - BOUNCE_DOWN) / (BOUNCE_STILL - BOUNCE_DOWN)) * Math.PI);
      else if (u > BOUNCE_UP - 0.06 && u <= BOUNCE_UP) squash = Math.sin(((u - BOUNCE_UP + 0.06) / 0.06) * Math.PI) * 0.6;
      p.lift = -18 * up + 2.5 * squash;
      p.chest[1] -= 4 * up - 2 * squash;
      p.head[1] -= 5 * up - 2.5 * squash;
      p.fn[1] -= 5 * up;
      p.ff[1] -= 4 * up;
      p.hn[1] -= 2 * up;
      // the head tips to one side on one hop and to the other on the next
      p.tilt = 0.08 * up * (Math.floor(t / 0.7) % 2 ? -1 : 1);
      p.tp = (t / 0.7) * TAU;
      return p;
    },
    over(ctx, p, t) {
      const u = frac(t / 1.4);
      sparkle(ctx, p.head[0] - 62, p.head[1] - 40, 0.8, Math.sin(u * Math.PI));
      sparkle(ctx, p.head[0] + 54, p.head[1] - 30, 0.6, Math.sin(frac(u + 0.5) * Math.PI));
    },
  };

  ANIMS.annoyed = {
    fps: 60,
    // Every warning time the settings offer is a whole number of half seconds (the shortest
    // stare is 0.5 s): the lash of the tail and the throb of the vein come round that often.
    loop: 0.5,
    pose(t) {
      const p = pose(SIT, { chest: [-8, -103], head: [-20, -154], ears: 1, em: 'glare', mm: 'grr', turn: 0.15, lx: -0.05, ly: 0, rHip: 46, rChest: 34 });
      const lash = Math.sin((t / 0.5) * TAU);
      p.ta = -0.5;
      p.tc = -1.6;
      p.tw = 0.9 * lash;
      p.tp = (t / 0.5) * TAU;
      p.head[1] += lash * 0.6;
      return p;
    },
    over(ctx, p, t) {
      // a little cross-popping vein by the head
      const a = 0.6 + 0.4 * Math.sin((t / 0.5) * TAU * 2);
      ctx.save();
      ctx.translate(p.head[0] + 46, p.head[1] - 42);
      ctx.scale(a, a);
      stroke(ctx, '#ffffff', 6, () => { for (const s of [-1, 1]) { ctx.moveTo(-6 * s, -8); ctx.quadraticCurveTo(-2 * s, -2, -8 * s, 2); } ctx.moveTo(6, -8); ctx.quadraticCurveTo(2, -2, 8, 2); });
      stroke(ctx, '#e5373f', 3, () => { for (const s of [-1, 1]) { ctx.moveTo(-6 * s, -8); ctx.quadraticCurveTo(-2 * s, -2, -8 * s, 2); } ctx.moveTo(6, -8); ctx.quadraticCurveTo(2, -2, 8, 2); });
      ctx.restore();
    },
  };

  ANIMS.proud = {
    fps: 12,
    duration: 0.5,
    pose(t) {
      const p = keyed([[0, SIT], [0.5, PROUD]], t);
      breathe(p, t, 2.6, 1);
      p.tp = t * 1.5;
      return p;
    },
    hold(t) {
      const p = pose(PROUD);
      breathe(p, t, 2.6, 1);
      p.tp = t * 1.5;
      return p;
    },
    over(ctx, p, t) {
      sparkle(ctx, p.head[0] - 58, p.head[1] - 34, 0.75, 0.5 + 0.5 * Math.sin(t * 4));
      sparkle(ctx, p.head[0] + 50, p.head[1] - 50, 0.55, 0.5 + 0.5 * Math.sin(t * 4 + 2));
    },
  };

  ANIMS.cheer = {
    fps: 60,
    // one jump a second: the program cheers for 3 s, three whole jumps
    loop: 1,
    pose(t) {
      const low = pose(SIT, { chest: [-10, -98], head: [-22, -148], em: 'happy', mm: 'open', mo: 1, tx: 56, ty: -24, ta: -1.1, tc: -0.8, turn: 0.2 });
      const air = pose(low, {
        chest: [-6, -116], head: [-18, -166], fn: [-86, -196], ff: [38, -196], fnRaise: 1, ffRaise: 1, pawOverHead: 0,
        hn: [-2, -6], hnk: [34, -4], hf: [8, -6], hfk: [28, -6], lift: -28, tw: 0.3,
      });
      const p = keyed([
        [0, low], [0.12, low], [0.3, pose(low, { lift: 4, chest: [-10, -94], head: [-22, -144] })],
        [0.52, air, easeOut], [0.62, air], [0.88, low, easeIn], [1, low],
      ], frac(t));
      p.tp = t * TAU;
      return p;
    },
    over(ctx, p, t) {
      const u = frac(t);
      const cols = ['#ff5a7a', '#ffd23a', '#4fc3f7', '#8bd450', '#b388ff'];
      for (let i = 0; i < 5; i++) {
        const a = (i / 5) * TAU + u * TAU;
        const r = 60 + 20 * Math.sin(u * TAU + i);
        sparkle(ctx, p.head[0] + Math.cos(a) * r, p.head[1] + p.lift - 20 + Math.sin(a) * r * 0.6, 0.55, 0.4 + 0.6 * Math.abs(Math.sin(u * Math.PI + i)), cols[i]);
      }
    },
  };

  function gaitPaw(u, stride, lift, stance) {
    // stance: the paw moves back along the ground; swing: it comes forward in the air
    if (u < stance) return [-stride / 2 + stride * (u / stance), 0];
    const v = (u - stance) / (1 - stance);
    return [stride / 2 - stride * ease(v), -lift * Math.sin(v * Math.PI)];
  }

  ANIMS.walk = {
    fps: 60,
    loop: 0.9,
    pose(t) {
      const p = pose(STAND);
      const u = frac(t / 0.9);
      const legs = [['hn', 'hnk', 0], ['fn', null, 0.25], ['hf', 'hfk', 0.5], ['ff', null, 0.75]];
      for (const [paw, hock, ph] of legs) {
        const [dx, dy] = gaitPaw(frac(u + ph), 38, 15, 0.6);
        const base = STAND[paw];
        p[paw] = [base[0] + dx, base[1] + dy];
        if (hock) p[hock] = [STAND[hock][0] + dx * 0.7, STAND[hock][1] + dy * 0.8];
      }
      const bob = Math.sin(u * 2 * TAU);
      p.chest[1] += bob * 1.8;
      p.hip[1] += Math.sin(u * 2 * TAU + 1) * 1.8;
      p.head[1] += bob * 1.4;
      p.tp = t * 4;
      blink(p, frac(t / 3.6) * 3.6, [1.8]);
      return p;
    },
  };

  // A cartoon gallop: stretched out with the legs flung fore and aft, then gathered under.
  const RUN_OUT = pose(STAND, {
    hip: [58, -82], rHip: 32, chest: [-50, -80], rChest: 34, haunch: 0.2,
    head: [-100, -122], tilt: 0.12, turn: 0.1, ears: 0.6,
    fn: [-116, -34], ff: [-104, -26], hn: [108, -36], hnk: [90, -52], hf: [100, -28], hfk: [84, -44],
    tx: 74, ty: -92, ta: -0.9, tc: 0.9, tw: 0.1, lx: -0.7, ly: 0,
  });
  const RUN_IN = pose(RUN_OUT, {
    hip: [40, -94], chest: [-36, -90], head: [-86, -130], tilt: 0.02,
    fn: [-16, -10], ff: [-2, -14], hn: [-8, -12], hnk: [24, -26], hf: [6, -16], hfk: [34, -30],
    tx: 64, ty: -100, ta: -0.5,
  });
  ANIMS.run = {
    fps: 60,
    loop: 0.44,
    pose(t) {
      const u = frac(t / 0.44);
      const k = 0.5 - 0.5 * Math.cos(u * TAU);
      const p = blend(RUN_OUT, RUN_IN, k);
      // off the ground while stretched out, down on the paws while gathered
      p.lift = -10 * Math.pow(1 - k, 2) + 4;
      p.tp = t * 10;
      return p;
    },
  };

  // The program moves the view along the hop: crouch until 0.252 s, in the air until
  // 0.648 s, then it stands on the perch. The body alone is animated here.
  ANIMS.hop = {
    fps: 60,
    duration: 0.9,
    pose(t) {
      return keyed([
        [0, CROUCH], [0.18, pose(CROUCH, { hip: [48, -50], chest: [-34, -46], head: [-80, -88] })],
        [0.252, pose(CROUCH, { hip: [48, -50], chest: [-34, -46], head: [-80, -88] })],
        [0.34, FLIGHT, easeOut], [0.56, FLIGHT],
        [0.648, pose(FLIGHT, { fn: [-70, -10], ff: [-56, -12], hn: [70, -30], hnk: [74, -44] })],
        [0.75, LAND, easeOut], [0.9, SIT],
      ], t);
    },
  };

  // The swat, in the program's beats (seconds for a "dur" of 1): the paw lands on the target
  // at 0.75 and stays for the "hold"; the program moves on at 1.33, by when the cat sits
  // again. Before the hit a big wind-up takes the paw high over the head and back, and the
  // strike sweeps it round in an arc in the last eighth of a second, so that even a small cat
  // on the desk shows a swat and not a twitch.
  const SWAT = { notice: 0.1, cocked: 0.42, strike: 0.62, land: 0.75, settled: 1.3 };
  const shoulderOf = (p) => [p.chest[0] - p.rChest * 0.3, p.chest[1] + p.rChest * 0.25];
  const ARM = 92; // a foreleg stretched out, shoulder to paw

  function swatPlan(s) {
    const tx = s.local[0], ty = s.local[1];
    const high = clamp((-ty - 50) / 100, 0, 1);
    // the body at the hit: sat up for high targets, leaning in for low ones, and far enough
    // from the target that the foreleg reaches out to it
    const hit = blend(SIT, REAR, high);
    const reach = clamp((-tx - 30) / 80, 0, 1);
    hit.chest[0] -= 14 * reach * (1 - high);
    hit.chest[1] += 10 * (1 - high) * reach;
    let sh = shoulderOf(hit);
    const gap = Math.hypot(tx - sh[0], ty - sh[1]);
    if (gap < ARM * 0.85) {
      const back = Math.min(30, ARM * 0.85 - gap) / Math.max(gap, 1);
      hit.chest[0] -= (tx - sh[0]) * back;
      hit.chest[1] -= (ty - sh[1]) * back * 0.5;
      sh = shoulderOf(hit);
    }
    hit.head = [hit.chest[0] - 14 - 8 * reach + 20 * high, hit.chest[1] - 50 + 6 * (1 - high) * reach];
    const look = [clamp((tx - hit.head[0]) / 60, -1, 1), clamp((ty - hit.head[1]) / 60, -1, 1)];
    Object.assign(hit, {
      tilt: -0.18 * high, turn: 0.5, lx: look[0] * 0.9, ly: look[1] * 0.8, em: 'open', mm: 'grr', ears: 0.1,
      fn: [tx, ty], fnRaise: 1, pawOverHead: 1, ta: -0.2, tc: -1.8,
    });
    // wound up: reared and leaning back, the paw high over the head and behind it
    const cock = pose(hit, {
      chest: [hit.chest[0] + 16, hit.chest[1] - 8 - 6 * (1 - high)],
      em: 'glare', ears: 0.55, ta: -0.7, tc: -1.1, tilt: -0.12 - 0.1 * high,
    });
    cock.head = [cock.chest[0] - 8 + 12 * high, cock.chest[1] - 52];
    const cs = shoulderOf(cock);
    const aim = Math.atan2(ty - sh[1], tx - sh[0]);
    // the paw held up behind the head, just showing over it: further back for high targets
    const paw = [cock.head[0] - 16 + 44 * high, Math.max(-262, cock.head[1] - 72 - 10 * high)];
    cock.fn = paw;
    cock.fnRaise = 1;
    cock.pawOverHead = 0;
    // it comes round over the top and the front, never round the back
    let from = Math.atan2(paw[1] - cs[1], paw[0] - cs[0]);
    while (from < aim) from += TAU;
    while (from - aim > TAU) from -= TAU;
    return { hit, cock, tx, ty, sh, aim, from, r0: Math.hypot(paw[0] - cs[0], paw[1] - cs[1]) };
  }

  ANIMS.swat = {
    fps: 60,
    duration: SWAT.settled,
    length(o) {
      const s = o.swat;
      return Math.max(s.dur * SWAT.settled, s.dur * SWAT.land + s.hold + 0.08);
    },
    pose(t, o) {
      const s = o.swat, d = s.dur;
      const plan = s.plan || (s.plan = swatPlan(s));
      const { hit, cock } = plan;
      const land = d * SWAT.land, back = land + s.hold, done = ANIMS.swat.length(o);
      const after = pose(SIT, { em: 'sleepy', mm: 'smile', turn: 0.3 });
      const ready = pose(SIT, { em: 'glare', ears: 0.35, turn: 0.45, lx: -0.3, ly: -0.2, chest: [SIT.chest[0] + 4, SIT.chest[1] + 2] });
      let p;
      if (t < d * SWAT.cocked) {
        p = keyed([[0, SIT], [d * SWAT.notice, ready], [d * SWAT.cocked, cock, easeOut]], t);
      } else if (t < d * SWAT.strike) {
        // cocked: the haunches wiggle, the paw trembles
        p = pose(cock);
        const w = Math.sin((t - d * SWAT.cocked) * 55);
        p.fn = [cock.fn[0] + w * 1.6, cock.fn[1] - Math.abs(w) * 1.6];
        p.hip[0] += w * 2;
        p.tw = 0.35 * w;
      } else if (t < land) {
        // the strike: round the shoulder from the wind-up to the target, faster and faster
        const u = easeIn((t - d * SWAT.strike) / (land - d * SWAT.strike));
        p = blend(cock, hit, u);
        const sh = shoulderOf(p);
        const a = lerp(plan.from, plan.aim, u);
        const r = lerp(plan.r0, Math.hypot(plan.tx - plan.sh[0], plan.ty - plan.sh[1]), u);
        const end = [plan.tx - plan.sh[0] + sh[0], plan.ty - plan.sh[1] + sh[1]];
        const round = [sh[0] + Math.cos(a) * r, sh[1] + Math.sin(a) * r];
        // on the arc all the way, and exactly on the target at the hit
        const k = u * u * u;
        p.fn = [lerp(round[0], end[0], k), lerp(round[1], end[1], k)];
        // out from behind the head, then in front of it
        p.pawOverHead = u > 0.25 ? 1 : 0;
      } else if (t < back) {
        p = pose(hit);
        const k = (t - land) / Math.max(0.01, s.hold);
        p.fn = [plan.tx, plan.ty + Math.sin(Math.min(1, k * 4) * Math.PI) * 2];
        p.chest[1] += Math.sin(Math.min(1, k * 3) * Math.PI) * 3;
        p.tw = 0.2 * Math.sin(t * 9);
      } else p = keyed([[back, hit], [done - 0.02, after]], t);
      p.tp = t * 4;
      return p;
    },
    over(ctx, p, t, facing, o) {
      const s = o.swat, d = s.dur, land = d * SWAT.land;
      // a swoosh behind the paw as it comes round, fading after the hit
      if (t > d * SWAT.strike && t < land + 0.16) {
        const trail = [];
        for (let i = 0; i <= 8; i++) {
          const tt = Math.max(d * SWAT.strike, Math.min(t, land) - i * 0.012);
          trail.push(ANIMS.swat.pose(tt, o).fn);
        }
        const fade = t <= land ? 1 : 1 - (t - land) / 0.16;
        for (const [color, width] of [['rgba(255,255,255,0.85)', 16], ['rgba(255,170,60,0.9)', 7]]) {
          ctx.save();
          ctx.globalAlpha = fade;
          stroke(ctx, color, width, () => {
            trail.forEach((q, i) => (i ? ctx.lineTo(q[0], q[1]) : ctx.moveTo(q[0], q[1])));
          });
          ctx.restore();
        }
      }
      impact(ctx, s.local[0], s.local[1], (t - land) / 0.4);
    },
  };

  function frameFor(name, t, o, b) {
    const a = ANIMS[name];
    if (a.duration !== undefined) {
      const len = a.length ? a.length(o) : a.duration;
      if (t >= len) return a.hold ? a.hold(t - len) : a.pose(len, o, b);
      return a.pose(t, o, b);
    }
    return a.pose(frac(t / a.loop) * a.loop, o, b);
  }

  window.DeskAnims = Object.freeze({
    ANIMS,
    names: Object.freeze(Object.keys(ANIMS)),
    frameFor,
    // times to sample when measuring an animation's box
    samples(name, o) {
      const a = ANIMS[name];
      const len = a.duration !== undefined ? (a.length ? a.length(o) : a.duration) + 0.01 : a.loop;
      const n = 24, out = [];
      for (let i = 0; i <= n; i++) out.push((len * i) / n);
      if (a.loop !== undefined) out.pop();
      return out;
    },
  });
})();
