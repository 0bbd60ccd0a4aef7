// The cat's drawing: one rig (hips, chest, head, four two-part legs and a tail) drawn on a
// 2D canvas in scene units, the foot point at the origin, y down, facing towards smaller x.
// A pose (anims.js) places the joints; a breed (breeds.js) gives the palette and features.
(function () {
  'use strict';
  const TAU = Math.PI * 2;

  // ---- colours ----------------------------------------------------------------------------
  function rgb(hex) {
    const h = hex.replace('#', '');
    return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16)];
  }
  function mix(a, b, t) {
    const x = rgb(a), y = rgb(b);
    const c = x.map((v, i) => Math.round(v + (y[i] - v) * t));
    return '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');
  }
  const darker = (c, t) => mix(c, '#000000', t);
  const lighter = (c, t) => mix(c, '#ffffff', t);
  function alpha(c, a) {
    const [r, g, b] = rgb(c);
    return 'rgba(' + r + ',' + g + ',' + b + ',' + a + ')';
  }
  function luma(c) {
    const [r, g, b] = rgb(c);
    return (0.299 * r + 0.587 * g + 0.114 * b) / 255;
  }

  // ---- geometry ---------------------------------------------------------------------------
  const lerp = (a, b, t) => a + (b - a) * t;
  const clamp = (v, a, b) => (v < a ? a : v > b ? b : v);

  // The joint of a two-part limb from a to b; bend picks the side. A limb that cannot reach
  // stretches, so a paw always lands where the pose puts it.
  function ik(a, b, l1, l2, bend) {
    const dx = b[0] - a[0], dy = b[1] - a[1];
    let d = Math.hypot(dx, dy);
    if (d < 1e-6) return [a[0], a[1] + l1];
    if (d > l1 + l2) {
      const k = d / (l1 + l2);
      l1 *= k;
      l2 *= k;
    }
    d = Math.max(d, Math.abs(l1 - l2) + 1e-3);
    const along = (l1 * l1 - l2 * l2 + d * d) / (2 * d);
    const h = Math.sqrt(Math.max(0, l1 * l1 - along * along));
    const ux = dx / d, uy = dy / d;
    return [a[0] + ux * along - uy * h * bend, a[1] + uy * along + ux * h * bend];
  }

  // The outline around two circles: a capsule that tapers from ra to rb.
  function hullPts(a, ra, b, rb, step) {
    const dx = b[0] - a[0], dy = b[1] - a[1], d = Math.hypot(dx, dy);
    const pts = [];
    const arc = (c, r, from, to) => {
      const n = Math.max(2, Math.ceil((Math.abs(to - from) * r) / step));
      for (let i = 0; i <= n; i++) {
        const t = from + ((to - from) * i) / n;
        pts.push([c[0] + Math.cos(t) * r, c[1] + Math.sin(t) * r]);
      }
    };
    if (d <= Math.abs(ra - rb) + 1e-6) {
      const c = ra >= rb ? a : b, r = Math.max(ra, rb);
      arc(c, r, 0, TAU * (1 - 1e-3));
      return pts;
    }
    const th = Math.atan2(dy, dx), ph = Math.acos(clamp((ra - rb) / d, -1, 1));
    arc(a, ra, th + ph, th + TAU - ph);
    arc(b, rb, th - ph, th + ph);
    return pts;
  }
  function hullPath(a, ra, b, rb) {
    const p = new Path2D();
    const dx = b[0] - a[0], dy = b[1] - a[1], d = Math.hypot(dx, dy);
    if (d <= Math.abs(ra - rb) + 1e-6) {
      const c = ra >= rb ? a : b;
      p.arc(c[0], c[1], Math.max(ra, rb), 0, TAU);
      return p;
    }
    const th = Math.atan2(dy, dx), ph = Math.acos(clamp((ra - rb) / d, -1, 1));
    p.arc(a[0], a[1], ra, th + ph, th + TAU - ph);
    p.arc(b[0], b[1], rb, th - ph, th + ph);
    p.closePath();
    return p;
  }

  // A smooth closed curve through the midpoints of a polygon.
  function smoothClosed(pts) {
    const p = new Path2D();
    const n = pts.length;
    const mid = (i) => {
      const a = pts[i % n], b = pts[(i + 1) % n];
      return [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
    };
    const m0 = mid(0);
    p.moveTo(m0[0], m0[1]);
    for (let i = 1; i <= n; i++) {
      const c = pts[i % n], m = mid(i);
      p.quadraticCurveTo(c[0], c[1], m[0], m[1]);
    }
    p.closePath();
    return p;
  }

  // The same outline with fur tufts: every other point pushed out and used as a tip.
  function tufted(pts, amp, center) {
    if (!amp) return smoothClosed(pts);
    const p = new Path2D();
    const n = pts.length;
    const out = (q, k) => {
      const dx = q[0] - center[0], dy = q[1] - center[1], d = Math.hypot(dx, dy) || 1;
      const a = typeof amp === 'function' ? amp(q) : amp;
      return [q[0] + (dx / d) * a * k, q[1] + (dy / d) * a * k];
    };
    const start = out(pts[0], -0.35);
    p.moveTo(start[0], start[1]);
    for (let i = 0; i < n; i += 2) {
      const tip = out(pts[(i + 1) % n], 1.4), next = out(pts[(i + 2) % n], -0.35);
      p.quadraticCurveTo(tip[0], tip[1], next[0], next[1]);
    }
    p.closePath();
    return p;
  }

  function ellipsePath(cx, cy, rx, ry, rot) {
    const p = new Path2D();
    p.ellipse(cx, cy, Math.max(0.01, rx), Math.max(0.01, ry), rot || 0, 0, TAU);
    return p;
  }

  // ---- drawing helpers ---------------------------------------------------------------------
  // Outline pass first, then the fills: overlapping parts of one group share one outline.
  function group(ctx, paths, fill, look) {
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    ctx.strokeStyle = look.outline;
    ctx.lineWidth = look.line * 2;
    for (const p of paths) ctx.stroke(p);
    ctx.fillStyle = fill;
    for (const p of paths) ctx.fill(p);
  }
  function clipped(ctx, path, fn) {
    ctx.save();
    ctx.clip(path);
    fn();
    ctx.restore();
  }
  function stroke(ctx, color, width, fn) {
    ctx.beginPath();
    fn();
    ctx.strokeStyle = color;
    ctx.lineWidth = width;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.stroke();
  }
  function softLight(ctx, path, cx, cy, r, strength) {
    clipped(ctx, path, () => {
      const g = ctx.createRadialGradient(cx, cy, r * 0.1, cx, cy, r);
      g.addColorStop(0, 'rgba(255,255,255,' + 0.22 * strength + ')');
      g.addColorStop(1, 'rgba(255,255,255,0)');
      ctx.fillStyle = g;
      ctx.fill(path);
    });
  }
  function underShade(ctx, path, x0, y0, x1, y1, strength) {
    clipped(ctx, path, () => {
      const g = ctx.createLinearGradient(x0, y0, x1, y1);
      g.addColorStop(0, 'rgba(0,0,0,0)');
      g.addColorStop(1, 'rgba(0,0,0,' + 0.16 * strength + ')');
      ctx.fillStyle = g;
      ctx.fill(path);
    });
  }

  // ---- the look of one breed ---------------------------------------------------------------
  const looks = new Map();
  function lookOf(b) {
    if (looks.has(b.id)) return looks.get(b.id);
    const dark = luma(b.coat) < 0.3;
    const L = Object.assign({}, b, {
      dark,
      shade: b.shade || darker(b.coat, 0.18),
      far: darker(b.shade || darker(b.coat, 0.18), dark ? 0.15 : 0.1),
      belly: b.belly || null,
      muzzle: b.muzzle || null,
      light: dark ? 0.55 : 1,
    });
    looks.set(b.id, L);
    return L;
  }

  // ---- tail ----------------------------------------------------------------------------
  function tailCenter(p, L) {
    const n = 18, len = 100 * L.tailLen;
    const pts = [[p.tx, p.ty]];
    let x = p.tx, y = p.ty;
    for (let i = 1; i <= n; i++) {
      const s = i / n;
      const a = p.ta + p.tc * s + p.tc2 * s * s + p.tw * Math.sin(p.tp - s * 2.6) * s;
      x += Math.cos(a) * (len / n);
      y += Math.sin(a) * (len / n);
      pts.push([x, y]);
    }
    return pts;
  }
  function tailShape(p, L) {
    const c = tailCenter(p, L);
    const r0 = 9.5 * L.tail, n = c.length;
    const left = [], right = [];
    for (let i = 0; i < n; i++) {
      const a = c[Math.max(0, i - 1)], b = c[Math.min(n - 1, i + 1)];
      const dx = b[0] - a[0], dy = b[1] - a[1], d = Math.hypot(dx, dy) || 1;
      const nx = -dy / d, ny = dx / d, s = i / (n - 1);
      const r = r0 * (1 - 0.3 * s) * (L.fluffy ? 1 + 0.25 * Math.sin(Math.PI * s) : 1);
      left.push([c[i][0] + nx * r, c[i][1] + ny * r]);
      right.push([c[i][0] - nx * r, c[i][1] - ny * r]);
    }
    const tip = c[n - 1], prev = c[n - 2];
    const ta = Math.atan2(tip[1] - prev[1], tip[0] - prev[0]);
    const rt = r0 * 0.7;
    const cap = [];
    for (let k = 1; k < 6; k++) {
      const a = ta + Math.PI / 2 - (Math.PI * k) / 6;
      cap.push([tip[0] + Math.cos(a) * rt, tip[1] + Math.sin(a) * rt]);
    }
    const pts = left.concat(cap, right.reverse());
    const path = L.fluffy ? tufted(pts, () => 3.2 * L.fluffy, centroid(c)) : smoothClosed(pts);
    return { path, center: c, left, right: right.slice().reverse(), r0 };
  }
  function centroid(pts) {
    let x = 0, y = 0;
    for (const q of pts) { x += q[0]; y += q[1]; }
    return [x / pts.length, y / pts.length];
  }
  function drawTail(ctx, p, L) {
    const t = tailShape(p, L);
    group(ctx, [t.path], L.coat, L);
    clipped(ctx, t.path, () => {
      const c = t.center, n = c.length;
      // colour-point: the tail darkens towards its tip
      if (L.points) {
        const g = ctx.createLinearGradient(c[2][0], c[2][1], c[n - 1][0], c[n - 1][1]);
        g.addColorStop(0, alpha(L.points.color, 0.35));
        g.addColorStop(0.5, alpha(L.points.color, 0.95));
        g.addColorStop(1, alpha(L.points.color, 1));
        ctx.fillStyle = g;
        ctx.fill(t.path);
      }
      for (const pa of L.patches || []) {
        if (pa.part !== 'tail') continue;
        const i0 = Math.floor(pa.from * (n - 1)), i1 = Math.ceil(pa.to * (n - 1));
        const poly = [];
        for (let i = i0; i <= i1; i++) poly.push(t.left[i]);
        for (let i = i1; i >= i0; i--) poly.push(t.right[i]);
        // reach past the tip so the cap is covered too
        if (pa.to >= 1) {
          const tip = c[n - 1];
          poly.splice(i1 - i0 + 1, 0, [tip[0] + (tip[0] - c[n - 2][0]) * 3, tip[1] + (tip[1] - c[n - 2][1]) * 3]);
        }
        ctx.fillStyle = pa.color;
        ctx.beginPath();
        poly.forEach((q, k) => (k ? ctx.lineTo(q[0], q[1]) : ctx.moveTo(q[0], q[1])));
        ctx.closePath();
        ctx.fill();
      }
      if (L.stripes && L.stripes.tail) {
        const rings = L.stripes.kind === 'mackerel' ? [0.22, 0.38, 0.54, 0.7, 0.84] : [0.3, 0.5, 0.7];
        for (const s of rings) {
          const i = Math.round(s * (n - 1));
          const a = t.left[i], b = t.right[i];
          stroke(ctx, L.stripes.color, 6 * L.tail, () => {
            ctx.moveTo(a[0] + (a[0] - b[0]) * 0.3, a[1] + (a[1] - b[1]) * 0.3);
            ctx.lineTo(b[0] + (b[0] - a[0]) * 0.3, b[1] + (b[1] - a[1]) * 0.3);
          });
        }
        // a dark tip
        const tip = c[n - 1];
        ctx.fillStyle = L.stripes.color;
        ctx.beginPath();
        ctx.arc(tip[0], tip[1], t.r0 * 0.95, 0, TAU);
        ctx.fill();
      }
      softLight(ctx, t.path, c[4][0], c[4][1] - 6, 40, L.light);
    });
  }

  // ---- legs ----------------------------------------------------------------------------
  function frontLeg(root, paw, raise, L) {
    // nearly straight at any reach: the upper part disappears into the chest anyway
    const reach = Math.hypot(paw[0] - root[0], paw[1] - root[1]);
    const seg = clamp(reach * 0.515, 34, 49);
    const elbow = ik(root, paw, seg, seg, -1);
    const r1 = 14.5, r2 = 10.5;
    const paths = [hullPath(root, r1, elbow, r2 + 0.5), hullPath(elbow, r2 + 0.5, paw, r2)];
    const pawPath = raise > 0.5
      ? ellipsePath(paw[0], paw[1], 11.5, 10.5, 0)
      : ellipsePath(paw[0] - 2.5, paw[1] - 1, 13.5, 9.5, 0);
    return { paths: paths.concat([pawPath]), elbow, paw, root, pawPath, lower: paths[1] };
  }
  function hindLeg(root, hock, paw, haunch, rHip, L) {
    // a folded leg folds inside its haunch instead of poking its knee out below
    const reach = Math.hypot(hock[0] - root[0], hock[1] - root[1]);
    const knee = ik(root, hock, clamp(reach * 0.64, 22, 40), clamp(reach * 0.6, 20, 37), 1);
    const rTop = lerp(15, rHip * 0.9, haunch);
    const paths = [
      hullPath(root, rTop, knee, lerp(12, 15, haunch)),
      hullPath(knee, lerp(11, 14, haunch), hock, 9),
      hullPath(hock, 9, paw, 9.5),
    ];
    const pawPath = ellipsePath(paw[0] - 2, paw[1] - 1, 13, 9, 0);
    return { paths: paths.concat([pawPath]), knee, hock, paw, root, rTop, pawPath, lower: paths[2] };
  }
  function legMarks(ctx, leg, L, front) {
    for (const p of leg.paths) {
      clipped(ctx, p, () => {
        if (L.points) {
          const g = ctx.createLinearGradient(leg.root[0], leg.root[1], leg.paw[0], leg.paw[1]);
          g.addColorStop(0, alpha(L.points.color, 0.1));
          g.addColorStop(0.45, alpha(L.points.color, 0.75));
          g.addColorStop(1, alpha(L.points.color, 1));
          ctx.fillStyle = g;
          ctx.fill(p);
        }
        if (L.stripes && L.stripes.legs) {
          const a = front ? leg.elbow : leg.knee, b = leg.paw;
          const marks = L.stripes.kind === 'mackerel' ? [0.2, 0.42, 0.64] : [0.3, 0.6];
          for (const s of marks) {
            const x = lerp(a[0], b[0], s), y = lerp(a[1], b[1], s);
            const dx = b[0] - a[0], dy = b[1] - a[1], d = Math.hypot(dx, dy) || 1;
            stroke(ctx, L.stripes.color, 4.5, () => {
              ctx.moveTo(x - (dy / d) * 16, y + (dx / d) * 16);
              ctx.lineTo(x + (dy / d) * 16, y - (dx / d) * 16);
            });
          }
        }
        if (L.paws) {
          const a = front ? leg.elbow : leg.hock, b = leg.paw;
          const dx = b[0] - a[0], dy = b[1] - a[1], d = Math.hypot(dx, dy) || 1;
          const ux = dx / d, uy = dy / d, cut = front ? 15 : 10;
          const cx = b[0] - ux * cut, cy = b[1] - uy * cut;
          ctx.fillStyle = L.paws;
          ctx.beginPath();
          ctx.moveTo(cx - uy * 40, cy + ux * 40);
          ctx.lineTo(cx + uy * 40, cy - ux * 40);
          ctx.lineTo(cx + uy * 40 + ux * 60, cy - ux * 40 + uy * 60);
          ctx.lineTo(cx - uy * 40 + ux * 60, cy + ux * 40 + uy * 60);
          ctx.closePath();
          ctx.fill();
        }
      });
    }
  }
  function toes(ctx, paw, L, raised) {
    if (raised) return;
    stroke(ctx, alpha(L.outline, 0.55), 1.4, () => {
      ctx.moveTo(paw[0] - 9, paw[1] + 2);
      ctx.lineTo(paw[0] - 9, paw[1] - 3);
      ctx.moveTo(paw[0] - 3.5, paw[1] + 2.5);
      ctx.lineTo(paw[0] - 3.5, paw[1] - 3);
    });
  }

  // ---- body ----------------------------------------------------------------------------
  function bodyFrame(p, L) {
    const rH = p.rHip * L.body, rC = p.rChest * L.body;
    const ax = p.chest[0] - p.hip[0], ay = p.chest[1] - p.hip[1], d = Math.hypot(ax, ay) || 1;
    const u = [ax / d, ay / d];
    const n = [-u[1], u[0]]; // towards the back
    return { rH, rC, u, n, d };
  }
  function drawBody(ctx, p, L) {
    const f = bodyFrame(p, L);
    const pts = hullPts(p.hip, f.rH, p.chest, f.rC, 7);
    const path = L.fluffy ? tufted(pts, (q) => 3.5 * L.fluffy, centroid([p.hip, p.chest])) : hullPath(p.hip, f.rH, p.chest, f.rC);
    group(ctx, [path], L.coat, L);
    clipped(ctx, path, () => {
      const rAvg = (f.rH + f.rC) / 2;
      const at = (x, y) => [lerp(p.hip[0], p.chest[0], x) + f.n[0] * y * rAvg, lerp(p.hip[1], p.chest[1], x) + f.n[1] * y * rAvg];
      if (L.points) {
        const c = at(0.5, 1.1);
        const g = ctx.createRadialGradient(c[0], c[1], 5, c[0], c[1], rAvg * 2.2);
        g.addColorStop(0, alpha(L.points.color, 0.28));
        g.addColorStop(1, alpha(L.points.color, 0));
        ctx.fillStyle = g;
        ctx.fill(path);
      }
      for (const pa of L.patches || []) {
        if (pa.part !== 'body') continue;
        const c = at(pa.x, pa.y);
        ctx.fillStyle = pa.color;
        ctx.fill(ellipsePath(c[0], c[1], pa.r * rAvg * 1.3, pa.r * rAvg, Math.atan2(f.u[1], f.u[0])));
      }
      if (L.stripes && L.stripes.body) {
        const many = L.stripes.kind === 'mackerel';
        const list = many ? [0.05, 0.2, 0.35, 0.5, 0.65, 0.8, 0.95] : [0.12, 0.36, 0.6, 0.84];
        for (const s of list) {
          const r = lerp(f.rH, f.rC, s);
          const top = [lerp(p.hip[0], p.chest[0], s) + f.n[0] * (r + 6), lerp(p.hip[1], p.chest[1], s) + f.n[1] * (r + 6)];
          const depth = r * (many ? 0.85 : 0.75);
          const end = [top[0] - f.n[0] * depth - f.u[0] * 6, top[1] - f.n[1] * depth - f.u[1] * 6];
          const mid = [(top[0] + end[0]) / 2 + f.u[0] * 5, (top[1] + end[1]) / 2 + f.u[1] * 5];
          stroke(ctx, L.stripes.color, many ? 4.2 : 6.5, () => {
            ctx.moveTo(top[0], top[1]);
            ctx.quadraticCurveTo(mid[0], mid[1], end[0], end[1]);
          });
        }
        if (many) {
          stroke(ctx, L.stripes.color, 5, () => {
            const a = at(-0.2, 1.05), b = at(1.1, 1.05);
            ctx.moveTo(a[0], a[1]);
            ctx.lineTo(b[0], b[1]);
          });
        }
      }
      const belly = L.belly;
      if (belly) {
        const c = at(0.72, -0.55);
        const big = L.props.includes('tux') ? 1.25 : 1;
        ctx.fillStyle = belly;
        ctx.fill(ellipsePath(c[0], c[1], f.d * 0.55 * big, f.rC * 0.62 * big, Math.atan2(f.u[1], f.u[0])));
      }
      if (L.chestMark === 'moon') {
        // a white crescent on the chest, under the chin
        const c = at(0.98, -0.5), r = f.rC * 0.5;
        ctx.save();
        const hole = new Path2D();
        hole.rect(-400, -400, 800, 800);
        hole.arc(c[0] - r * 0.42, c[1] - r * 0.3, r * 0.86, 0, TAU);
        ctx.clip(hole, 'evenodd');
        ctx.fillStyle = '#f6f1e4';
        ctx.fill(ellipsePath(c[0], c[1], r, r));
        ctx.restore();
      }
      if (L.ruff) {
        const c = at(0.95, -0.25);
        ctx.fillStyle = L.ruff;
        ctx.fill(tufted(hullPts([c[0] - 4, c[1]], f.rC * 0.85, [c[0] + f.u[0] * 10, c[1] + f.u[1] * 10], f.rC * 0.8, 6), 4, c));
      }
      if (L.wrinkles) {
        for (const s of [0.62, 0.72]) {
          const c = at(s, 0.2);
          stroke(ctx, alpha(L.outline, 0.25), 1.6, () => {
            ctx.moveTo(c[0] - f.n[0] * 14, c[1] - f.n[1] * 14);
            ctx.quadraticCurveTo(c[0] + f.u[0] * 4, c[1] + f.u[1] * 4, c[0] + f.n[0] * 14, c[1] + f.n[1] * 14);
          });
        }
      }
      softLight(ctx, path, p.chest[0] - 6, p.chest[1] - 12, f.rC * 2.2, L.light);
      underShade(ctx, path, p.chest[0], p.chest[1] - f.rC, p.hip[0], p.hip[1] + f.rH, 1);
    });
    if (L.rim) {
      ctx.save();
      ctx.clip(path);
      ctx.strokeStyle = alpha(L.rim, L.rimAlpha);
      ctx.lineWidth = L.rimWidth;
      ctx.translate(2.5, -1.5);
      ctx.stroke(path);
      ctx.restore();
    }
    return { path, frame: f };
  }

  // ---- head ----------------------------------------------------------------------------
  function headPts(W, H, fluffy) {
    const n = fluffy ? 56 : 44, pts = [];
    for (let i = 0; i < n; i++) {
      const th = (i / n) * TAU, c = Math.cos(th), s = Math.sin(th);
      let x = W * Math.sign(c) * Math.pow(Math.abs(c), 0.82);
      const y = (s < 0 ? H : H * 0.9) * Math.sign(s) * Math.pow(Math.abs(s), s < 0 ? 0.95 : 1.05);
      x *= 1 + 0.1 * Math.exp(-Math.pow(s - 0.4, 2) / 0.1);
      pts.push([x, y]);
    }
    return pts;
  }

  function earShape(side, W, H, L, p, shift) {
    const kind = L.ears;
    const flat = clamp(p.ears + (side < 0 ? Math.min(0, p.earTwitch) * -1 : Math.max(0, p.earTwitch)), 0, 1.2);
    const size = L.earSize;
    const base = [side * W * 0.55 + shift * 0.55, -H * 0.68];
    if (kind === 'fold') {
      const a = side * (1.35 + flat * 0.35);
      const dir = [Math.sin(a), -Math.cos(a)];
      const per = [-dir[1], dir[0]];
      const w = 15 * size, h = 17 * size;
      const b1 = [base[0] + per[0] * w - dir[0] * 4, base[1] + per[1] * w - dir[1] * 4];
      const b2 = [base[0] - per[0] * w - dir[0] * 4, base[1] - per[1] * w - dir[1] * 4];
      const tip = [base[0] + dir[0] * h, base[1] + dir[1] * h + 6];
      const path = new Path2D();
      path.moveTo(b1[0], b1[1]);
      path.quadraticCurveTo(tip[0] + per[0] * 10, tip[1] + per[1] * 10, tip[0], tip[1]);
      path.quadraticCurveTo(tip[0] - per[0] * 6, tip[1] - per[1] * 6, b2[0], b2[1]);
      path.closePath();
      return { path, inner: null, tip, base, dir, corners: [b1, b2, tip] };
    }
    const big = kind === 'big';
    const a = side * (0.32 + (big ? 0.22 : 0) + flat * 1.05);
    const dir = [Math.sin(a), -Math.cos(a)];
    const per = [-dir[1], dir[0]];
    const h = (big ? 50 : 40) * size * (1 - 0.3 * flat), w = (big ? 22 : 18) * size;
    const b1 = [base[0] + per[0] * w, base[1] + per[1] * w];
    const b2 = [base[0] - per[0] * w, base[1] - per[1] * w];
    const tip = [base[0] + dir[0] * h, base[1] + dir[1] * h];
    const round = 5 * size;
    const path = new Path2D();
    path.moveTo(b1[0], b1[1]);
    path.lineTo(tip[0] + per[0] * round - dir[0] * round * 1.2, tip[1] + per[1] * round - dir[1] * round * 1.2);
    path.quadraticCurveTo(tip[0], tip[1], tip[0] - per[0] * round - dir[0] * round * 1.2, tip[1] - per[1] * round - dir[1] * round * 1.2);
    path.lineTo(b2[0], b2[1]);
    path.closePath();
    const k = 0.58;
    const ib = [base[0] + dir[0] * 4, base[1] + dir[1] * 4];
    const inner = new Path2D();
    inner.moveTo(ib[0] + per[0] * w * k, ib[1] + per[1] * w * k);
    inner.quadraticCurveTo(ib[0] + dir[0] * h * 0.75 + per[0] * 2, ib[1] + dir[1] * h * 0.75 + per[1] * 2,
      ib[0] + dir[0] * h * 0.72, ib[1] + dir[1] * h * 0.72);
    inner.quadraticCurveTo(ib[0] + dir[0] * h * 0.75 - per[0] * 2, ib[1] + dir[1] * h * 0.75 - per[1] * 2,
      ib[0] - per[0] * w * k, ib[1] - per[1] * w * k);
    inner.closePath();
    return { path, inner, tip, base, dir, per, h, corners: [b1, b2, tip] };
  }

  // Where a feature at angle phi on the round of the face lands once the head turns.
  function onFace(W, phi, rot) {
    return { x: W * Math.sin(phi + rot), k: Math.cos(phi + rot) };
  }

  function drawEye(ctx, e, L, p, mood, side) {
    const { x, y, rx, ry } = e;
    const lw = 1.8;
    ctx.save();
    ctx.translate(x, y);
    const style = L.eyeStyle;
    if (mood === 'closed' || mood === 'happy' || p.eo < 0.18) {
      const up = mood === 'happy' ? -1 : 1;
      const flat = mood !== 'happy' && mood !== 'closed';
      // on a dark coat the closed eye is a light line, or it would vanish
      stroke(ctx, L.dark ? lighter(L.coat, 0.62) : L.outline, 2.8, () => {
        ctx.moveTo(-rx * 0.95, flat ? 0 : up * -ry * 0.15);
        ctx.quadraticCurveTo(0, flat ? ry * 0.2 : up * ry * 0.75, rx * 0.95, flat ? 0 : up * -ry * 0.15);
      });
      if (L.lashes && mood !== 'happy') {
        stroke(ctx, L.outline, 1.6, () => {
          ctx.moveTo(side * rx * 0.9, 0);
          ctx.lineTo(side * (rx + 5), -1);
        });
      }
      ctx.restore();
      return;
    }
    // the eye shape
    const eye = new Path2D();
    if (style === 'slit') {
      eye.moveTo(-rx * 1.15, ry * 0.1 * -side);
      eye.quadraticCurveTo(0, -ry * 1.35, rx * 1.15, ry * 0.1 * side);
      eye.quadraticCurveTo(0, ry * 1.2, -rx * 1.15, ry * 0.1 * -side);
      eye.closePath();
    } else {
      eye.ellipse(0, 0, rx, ry, 0, 0, TAU);
    }
    ctx.save();
    // lids: the blink, the half-closed stare and the glare all cut the eye from above
    const lid = new Path2D();
    const open = clamp(p.eo, 0, 1);
    let lidIn = -ry * 1.3 + (1 - open) * ry * 2.2, lidOut = lidIn;
    if (style === 'half' && mood !== 'wide') { lidIn = Math.max(lidIn, -ry * 0.05); lidOut = Math.max(lidOut, -ry * 0.12); }
    if (mood === 'glare') { lidIn = Math.max(lidIn, ry * 0.05); lidOut = Math.max(lidOut, -ry * 0.6); }
    if (mood === 'sleepy') { lidIn = Math.max(lidIn, -ry * 0.25); lidOut = Math.max(lidOut, -ry * 0.25); }
    // "in" is the side towards the nose
    const xin = -side * rx * 1.3, xout = side * rx * 1.3;
    lid.moveTo(xin, lidIn);
    lid.lineTo(xout, lidOut);
    lid.lineTo(xout, ry * 1.5);
    lid.lineTo(xin, ry * 1.5);
    lid.closePath();
    ctx.clip(lid);
    const wide = style === 'wide' || mood === 'wide';
    if (wide) {
      ctx.fillStyle = '#ffffff';
      ctx.fill(eye);
      const ir = rx * 0.42;
      ctx.fillStyle = L.eye;
      ctx.beginPath();
      ctx.arc(p.lx * rx * 0.2, p.ly * ry * 0.2, ir, 0, TAU);
      ctx.fill();
      ctx.fillStyle = L.pupil;
      ctx.beginPath();
      ctx.arc(p.lx * rx * 0.2, p.ly * ry * 0.2, ir * 0.5, 0, TAU);
      ctx.fill();
    } else {
      const g = ctx.createRadialGradient(0, ry * 0.35, 1, 0, 0, ry * 1.2);
      g.addColorStop(0, lighter(L.eye, 0.35));
      g.addColorStop(0.7, L.eye);
      g.addColorStop(1, darker(L.eye, 0.25));
      ctx.fillStyle = g;
      ctx.fill(eye);
      const px = p.lx * rx * 0.32, py = p.ly * ry * 0.25;
      ctx.fillStyle = L.pupil;
      ctx.beginPath();
      if (style === 'slit') ctx.ellipse(px, py, rx * 0.16, ry * 0.78, 0, 0, TAU);
      else if (style === 'moon') ctx.arc(px, py, rx * 0.34, 0, TAU);
      else if (style === 'round') ctx.arc(px, py, rx * 0.5, 0, TAU);
      else if (style === 'anime') ctx.ellipse(px, py + ry * 0.05, rx * 0.58, ry * 0.66, 0, 0, TAU);
      else if (style === 'half') ctx.ellipse(px, py + ry * 0.2, rx * 0.38, ry * 0.45, 0, 0, TAU);
      else ctx.ellipse(px, py, rx * 0.45, ry * 0.68, 0, 0, TAU);
      ctx.fill();
      if (style === 'anime') {
        const g2 = ctx.createLinearGradient(0, -ry, 0, ry);
        g2.addColorStop(0, 'rgba(20,10,40,0.55)');
        g2.addColorStop(0.5, 'rgba(20,10,40,0)');
        ctx.fillStyle = g2;
        ctx.fill(eye);
      }
      // highlights
      ctx.fillStyle = '#ffffff';
      ctx.beginPath();
      const big = style === 'anime' ? 0.42 : style === 'moon' ? 0.34 : 0.32;
      ctx.arc(px - rx * 0.28, py - ry * 0.34, rx * big, 0, TAU);
      ctx.fill();
      ctx.beginPath();
      ctx.arc(px + rx * 0.3, py + ry * 0.32, rx * (style === 'anime' ? 0.2 : 0.14), 0, TAU);
      ctx.fill();
      if (style === 'moon') {
        ctx.fillStyle = 'rgba(255,255,255,0.5)';
        ctx.beginPath();
        ctx.arc(px + rx * 0.4, py - ry * 0.45, rx * 0.12, 0, TAU);
        ctx.fill();
      }
    }
    ctx.restore();
    ctx.strokeStyle = L.dark ? '#050506' : L.outline;
    ctx.lineWidth = lw;
    ctx.stroke(eye);
    // the lid line over a partly closed eye
    if (lidIn > -ry * 1.05 || lidOut > -ry * 1.05) {
      ctx.save();
      ctx.clip(ellipsePath(0, 0, rx * 1.25, ry * 1.25));
      stroke(ctx, L.dark ? '#050506' : L.outline, mood === 'glare' ? 3.2 : 2.4, () => {
        ctx.moveTo(xin * 0.95, lidIn);
        ctx.lineTo(xout * 0.95, lidOut);
      });
      ctx.restore();
      if (L.dark && mood === 'glare') {
        stroke(ctx, alpha('#ffffff', 0.35), 1.5, () => {
          ctx.moveTo(xin * 0.7, lidIn - 4);
          ctx.lineTo(xout * 0.8, lidOut - 4);
        });
      }
    }
    if (style === 'anime' || L.lashes) {
      stroke(ctx, L.outline, 3, () => {
        const top = Math.max(-ry, lidOut);
        ctx.moveTo(-side * rx * 0.6, top + ry * 0.12);
        ctx.quadraticCurveTo(0, Math.max(-ry * 1.08, lidIn - 1), side * rx * 1.05, top + ry * 0.3);
        ctx.lineTo(side * (rx * 1.05 + 4), top + ry * 0.05);
      });
    }
    ctx.restore();
  }

  function drawMouth(ctx, nx, ny, L, p, k) {
    let kind = p.mm;
    if (kind === 'auto') kind = L.mouthStyle;
    const col = L.dark ? '#07070a' : L.outline;
    const w = 7.5 * k;
    const y0 = ny + 4.5;
    if (kind === 'w' || kind === 'blep' || kind === 'lick' || kind === 'smile') {
      const wide = kind === 'smile' ? 1.25 : 1;
      if (kind === 'blep' || kind === 'lick') {
        const tl = kind === 'lick' ? 6 + 4 * p.mo : 9.5, tw = kind === 'lick' ? 4.2 : 5.4;
        const tp = new Path2D();
        tp.moveTo(nx - tw, y0 + 2.5);
        tp.lineTo(nx - tw, y0 + tl);
        tp.quadraticCurveTo(nx, y0 + tl + 6.5, nx + tw, y0 + tl);
        tp.lineTo(nx + tw, y0 + 2.5);
        tp.closePath();
        ctx.fillStyle = '#f26d84';
        ctx.fill(tp);
        ctx.strokeStyle = col;
        ctx.lineWidth = 1.5;
        ctx.stroke(tp);
        stroke(ctx, 'rgba(150,40,60,0.6)', 1, () => {
          ctx.moveTo(nx, y0 + 4);
          ctx.lineTo(nx, y0 + tl - 1);
        });
      }
      stroke(ctx, col, 1.9, () => {
        ctx.moveTo(nx, ny + 1);
        ctx.lineTo(nx, y0);
        ctx.moveTo(nx - w * wide, y0 - 1 - (wide - 1) * 4);
        ctx.quadraticCurveTo(nx - w * 0.5, y0 + 5 + (wide - 1) * 6, nx, y0);
        ctx.quadraticCurveTo(nx + w * 0.5, y0 + 5 + (wide - 1) * 6, nx + w * wide, y0 - 1 - (wide - 1) * 4);
      });
      return;
    }
    if (kind === 'flat') {
      stroke(ctx, col, 2, () => {
        ctx.moveTo(nx, ny + 1);
        ctx.lineTo(nx, y0 + 1);
        ctx.moveTo(nx - w * 0.9, y0 + 2);
        ctx.lineTo(nx + w * 0.9, y0 + 2);
      });
      return;
    }
    if (kind === 'grr') {
      stroke(ctx, col, 2, () => {
        ctx.moveTo(nx, ny + 1);
        ctx.lineTo(nx, y0);
        ctx.moveTo(nx - w, y0 + 4);
        ctx.quadraticCurveTo(nx, y0 - 1, nx + w, y0 + 4);
      });
      ctx.fillStyle = '#ffffff';
      ctx.beginPath();
      ctx.moveTo(nx - w * 0.55, y0 + 2);
      ctx.lineTo(nx - w * 0.35, y0 + 6);
      ctx.lineTo(nx - w * 0.15, y0 + 1.2);
      ctx.fill();
      return;
    }
    // open mouths: open (cheer, happy), yawn, O (shocked)
    let mw, mh;
    if (kind === 'O') { mw = 5.5; mh = 8 + 2 * p.mo; }
    else if (kind === 'yawn') { mw = 8 + 3 * p.mo; mh = 5 + 11 * p.mo; }
    else { mw = 8; mh = 4 + 6 * p.mo; }
    const m = new Path2D();
    if (kind === 'O') {
      m.ellipse(nx, y0 + mh * 0.7, mw, mh, 0, 0, TAU);
    } else {
      m.moveTo(nx - mw, y0);
      m.quadraticCurveTo(nx, y0 - 2, nx + mw, y0);
      m.quadraticCurveTo(nx + mw * 0.9, y0 + mh * 1.3, nx, y0 + mh * 1.3);
      m.quadraticCurveTo(nx - mw * 0.9, y0 + mh * 1.3, nx - mw, y0);
      m.closePath();
    }
    ctx.fillStyle = '#6b1f2e';
    ctx.fill(m);
    clipped(ctx, m, () => {
      ctx.fillStyle = '#f27a8e';
      ctx.beginPath();
      ctx.ellipse(nx, y0 + mh * 1.35, mw * 0.75, mh * 0.55, 0, 0, TAU);
      ctx.fill();
      if (kind === 'yawn') {
        ctx.fillStyle = '#ffffff';
        for (const sx of [-1, 1]) {
          ctx.beginPath();
          ctx.moveTo(nx + sx * mw * 0.75, y0);
          ctx.lineTo(nx + sx * mw * 0.45, y0);
          ctx.lineTo(nx + sx * mw * 0.6, y0 + 4);
          ctx.fill();
        }
      }
    });
    ctx.strokeStyle = col;
    ctx.lineWidth = 1.8;
    ctx.stroke(m);
    if (kind !== 'O') {
      stroke(ctx, col, 1.8, () => {
        ctx.moveTo(nx, ny + 1);
        ctx.lineTo(nx, y0 - 0.5);
      });
    }
  }

  function drawHead(ctx, p, L, fx) {
    const hs = L.head;
    const W = 50 * hs, H = 43 * hs;
    ctx.save();
    ctx.translate(p.head[0], p.head[1]);
    ctx.rotate(p.tilt);
    const rot = -p.turn * 0.5;
    const shift = W * Math.sin(rot) * 0.9;
    // ears behind the head
    const ears = [earShape(-1, W, H, L, p, shift), earShape(1, W, H, L, p, shift)];
    const earFill = (side) => {
      for (const pa of L.patches || []) if (pa.part === 'ear' && (pa.side === undefined || pa.side === side)) return pa.color;
      if (L.points) return mix(L.coat, L.points.color, 0.9);
      return L.coat;
    };
    const helmet = L.props.includes('helmet');
    const drawEars = () => {
      for (const [i, side] of [[0, -1], [1, 1]]) {
        const e = ears[i];
        group(ctx, [e.path], earFill(side), L);
        if (e.inner) {
          ctx.fillStyle = L.innerEar;
          ctx.fill(e.inner);
        }
        if (L.ears === 'tuft') {
          stroke(ctx, L.outline, 2.2, () => {
            ctx.moveTo(e.tip[0], e.tip[1]);
            ctx.lineTo(e.tip[0] + e.dir[0] * 12, e.tip[1] + e.dir[1] * 12 - 2);
          });
          stroke(ctx, '#f6ecd9', 1.4, () => {
            for (const k of [-1, 0, 1]) {
              ctx.moveTo(e.base[0] + e.per[0] * k * 5, e.base[1] + e.per[1] * k * 5);
              ctx.lineTo(e.base[0] + e.dir[0] * e.h * 0.55 + e.per[0] * k * 3, e.base[1] + e.dir[1] * e.h * 0.55 + e.per[1] * k * 3);
            }
          });
        }
        if (L.rim) {
          ctx.save();
          ctx.clip(e.path);
          ctx.strokeStyle = alpha(L.rim, L.rimAlpha * 0.9);
          ctx.lineWidth = L.rimWidth * 0.85;
          ctx.translate(2, 0);
          ctx.stroke(e.path);
          ctx.restore();
        }
      }
    };
    const folded = L.ears === 'fold';
    if (!helmet && !folded) drawEars();
    // the head itself
    const hp = headPts(W, H, L.fluffy);
    const path = L.fluffy ? tufted(hp, (q) => (q[1] > -H * 0.2 ? 3.4 : 1.2) * L.fluffy, [0, -6]) : smoothClosed(hp);
    group(ctx, [path], L.coat, L);
    const eyeY = -2 * hs, noseY = 11 * hs;
    const eyePhi = 0.45;
    const er = 9.5 * L.eyeSize * hs, eh = 11 * L.eyeSize * hs;
    const eyes = [-1, 1].map((side) => {
      const f = onFace(W * 0.98, side * eyePhi, rot);
      return { side, x: f.x, y: eyeY + (L.eyeStyle === 'anime' ? 2 : 0), rx: er * (0.72 + 0.28 * f.k), ry: eh };
    });
    const nose = onFace(W * 1.02, 0, rot);
    const nx = nose.x, ny = noseY;
    clipped(ctx, path, () => {
      for (const pa of L.patches || []) {
        if (pa.part !== 'head') continue;
        ctx.fillStyle = pa.color;
        ctx.fill(ellipsePath(pa.x * W + shift * 0.5, pa.y * H, pa.r * W, pa.r * W * (pa.ry || 0.9), 0));
      }
      if (L.points) {
        const g = ctx.createRadialGradient(nx, ny - 2, 2, nx, ny - 4, W * 0.78);
        g.addColorStop(0, alpha(L.points.color, 0.98));
        g.addColorStop(0.55, alpha(L.points.color, 0.85));
        g.addColorStop(1, alpha(L.points.color, 0));
        ctx.fillStyle = g;
        ctx.fill(path);
      }
      if (L.stripes && L.stripes.head) {
        const c = L.stripes.color, many = L.stripes.kind === 'mackerel';
        for (const dx of many ? [-12, -6, 0, 6, 12] : [-10, 0, 10]) {
          stroke(ctx, c, many ? 3.2 : 4.5, () => {
            const len = dx === 0 ? 0.55 : many ? 0.35 : 0.38;
            ctx.moveTo(shift * 0.6 + dx * 1.1, -H * 1.05);
            ctx.lineTo(shift * 0.7 + dx * 0.9, -H * (1.02 - len));
          });
        }
        for (const side of [-1, 1]) {
          const edge = onFace(W, side * 1.45, rot).x;
          for (const [dy, l] of many ? [[4, 0.3], [11, 0.34], [18, 0.26]] : [[5, 0.28], [14, 0.24]]) {
            stroke(ctx, c, many ? 3 : 4, () => {
              ctx.moveTo(edge + side * 6, dy * hs);
              ctx.lineTo(edge - side * W * l, dy * hs + 2);
            });
          }
        }
        if (many) {
          for (const e of eyes) {
            stroke(ctx, c, 2.2, () => {
              ctx.moveTo(e.x + e.side * e.rx * 1.1, e.y + 3);
              ctx.quadraticCurveTo(e.x + e.side * (e.rx + 8), e.y + 6, e.x + e.side * (e.rx + 14), e.y + 2);
            });
          }
        }
      }
      if (L.muzzle) {
        ctx.fillStyle = L.muzzle;
        for (const s of [-1, 1]) {
          ctx.beginPath();
          ctx.ellipse(nx + s * 7.5 * hs, ny + 6 * hs, 9.5 * hs, 8 * hs, 0, 0, TAU);
          ctx.fill();
        }
        if (L.props.includes('tux')) {
          ctx.beginPath();
          ctx.moveTo(nx - 18 * hs, H * 1.1);
          ctx.lineTo(nx - 2 * hs, ny - 6 * hs);
          ctx.lineTo(nx + 2 * hs, ny - 6 * hs);
          ctx.lineTo(nx + 18 * hs, H * 1.1);
          ctx.closePath();
          ctx.fill();
        }
      }
      if (L.wrinkles) {
        for (const [dy, w] of [[-H * 0.72, 0.3], [-H * 0.6, 0.36], [-H * 0.48, 0.28]]) {
          stroke(ctx, alpha(L.outline, 0.32), 1.7, () => {
            ctx.moveTo(shift * 0.7 - W * w, dy + 2);
            ctx.quadraticCurveTo(shift * 0.7, dy - 3, shift * 0.7 + W * w, dy + 2);
          });
        }
      }
      softLight(ctx, path, -W * 0.25 + shift, -H * 0.55, W * 1.3, L.light);
      underShade(ctx, path, 0, H * 0.2, 0, H, 0.8);
      if (L.rim) {
        ctx.strokeStyle = alpha(L.rim, L.rimAlpha);
        ctx.lineWidth = L.rimWidth;
        ctx.save();
        ctx.translate(2.5, 1);
        ctx.stroke(path);
        ctx.restore();
      }
    });
    if (helmet) drawHelmet(ctx, W, H, L, drawEars, shift);
    if (folded) drawFoldEars(ctx, W, H, L, p, shift, earFill);
    // face
    const blush = L.blush || (p.blush > 0 ? 'rgba(255,110,130,0.4)' : null);
    if (blush) {
      ctx.fillStyle = blush;
      for (const e of eyes) {
        ctx.beginPath();
        ctx.ellipse(e.x + e.side * 3, e.y + e.ry + 7 * hs, 7 * hs, 4 * hs, 0, 0, TAU);
        ctx.fill();
      }
    }
    const mood = p.em === 'auto' ? (L.eyeStyle === 'wide' ? 'wide' : 'open') : p.em;
    for (const e of eyes) drawEye(ctx, e, L, p, mood, e.side);
    // nose
    const np = new Path2D();
    np.moveTo(nx - 5 * hs, ny - 3.5 * hs);
    np.quadraticCurveTo(nx, ny - 5 * hs, nx + 5 * hs, ny - 3.5 * hs);
    np.quadraticCurveTo(nx + 1.5 * hs, ny + 1.5 * hs, nx, ny + 1.5 * hs);
    np.quadraticCurveTo(nx - 1.5 * hs, ny + 1.5 * hs, nx - 5 * hs, ny - 3.5 * hs);
    np.closePath();
    ctx.fillStyle = L.nose;
    ctx.fill(np);
    ctx.strokeStyle = L.dark ? '#050506' : L.outline;
    ctx.lineWidth = 1.2;
    ctx.stroke(np);
    drawMouth(ctx, nx, ny + 1.5 * hs, L, p, hs);
    // whiskers
    const wl = L.wrinkles ? 0.55 : 1;
    for (const side of [-1, 1]) {
      const from = nx + side * 12 * hs;
      stroke(ctx, L.whisker, 1.1, () => {
        for (const [dy, ay] of [[3, -5], [7, 0], [11, 6]]) {
          ctx.moveTo(from, ny + dy * hs * 0.6 + 2);
          ctx.quadraticCurveTo(from + side * 22 * wl, ny + dy * 0.6 + ay * 0.4, from + side * 40 * wl, ny + dy * 0.6 + ay + 1);
        }
      });
    }
    if (L.props.includes('monocle') && mood !== 'closed') {
      const e = eyes[1];
      stroke(ctx, '#c9a13b', 1.2, () => {
        ctx.moveTo(e.x + e.rx * 1.2, e.y + 6);
        ctx.quadraticCurveTo(e.x + W * 0.9, H * 1.2, e.x + W * 0.6, H * 1.7);
      });
      ctx.fillStyle = 'rgba(220,240,255,0.22)';
      ctx.beginPath();
      ctx.arc(e.x, e.y, e.ry * 1.3, 0, TAU);
      ctx.fill();
      ctx.strokeStyle = '#3a2a10';
      ctx.lineWidth = 4.6;
      ctx.stroke();
      ctx.strokeStyle = '#e0b94a';
      ctx.lineWidth = 2.6;
      ctx.stroke();
    }
    if (fx && fx.glasses) {
      ctx.strokeStyle = '#2b2430';
      ctx.lineWidth = 2.4;
      for (const e of eyes) {
        ctx.beginPath();
        ctx.ellipse(e.x, e.y + 1, e.rx * 1.35, e.ry * 1.15, 0, 0, TAU);
        ctx.stroke();
      }
      stroke(ctx, '#2b2430', 2.2, () => {
        ctx.moveTo(eyes[0].x + eyes[0].rx * 1.35, eyes[0].y - 1);
        ctx.quadraticCurveTo(nx, eyes[0].y - 6, eyes[1].x - eyes[1].rx * 1.35, eyes[1].y - 1);
      });
    }
    if (fx && fx.screenGlow) {
      clipped(ctx, path, () => {
        const g = ctx.createLinearGradient(0, H, 0, -H * 0.2);
        g.addColorStop(0, 'rgba(150,210,255,' + 0.32 * fx.screenGlow + ')');
        g.addColorStop(1, 'rgba(150,210,255,0)');
        ctx.fillStyle = g;
        ctx.fill(path);
      });
    }
    ctx.restore();
    return { W, H, nx, ny };
  }

  // Scottish fold: small caps folded forward over the top of the head
  function drawFoldEars(ctx, W, H, L, p, shift, earFill) {
    for (const side of [-1, 1]) {
      const flat = clamp(p.ears, 0, 1);
      const x = (k) => side * W * k + shift * 0.5;
      const lift = -flat * 3;
      const ear = new Path2D();
      ear.moveTo(x(0.18), -H * 0.86);
      ear.quadraticCurveTo(x(0.4), -H * 1.2 + lift, x(0.74), -H * 0.9 + lift);
      ear.quadraticCurveTo(x(0.84), -H * 0.74, x(0.7), -H * 0.62);
      ear.quadraticCurveTo(x(0.5), -H * 0.74, x(0.18), -H * 0.86);
      ear.closePath();
      group(ctx, [ear], earFill(side), L);
      stroke(ctx, alpha(L.outline, 0.45), 1.4, () => {
        ctx.moveTo(x(0.3), -H * 0.86);
        ctx.quadraticCurveTo(x(0.5), -H * 0.84, x(0.66), -H * 0.7);
      });
      ctx.fillStyle = alpha(L.innerEar, 0.55);
      ctx.beginPath();
      ctx.ellipse(x(0.6), -H * 0.76, W * 0.07, H * 0.05, side * 0.6, 0, TAU);
      ctx.fill();
    }
  }

  function drawHelmet(ctx, W, H, L, drawEars, shift) {
    const rim = -H * 0.3;
    const dome = new Path2D();
    dome.moveTo(-W * 1.06, rim + 4);
    dome.bezierCurveTo(-W * 1.12, -H * 1.45, W * 1.12, -H * 1.45, W * 1.06, rim + 4);
    dome.quadraticCurveTo(0, rim - 4, -W * 1.06, rim + 4);
    dome.closePath();
    // plume first, behind the dome
    const plume = new Path2D();
    plume.moveTo(shift * 0.3 - 4, -H * 1.2);
    plume.bezierCurveTo(-6, -H * 2.0, W * 0.9, -H * 2.05, W * 1.35, -H * 1.1);
    plume.bezierCurveTo(W * 0.8, -H * 1.55, W * 0.2, -H * 1.45, shift * 0.3 + 8, -H * 1.15);
    plume.closePath();
    group(ctx, [plume], '#d8343f', L);
    stroke(ctx, '#a41f2b', 1.6, () => {
      ctx.moveTo(W * 0.1, -H * 1.45);
      ctx.quadraticCurveTo(W * 0.6, -H * 1.7, W * 1.1, -H * 1.25);
    });
    drawEars();
    group(ctx, [dome], '#c7ced8', L);
    clipped(ctx, dome, () => {
      const g = ctx.createLinearGradient(-W, 0, W, 0);
      g.addColorStop(0, 'rgba(255,255,255,0.55)');
      g.addColorStop(0.35, 'rgba(255,255,255,0.1)');
      g.addColorStop(1, 'rgba(40,50,70,0.3)');
      ctx.fillStyle = g;
      ctx.fill(dome);
      stroke(ctx, '#8b95a4', 5, () => {
        ctx.moveTo(shift * 0.5, rim - 2);
        ctx.lineTo(shift * 0.5, -H * 1.3);
      });
      ctx.fillStyle = '#9aa4b2';
      ctx.fillRect(-W * 1.2, rim - 8, W * 2.4, 8);
    });
    ctx.fillStyle = '#6d7685';
    for (const k of [-0.75, -0.4, 0.4, 0.75]) {
      ctx.beginPath();
      ctx.arc(k * W + shift * 0.3, rim - 4, 1.8, 0, TAU);
      ctx.fill();
    }
  }

  // ---- things worn at the neck ---------------------------------------------------------
  // just under the chin
  function neckOf(p, L) {
    const H = 43 * (L ? L.head : 1);
    return [p.head[0] - Math.sin(p.tilt) * H * 0.9 + 4, p.head[1] + Math.cos(p.tilt) * H * 0.88];
  }
  function drawNeck(ctx, p, L) {
    const props = L.props;
    const [cx, cy] = neckOf(p, L);
    const W = 50 * L.head;
    ctx.save();
    ctx.translate(cx, cy);
    ctx.rotate(p.tilt * 0.7);
    const w = W * 0.72;
    if (props.includes('usekh')) {
      const bands = ['#e2b43a', '#2a5db0', '#e2b43a', '#3bb3a5', '#e2b43a'];
      const outer = new Path2D();
      outer.moveTo(-w * 1.05, -6);
      outer.quadraticCurveTo(0, 40, w * 1.05, -6);
      outer.quadraticCurveTo(0, 8, -w * 1.05, -6);
      outer.closePath();
      group(ctx, [outer], bands[0], L);
      clipped(ctx, outer, () => {
        bands.forEach((c, i) => {
          stroke(ctx, c, 4.2, () => {
            const k = i / (bands.length - 1);
            ctx.moveTo(-w * 1.1, -6 + k * 4);
            ctx.quadraticCurveTo(0, 10 + k * 28, w * 1.1, -6 + k * 4);
          });
        });
      });
      ctx.restore();
      return;
    }
    if (props.includes('scarf')) {
      // a hero's scarf: a band round the neck, knotted at the front, its ends flying back
      const band = new Path2D();
      band.moveTo(-w * 1.05, -6);
      band.quadraticCurveTo(0, 16, w * 1.05, -6);
      band.lineTo(w * 1.05, 5);
      band.quadraticCurveTo(0, 28, -w * 1.05, 5);
      band.closePath();
      const ends = new Path2D();
      ends.moveTo(w * 0.2, 12);
      ends.quadraticCurveTo(w * 0.9, 24, w * 1.5, 20);
      ends.lineTo(w * 1.35, 31);
      ends.quadraticCurveTo(w * 0.8, 34, w * 0.28, 20);
      ends.closePath();
      ends.moveTo(w * 0.1, 16);
      ends.quadraticCurveTo(w * 0.4, 34, w * 0.75, 44);
      ends.lineTo(w * 0.52, 48);
      ends.quadraticCurveTo(w * 0.12, 36, -w * 0.02, 18);
      ends.closePath();
      group(ctx, [ends, band], L.scarf, L);
      const knot = ellipsePath(w * 0.14, 15, 8, 7, 0);
      group(ctx, [knot], darker(L.scarf, 0.12), L);
      stroke(ctx, alpha('#ffffff', 0.35), 2.2, () => {
        ctx.moveTo(-w * 0.85, -1);
        ctx.quadraticCurveTo(0, 17, w * 0.85, -1);
      });
    }
    if (props.includes('collar')) {
      stroke(ctx, L.outline, L.collarWidth + 3.5, () => {
        ctx.moveTo(-w, -2);
        ctx.quadraticCurveTo(0, 12, w, -2);
      });
      stroke(ctx, L.collar, L.collarWidth, () => {
        ctx.moveTo(-w, -2);
        ctx.quadraticCurveTo(0, 12, w, -2);
      });
    }
    if (props.includes('tag')) {
      const tag = new Path2D();
      tag.arc(0, 13, 6.5, 0, TAU);
      group(ctx, [tag], '#f2c230', L);
      ctx.fillStyle = 'rgba(255,255,255,0.6)';
      ctx.beginPath();
      ctx.arc(-2, 11, 2, 0, TAU);
      ctx.fill();
    }
    if (props.includes('bell')) {
      const b = new Path2D();
      b.arc(0, 12, 8, 0, TAU);
      group(ctx, [b], '#f2c230', L);
      ctx.fillStyle = 'rgba(255,255,255,0.6)';
      ctx.beginPath();
      ctx.arc(-3, 9, 2.5, 0, TAU);
      ctx.fill();
      stroke(ctx, '#8a6410', 1.6, () => {
        ctx.moveTo(-6, 12);
        ctx.lineTo(6, 12);
        ctx.moveTo(0, 14);
        ctx.lineTo(0, 19);
      });
    }
    if (props.includes('shield')) {
      const s = new Path2D();
      s.moveTo(-7, 4);
      s.lineTo(7, 4);
      s.lineTo(7, 12);
      s.quadraticCurveTo(6, 19, 0, 22);
      s.quadraticCurveTo(-6, 19, -7, 12);
      s.closePath();
      group(ctx, [s], '#f2c230', L);
      stroke(ctx, '#2f6fd6', 2.2, () => {
        ctx.moveTo(0, 7);
        ctx.lineTo(0, 18);
        ctx.moveTo(-4, 11);
        ctx.lineTo(4, 11);
      });
    }
    if (props.includes('pearls')) {
      for (let i = 0; i <= 10; i++) {
        const t = i / 10, x = lerp(-w, w, t), y = -2 + 14 * 4 * t * (1 - t);
        ctx.fillStyle = '#fbf8f2';
        ctx.strokeStyle = alpha(L.outline, 0.7);
        ctx.lineWidth = 1;
        ctx.beginPath();
        ctx.arc(x, y, 3.6, 0, TAU);
        ctx.fill();
        ctx.stroke();
      }
      ctx.fillStyle = '#b8d8ff';
      ctx.beginPath();
      ctx.arc(0, 17, 4.5, 0, TAU);
      ctx.fill();
      ctx.stroke();
    }
    if (props.includes('tux')) {
      const bow = new Path2D();
      bow.moveTo(0, 6);
      bow.lineTo(-13, -1);
      bow.lineTo(-13, 13);
      bow.closePath();
      bow.moveTo(0, 6);
      bow.lineTo(13, -1);
      bow.lineTo(13, 13);
      bow.closePath();
      group(ctx, [bow], '#d6333f', L);
      ctx.fillStyle = '#a81f2b';
      ctx.beginPath();
      ctx.arc(0, 6, 3.6, 0, TAU);
      ctx.fill();
    }
    ctx.restore();
  }

  function drawCape(ctx, p, L) {
    const [cx, cy] = neckOf(p, L);
    const f = bodyFrame(p, L);
    const back = [p.hip[0] + f.n[0] * f.rH * 0.9, p.hip[1] + f.n[1] * f.rH * 0.9];
    const tipX = back[0] + 18, tipY = Math.min(-6, back[1] + f.rH * 1.1);
    const cape = new Path2D();
    cape.moveTo(cx - 10, cy + 6);
    cape.quadraticCurveTo(cx + 40, cy - 10, back[0] + 22, back[1] - 8);
    cape.quadraticCurveTo(tipX + 16, (back[1] + tipY) / 2, tipX + 8, tipY);
    cape.quadraticCurveTo(tipX - 6, tipY - 8, tipX - 18, tipY + 2);
    cape.quadraticCurveTo(back[0] - 10, back[1], cx + 4, cy + 20);
    cape.closePath();
    group(ctx, [cape], '#c9303c', L);
    stroke(ctx, '#f2c230', 2.2, () => {
      ctx.moveTo(cx - 4, cy + 8);
      ctx.quadraticCurveTo(cx + 36, cy - 6, back[0] + 20, back[1] - 6);
    });
  }

  // ---- the whole cat --------------------------------------------------------------------
  function drawCat(ctx, breed, p, fx) {
    const L = lookOf(breed);
    fx = fx || {};
    ctx.save();
    ctx.translate(p.lean || 0, p.lift || 0);
    const sh = [p.chest[0] - p.rChest * 0.3, p.chest[1] + p.rChest * 0.25];
    const shFar = [sh[0] + 9, sh[1] - 3];
    const hr = [p.hip[0] - p.rHip * 0.1, p.hip[1] + p.rHip * 0.05];
    const hrFar = [hr[0] - 8, hr[1] - 4];
    const farL = Object.assign({}, L, { coat: L.far });

    if (!p.tailFront && !fx.noTail) drawTail(ctx, p, L);
    if (L.props.includes('cape')) drawCape(ctx, p, L);
    // far legs
    const hf = hindLeg(hrFar, p.hfk, p.hf, p.haunch * 0.4, p.rHip * L.body, L);
    group(ctx, hf.paths, L.far, L);
    legMarks(ctx, hf, farL, false);
    const ff = frontLeg(shFar, p.ff, p.ffRaise, L);
    group(ctx, ff.paths, L.far, L);
    legMarks(ctx, ff, farL, true);
    if (fx.behind) fx.behind(ctx, p, L);
    drawBody(ctx, p, L);
    // near hind leg and its haunch
    const hn = hindLeg(hr, p.hnk, p.hn, p.haunch, p.rHip * L.body, L);
    group(ctx, hn.paths, L.coat, L);
    legMarks(ctx, hn, L, false);
    for (const pa of L.patches || []) {
      if (pa.part !== 'haunch') continue;
      clipped(ctx, hn.paths[0], () => {
        ctx.fillStyle = pa.color;
        ctx.fill(ellipsePath(hr[0] + pa.x * hn.rTop, hr[1] + pa.y * hn.rTop, pa.r * hn.rTop, pa.r * hn.rTop * 0.9, 0));
      });
    }
    if (L.stripes && L.stripes.body && p.haunch > 0.3) {
      clipped(ctx, hn.paths[0], () => {
        for (const a of [-2.3, -1.75, -1.2]) {
          stroke(ctx, L.stripes.color, L.stripes.kind === 'mackerel' ? 3.6 : 5, () => {
            const r = hn.rTop;
            ctx.moveTo(hr[0] + Math.cos(a) * r * 1.1, hr[1] + Math.sin(a) * r * 1.1);
            ctx.quadraticCurveTo(hr[0] + Math.cos(a + 0.2) * r * 0.6, hr[1] + Math.sin(a + 0.2) * r * 0.6, hr[0] + Math.cos(a + 0.5) * r * 0.25, hr[1] + Math.sin(a + 0.5) * r * 0.25);
          });
        }
      });
    }
    softLight(ctx, hn.paths[0], hr[0] - 6, hr[1] - hn.rTop * 0.6, hn.rTop * 1.4, L.light * 0.8);
    toes(ctx, hn.paw, L, false);
    if (fx.middle) fx.middle(ctx, p, L);
    if (p.tailFront && !fx.noTail) drawTail(ctx, p, L);
    const fn = frontLeg(sh, p.fn, p.fnRaise, L);
    const drawFront = () => {
      ctx.save();
      const outside = new Path2D();
      outside.rect(-400, -400, 800, 800);
      outside.arc(p.chest[0], p.chest[1], p.rChest * L.body * 0.9, 0, TAU);
      ctx.clip(outside, 'evenodd');
      group(ctx, fn.paths, L.coat, L);
      legMarks(ctx, fn, L, true);
      ctx.restore();
      toes(ctx, fn.paw, L, p.fnRaise > 0.5);
    };
    if (!p.pawOverHead) drawFront();
    const head = drawHead(ctx, p, L, fx);
    drawNeck(ctx, p, L);
    if (p.pawOverHead) drawFront();
    if (fx.front) fx.front(ctx, p, L, head);
    ctx.restore();
    return { head };
  }

  // ---- the cat's extent ------------------------------------------------------------------
  // The same geometry as drawCat, as points with a reach around each, in cat units. Effects
  // that float around the cat (hearts, marks) are not part of it.
  function catBounds(breed, p, fx) {
    const L = lookOf(breed);
    fx = fx || {};
    const b = { x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity };
    const ox = p.lean || 0, oy = p.lift || 0, line = L.line + 1;
    const add = (q, r) => {
      const x = q[0] + ox, y = q[1] + oy, e = (r || 0) + line;
      if (x - e < b.x0) b.x0 = x - e;
      if (x + e > b.x1) b.x1 = x + e;
      if (y - e < b.y0) b.y0 = y - e;
      if (y + e > b.y1) b.y1 = y + e;
    };
    const f = bodyFrame(p, L);
    const fluff = L.fluffy ? 5 * L.fluffy : 0;
    add(p.hip, f.rH + fluff);
    add(p.chest, f.rC + fluff);
    if (!fx.noTail) {
      const r0 = 9.5 * L.tail * (L.fluffy ? 1.3 : 1) + fluff;
      for (const q of tailCenter(p, L)) add(q, r0);
    }
    const sh = [p.chest[0] - p.rChest * 0.3, p.chest[1] + p.rChest * 0.25];
    const hr = [p.hip[0] - p.rHip * 0.1, p.hip[1] + p.rHip * 0.05];
    for (const [root, paw] of [[sh, p.fn], [[sh[0] + 9, sh[1] - 3], p.ff]]) {
      const leg = frontLeg(root, paw, 0, L);
      add(leg.elbow, 11);
      add(paw, 14);
    }
    for (const [root, hock, paw, haunch] of [[hr, p.hnk, p.hn, p.haunch], [[hr[0] - 8, hr[1] - 4], p.hfk, p.hf, p.haunch * 0.4]]) {
      const leg = hindLeg(root, hock, paw, haunch, p.rHip * L.body, L);
      add(root, leg.rTop);
      add(leg.knee, 15);
      add(hock, 10);
      add(paw, 14);
    }
    // the head, turned and tilted as drawn
    const hs = L.head, W = 50 * hs, H = 43 * hs;
    const c = Math.cos(p.tilt), sn = Math.sin(p.tilt);
    const inHead = (q) => [p.head[0] + q[0] * c - q[1] * sn, p.head[1] + q[0] * sn + q[1] * c];
    const rot = -p.turn * 0.5, shift = W * Math.sin(rot) * 0.9;
    for (const q of headPts(W, H, L.fluffy)) add(inHead(q), fluff);
    if (L.ears === 'fold') {
      for (const side of [-1, 1]) add(inHead([side * W * 0.84 + shift * 0.5, -H * 1.08]), 0);
    } else {
      for (const side of [-1, 1]) {
        const e = earShape(side, W, H, L, p, shift);
        for (const q of e.corners) add(inHead(q), 0);
        if (L.ears === 'tuft') add(inHead([e.tip[0] + e.dir[0] * 12, e.tip[1] + e.dir[1] * 12]), 1);
      }
    }
    if (L.props.includes('helmet')) {
      add(inHead([-W * 1.08, -H * 1.12]), 0);
      add(inHead([W * 1.38, -H * 1.95]), 3);
    }
    const nx = onFace(W * 1.02, 0, rot).x, ny = 11 * hs;
    const wl = L.wrinkles ? 0.55 : 1;
    for (const side of [-1, 1]) add(inHead([nx + side * (12 * hs + 40 * wl), ny + 7]), 0);
    if (fx.front === 'laptop') { add([-126, -96], 0); add([-4, -2], 0); }
    if (fx.middle === 'book') { add([-142, -36], 0); add([-28, -2], 0); }
    if (L.props.includes('cape')) {
      const back = [p.hip[0] + f.n[0] * f.rH * 0.9, p.hip[1] + f.n[1] * f.rH * 0.9];
      add([back[0] + 40, back[1]], 0);
      add([back[0] + 24, Math.min(-6, back[1] + f.rH * 1.1)], 0);
    }
    return b;
  }

  window.DeskArt = Object.freeze({
    drawCat, catBounds, lookOf, mix, darker, lighter, alpha, lerp, clamp, group, stroke, ellipsePath, smoothClosed,
    TAU,
  });
})();
