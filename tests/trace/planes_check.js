'use strict';
// Judges a tape of the 3+2 jobs (planes.js) in the part frame. The tape is
// read as the fanuc-type controller of the machine files reads it: G0 G1 G2
// G3, G17, G90 G91, G28 (reference return), G52 (a local offset), G68.2 X Y
// Z I J K (a tilted working plane: its origin and Z X Z Euler angles) with
// G53.1 (the tool turned onto the plane's Z), the drilling cycles G73 G81
// G83 G84 with Z R Q and G98 G99, G80, T with M6, the length offset G43 H
// and its cancel G49 or H0. Positions outside a tilted plane are the
// machine's axes, shifted up its Z by an active length offset: the
// machine's kinematics (below) take them onto the part; inside one the
// controller places the tip itself, the length offset along the tool. A hole
// is drilled by a cycle or by moves: feeds down the tool axis, with the
// moves between them on the same line (pecks).
//
// The judge: every point of the cutfile reached, in order; every arc cut
// on its circle through its whole sweep; every hole drilled to its depth
// along the tool axis; a block that turns the rotary axes, a positioning
// move, at the rapid feed; and no positioning move taking the tool, tip or
// side, into the part less what the feed moves have cut away.

const { readRecords } = require('./cutfile');

const TOL = 0.02;          // mm: a point reached, a vertex on its circle
const HOME_Z = 500;        // the machine's Z at its reference point
const RAPID_FEED = 9999;   // the machine files' rapid feedrate
const DEPTH_TOL = 0.05;    // mm the tool may graze the part's faces
const SAMPLE_STEP = 0.2;   // mm between the tool's places along a move

const rad = (d) => (d * Math.PI) / 180;
const add = (a, b, s = 1) => a.map((v, i) => v + s * b[i]);
const sub = (a, b) => a.map((v, i) => v - b[i]);
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const norm = (a) => Math.hypot(...a);
const unit = (a) => a.map((v) => v / norm(a));
const lerp = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);
const mul = (m, v) => m.map((row) => dot(row, v));
const mm = (a, b) => a.map((row) => [0, 1, 2].map((c) => row[0] * b[0][c] + row[1] * b[1][c] + row[2] * b[2][c]));
const tr = (m) => [0, 1, 2].map((r) => [m[0][r], m[1][r], m[2][r]]);
function rx(d) { const c = Math.cos(rad(d)), s = Math.sin(rad(d)); return [[1, 0, 0], [0, c, -s], [0, s, c]]; }
function ry(d) { const c = Math.cos(rad(d)), s = Math.sin(rad(d)); return [[c, 0, s], [0, 1, 0], [-s, 0, c]]; }
function rz(d) { const c = Math.cos(rad(d)), s = Math.sin(rad(d)); return [[c, -s, 0], [s, c, 0], [0, 0, 1]]; }

// The machines' kinematics, as their machine files describe them, by the
// usual convention: a positive turn of a table axis turns the table (and
// the part) by the right-hand rule about the negative axis, one of the head
// turns the tool about the positive axis. `toPart` takes a machine position
// (the tip on the trunnion; the head's pivot on the head-table machine, the
// tool's length below the nose) at the rotary positions onto the part;
// `axis` is the tool's direction on the part.
function kinematics(kin) {
  if (kin.type === 'table') {
    const turn = (r) => mm(rz(r.C), rx(r.A));
    return {
      toPart: (m, r) => mul(rz(r.C), add(kin.centre, mul(rx(r.A), sub(m, kin.centre)))),
      axis: (r) => mul(turn(r), [0, 0, 1]),
      // Machine Z on the part: the direction of a reference return.
      up: (r) => mul(turn(r), [0, 0, 1]),
    };
  }
  return {
    toPart: (m, r, length) => mul(rz(r.C), sub(m, mul(ry(r.B), [0, 0, kin.pivot + length]))),
    axis: (r) => mul(mm(rz(r.C), ry(r.B)), [0, 0, 1]),
    up: () => [0, 0, 1],
  };
}

// What the cutfile means, in the part frame.
function expectations(text) {
  const items = [];
  const tools = {};
  let axis = [0, 0, 1];
  let rapid = false, home = false, circle = null, cycle = null, pos = null, multiaxis = false;
  for (const r of readRecords(text)) {
    const d = r.data;
    if (r.cls === 9000 && r.sub === 2) multiaxis = d[0] === 1;
    else if (r.cls === 28000 && r.sub === 2) axis = [d[11], d[12], d[13]];
    else if (r.cls === 2000 && r.sub === 1055) tools[Math.round(d[0])] = { length: d[2], radius: d[4] / 2 };
    else if (r.cls === 2000 && r.sub === 5) rapid = true;
    else if (r.cls === 2000 && r.sub === 17) home = true;
    else if (r.cls === 2000 && r.sub === 1054) {
      if (d[0] === 72) { cycle = null; continue; }
      const n = d.length;
      cycle = { depth: d[n - 5], clearance: d[n - 1] };
    } else if (r.cls === 3000 && d[1] === 4) {
      circle = { centre: [d[5], d[6], d[7]], axis: unit([d[8], d[9], d[10]]), radius: d[11] };
    } else if (r.cls === 5000 && r.sub === 3) {
      pos = [d[2], d[3], d[4]];
    } else if (r.cls === 5000 && r.sub === 5) {
      const pts = [];
      for (let k = 2; k + 2 < d.length; k += multiaxis ? 6 : 3) pts.push([d[k], d[k + 1], d[k + 2]]);
      if (circle) {
        let sweep = 0;
        let prev = pos;
        for (const p of pts) {
          const u = sub(prev, circle.centre), v = sub(p, circle.centre);
          let t = Math.atan2(dot(cross(u, v), circle.axis), dot(u, v)) * 180 / Math.PI;
          if (t <= 1e-6) t += 360;
          sweep += t;
          prev = p;
        }
        items.push({ kind: 'arc', ...circle, start: pos, p: pts[pts.length - 1], sweep, rec: r.number });
      } else if (cycle) {
        const a = unit(axis);
        for (const p of pts) {
          items.push({ kind: 'hole', p, axis: a, bottom: add(p, a, -cycle.depth), r: add(p, a, -cycle.clearance), rec: r.number });
        }
      } else {
        for (const p of pts) items.push({ kind: 'point', p, rapid: rapid || home, rec: r.number });
      }
      if (pts.length) pos = pts[pts.length - 1];
      rapid = home = false;
      circle = null;
    }
  }
  return { items, tools };
}

// Reads the tape into moves on the part: { from, to, path (points on the
// part, from the start to the end), rapid, feed, tool, line, kind }, and
// the holes: { at, bottom, r, axis, line }.
function traceTape(tape, kin, tools) {
  const k = kinematics(kin);
  const moves = [];
  const holes = [];
  const problems = [];
  const rot = { A: 0, B: 0, C: 0 };
  let mach = [0, 0, HOME_Z];            // machine position on entering a tilted plane
  let local = [0, 0, 0];                // the G52 offset
  let plane = null;                     // the tilted working plane: { origin, m }
  let turned = false;                   // G53.1 given for it
  let offset = 0;                       // the active tool length offset (G43 H), 0 after G49 or H0
  let abs = true, motion = 0, feed = null, tool = null, cycle = null, ret = 98;
  const length = () => (tool ? tool.length : 0);
  // The machine position of the program's coordinates outside a tilted
  // plane: a length offset shifts it up the machine's Z by its length.
  const machOf = (p) => add(add(p, local), [0, 0, offset]);
  const progOf = (m) => sub(sub(m, local), [0, 0, offset]);
  // The tip at a machine position: a table machine's position is the
  // spindle's gauge point, the tool's length below it along Z; a head's is
  // its pivot (the kinematics add the head and the tool).
  const tipOfMach = (m, r) => (kin.type === 'table' ? k.toPart(sub(m, [0, 0, length()]), r) : k.toPart(m, r, length()));
  // The program's coordinates of the tool, and the tip on the part. In a
  // tilted plane the controller offsets the length along the plane's Z.
  const tipOf = (prog, r) => (plane
    ? add(add(plane.origin, mul(plane.m, prog)), mul(plane.m, [0, 0, 1]), offset - length())
    : tipOfMach(machOf(prog), r));
  let prog = progOf(mach);
  let tip = tipOf(prog, rot);
  const toolAxis = () => (plane && turned ? mul(plane.m, [0, 0, 1]) : k.axis(rot));

  // A move of the program's coordinates and the rotary axes from where the
  // tool stands, each axis linear as the controller drives it.
  function move(target, targetRot, kind, line, samples = 24) {
    const r0 = { ...rot };
    const p0 = prog;
    const path = [];
    const axes = [];
    // Fine enough that the tool never skips a wall between two samples.
    const far = norm(sub(tipOf(target, targetRot), tip)) + (Math.abs(targetRot.A - r0.A) + Math.abs(targetRot.B - r0.B) + Math.abs(targetRot.C - r0.C)) * 4;
    samples = Math.max(samples, Math.ceil(far / SAMPLE_STEP));
    for (let i = 0; i <= samples; i++) {
      const t = i / samples;
      const r = { A: r0.A + (targetRot.A - r0.A) * t, B: r0.B + (targetRot.B - r0.B) * t, C: r0.C + (targetRot.C - r0.C) * t };
      path.push(tipOf(lerp(p0, target, t), r));
      axes.push(plane && turned ? mul(plane.m, [0, 0, 1]) : k.axis(r));
    }
    Object.assign(rot, targetRot);
    prog = target;
    const rapid = kind === 'rapid' || (feed !== null && feed >= RAPID_FEED);
    const turns = r0.A !== rot.A || r0.B !== rot.B || r0.C !== rot.C;
    moves.push({ from: tip, to: path[path.length - 1], path, axes, rapid, feed, turns, tool, axis: toolAxis(), line, kind });
    tip = path[path.length - 1];
  }

  tape.split(/\r?\n/).forEach((raw, n) => {
    const line = n + 1;
    const text = raw.replace(/\([^)]*\)/g, '').trim().toUpperCase();
    if (!text || text === '%' || text.startsWith(':')) return;
    const w = {};
    const g = [];
    const m = [];
    for (const [, l, v] of text.matchAll(/([A-Z])([+-]?(?:\d+\.?\d*|\.\d+))/g)) {
      if (l === 'G') g.push(parseFloat(v));
      else if (l === 'M') m.push(parseInt(v, 10));
      else w[l] = parseFloat(v);
    }
    const has = (l) => w[l] !== undefined;
    if (g.includes(90)) abs = true;
    if (g.includes(91)) abs = false;
    if (has('F')) feed = w.F;
    if (m.includes(6) && has('T')) tool = tools[w.T] || { length: 0, radius: 0 };
    // A length offset on or off leaves the tool where it stands: its
    // program coordinates change.
    const newOffset = g.includes(49) || w.H === 0 ? 0 : g.includes(43) && has('H') ? (tools[w.H] || { length: 0 }).length : offset;
    if (newOffset !== offset) {
      prog = [prog[0], prog[1], prog[2] + offset - newOffset];
      offset = newOffset;
    }
    for (const c of [0, 1, 2, 3]) if (g.includes(c)) motion = c;
    if (g.includes(98)) ret = 98;
    if (g.includes(99)) ret = 99;
    if (g.includes(80)) cycle = null;
    if (g.includes(69)) { plane = null; turned = false; prog = progOf(mach); }
    // An origin line names every word of its origin: a controller keeps
    // the offset of an axis a G52 leaves out, and reads a G68.2's missing
    // words its own way.
    const unnamed = (letters) => [...letters].filter((l) => !has(l));
    if (g.includes(52) && unnamed('XYZ').length) problems.push({ text: `G52 without ${unnamed('XYZ').join(' ')}`, line });
    if (g.includes(68.2) && unnamed('XYZIJK').length) problems.push({ text: `G68.2 without ${unnamed('XYZIJK').join(' ')}`, line });
    if (g.includes(52)) {
      const here = machOf(prog);
      local = [w.X || 0, w.Y || 0, w.Z || 0];
      prog = progOf(here);
      return;
    }
    if (g.includes(68.2)) {
      if (!plane) mach = machOf(prog);
      plane = { origin: [w.X || 0, w.Y || 0, w.Z || 0], m: mm(mm(rz(w.I || 0), rx(w.J || 0)), rz(w.K || 0)) };
      turned = false;
      prog = sub(mul(tr(plane.m), sub(tip, plane.origin)), [0, 0, offset - length()]);
      return;
    }
    if (g.includes(53.1)) { turned = true; return; }
    if (g.includes(28)) {
      // A reference return of the axes named: straight up the machine's Z,
      // or to X0 Y0 of the machine at its reference height.
      const up = plane ? null : k.up(rot);
      let here = plane ? null : machOf(prog);
      if (has('Z')) {
        const dir = up || (kin.type === 'table' ? mul(plane.m, [0, 0, 1]) : [0, 0, 1]);
        const to = add(tip, dir, HOME_Z - (plane ? 0 : here[2]));
        moves.push({ from: tip, to, path: [tip, to], rapid: true, turns: false, tool, axis: toolAxis(), line, kind: 'home' });
        tip = to;
        if (!plane) here = [here[0], here[1], HOME_Z];
      }
      if (has('X') || has('Y')) {
        if (!plane) {
          here = [0, 0, here[2]];
          const to = tipOfMach(here, rot);
          moves.push({ from: tip, to, path: [tip, to], rapid: true, turns: false, tool, axis: toolAxis(), line, kind: 'home' });
          tip = to;
        }
      }
      if (!plane) prog = progOf(here);
      else prog = sub(mul(tr(plane.m), sub(tip, plane.origin)), [0, 0, offset - length()]);
      return;
    }
    const cycleCode = g.find((c) => [73, 81, 82, 83, 84, 85, 86].includes(c));
    if (cycleCode !== undefined) cycle = { g: cycleCode, z: w.Z, r: w.R, q: w.Q };
    else if (cycle) { if (has('Z')) cycle.z = w.Z; if (has('R')) cycle.r = w.R; }
    const target = prog.map((v, i) => (has('XYZ'[i]) && !(cycle && i === 2) ? (abs ? w['XYZ'[i]] : v + w['XYZ'[i]]) : v));
    const targetRot = { A: has('A') ? w.A : rot.A, B: has('B') ? w.B : rot.B, C: has('C') ? w.C : rot.C };
    if (plane && turned && (has('A') || has('B') || has('C'))) {
      // Rotary words in a tilted plane must hold the tool on its Z axis.
      if (Math.acos(Math.min(1, dot(k.axis(targetRot), mul(plane.m, [0, 0, 1])))) > 1e-3) {
        problems.push({ text: 'rotary words turn the tool off the tilted plane\'s Z axis', line });
      }
      Object.assign(rot, targetRot);
    }
    const axisMove = ['X', 'Y', 'Z'].some(has) || (!plane && ['A', 'B', 'C'].some(has));
    if (cycle && (cycleCode !== undefined || has('X') || has('Y'))) {
      // A hole: over it at the initial level, down to R at rapid, to the
      // bottom at the cycle feed, back to R or the initial level.
      const initial = target[2];
      move(target, plane ? rot : targetRot, 'rapid', line);
      const at = (z) => [target[0], target[1], z];
      move(at(cycle.r), rot, 'rapid', line, 2);
      const top = tip;
      move(at(cycle.z), rot, 'cycle', line, 2);
      holes.push({ r: top, bottom: tip, axis: unit(sub(top, tip)), line });
      move(at(ret === 99 ? cycle.r : initial), rot, 'rapid', line, 2);
      return;
    }
    if (!axisMove) return;
    if (motion === 2 || motion === 3) {
      // An arc in the XY plane of the program's frame, I J from its start.
      const c = [prog[0] + (w.I || 0), prog[1] + (w.J || 0), prog[2]];
      const a0 = Math.atan2(prog[1] - c[1], prog[0] - c[0]);
      let a1 = Math.atan2(target[1] - c[1], target[0] - c[0]);
      const ccw = motion === 3;
      let sweep = ccw ? a1 - a0 : a0 - a1;
      while (sweep <= 1e-9) sweep += 2 * Math.PI;
      const radius = Math.hypot(prog[0] - c[0], prog[1] - c[1]);
      const n = Math.max(2, Math.ceil(sweep / rad(2)));
      const r0 = { ...rot };
      const path = [];
      for (let i = 0; i <= n; i++) {
        const a = a0 + (ccw ? 1 : -1) * sweep * i / n;
        const z = prog[2] + (target[2] - prog[2]) * i / n;
        path.push(tipOf([c[0] + radius * Math.cos(a), c[1] + radius * Math.sin(a), z], r0));
      }
      path[path.length - 1] = tipOf(target, r0);
      moves.push({ from: tip, to: path[n], path, rapid: false, feed, turns: false, tool, axis: toolAxis(), line, kind: 'arc' });
      prog = target;
      tip = path[n];
      return;
    }
    move(target, plane ? rot : targetRot, motion === 0 ? 'rapid' : 'feed', line);
  });
  return { moves, holes: holes.concat(holesOfMoves(moves)), problems };
}

// Holes written as moves: a feed down the tool axis and the moves after it
// on the same line, the hole's R where that first feed starts and its
// bottom the deepest point the feeds reach. A feed that leaves the line, or
// a tool axis that turns, ends the hole.
function holesOfMoves(moves) {
  const found = [];
  const onLine = (p, q, a) => norm(sub(sub(p, q), a.map((v) => v * dot(sub(p, q), a)))) <= TOL;
  for (let i = 0; i < moves.length; i++) {
    const mv = moves[i];
    const d = sub(mv.to, mv.from);
    if (mv.kind !== 'feed' || mv.rapid || norm(d) < TOL || dot(unit(d), mv.axis) > -0.99999) continue;
    const a = mv.axis;
    let bottom = mv.to;
    let j = i + 1;
    for (; j < moves.length; j++) {
      const next = moves[j];
      if (!['feed', 'rapid'].includes(next.kind) || dot(next.axis, a) < 0.99999 || next.turns) break;
      if (!onLine(next.from, mv.from, a) || !onLine(next.to, mv.from, a)) break;
      if (!next.rapid && dot(next.to, a) < dot(bottom, a)) bottom = next.to;
    }
    found.push({ r: mv.from, bottom, axis: unit(sub(mv.from, bottom)), line: mv.line });
    i = j - 1;
  }
  return found;
}

// Whether a point of the tool lies inside the part, and not in what the
// feed moves before have cut away.
function insidePart(q, halfSpaces, cuts) {
  for (const h of halfSpaces) if (dot(h.n, q) > h.d - DEPTH_TOL) return false;
  for (const c of cuts) {
    if (q.some((v, i) => v < c.box[0][i] || v > c.box[1][i])) continue;
    const a = c.axis;
    for (let i = 1; i < c.path.length; i++) {
      const p0 = c.path[i - 1], p1 = c.path[i];
      // The tool's cylinder swept along the segment: the point's distance
      // from the segment across the axis, and its height above the tip.
      const d = sub(p1, p0);
      const across = sub(d, a.map((v) => v * dot(d, a)));
      const rel = sub(q, p0);
      const relAcross = sub(rel, a.map((v) => v * dot(rel, a)));
      const len2 = dot(across, across);
      const t = len2 > 1e-12 ? Math.max(0, Math.min(1, dot(relAcross, across) / len2)) : 0;
      const off = sub(relAcross, across.map((v) => v * t));
      if (norm(off) > c.tool.radius + DEPTH_TOL) continue;
      const h0 = dot(sub(q, add(p0, d, t)), a);
      const hLow = Math.max(h0, dot(sub(q, p0), a), dot(sub(q, p1), a));
      if (hLow >= -DEPTH_TOL && Math.min(h0, dot(sub(q, p0), a), dot(sub(q, p1), a)) <= c.tool.length) return false;
    }
  }
  return true;
}

// The tool's body at a tip: the tip, and rings of its rim up its length.
function toolBody(tip, axis, radius) {
  const u = unit(Math.abs(axis[2]) < 0.9 ? cross(axis, [0, 0, 1]) : cross(axis, [1, 0, 0]));
  const v = cross(axis, u);
  const body = [tip];
  for (const h of [0, radius, 3 * radius, 6 * radius]) {
    for (let i = 0; i < 12; i++) {
      const a = (i * Math.PI) / 6;
      body.push(add(add(tip, axis, h), add(u.map((x) => x * Math.cos(a)), v.map((x) => x * Math.sin(a))), radius));
    }
  }
  return body;
}

function check(cutText, tape, machine, halfSpaces) {
  const { items, tools } = expectations(cutText);
  const { moves, holes, problems } = traceTape(tape, machine.kin, tools);
  const failures = problems.map((p) => ({ text: p.text, line: p.line }));
  const fail = (text, line) => failures.push({ text, line });

  // The path's vertices in order, with the line of each.
  const vertices = [];
  for (const mv of moves) for (const p of mv.path.slice(1)) vertices.push({ p, line: mv.line });
  const near = (a, b, tol = TOL) => norm(sub(a, b)) <= tol;
  let at = 0;
  const find = (p) => { for (let i = at; i < vertices.length; i++) if (near(vertices[i].p, p)) return i; return -1; };
  let reached = 0;
  let total = 0;
  const holeQueue = holes.slice();
  for (const it of items) {
    if (it.kind === 'point') {
      total++;
      const i = find(it.p);
      if (i < 0) { fail(`point ${it.p.map((v) => v.toFixed(3)).join(' ')} (record ${it.rec}) not reached`); continue; }
      at = i;
      reached++;
    } else if (it.kind === 'arc') {
      total++;
      // From where the tool stands, every vertex on the circle, turning in
      // the arc's sense through its sweep to its end.
      let swept = 0;
      let prev = vertices[at] ? vertices[at].p : it.start;
      let i = at + 1;
      let bad = null;
      for (; i < vertices.length; i++) {
        const q = vertices[i].p;
        const rel = sub(q, it.centre);
        const h = dot(rel, it.axis);
        const r = norm(sub(rel, it.axis.map((v) => v * h)));
        const mid = lerp(prev, q, 0.5);
        const relMid = sub(mid, it.centre);
        const rMid = norm(sub(relMid, it.axis.map((v) => v * dot(relMid, it.axis))));
        if (Math.abs(r - it.radius) > TOL || Math.abs(h - dot(sub(it.start, it.centre), it.axis)) > TOL || Math.abs(rMid - it.radius) > TOL) {
          bad = vertices[i];
          break;
        }
        const u = sub(prev, it.centre), v = sub(q, it.centre);
        swept += Math.atan2(dot(cross(u, v), it.axis), dot(u, v)) * 180 / Math.PI;
        prev = q;
        if (swept >= it.sweep - 0.5 && near(q, it.p)) break;
      }
      if (bad || i >= vertices.length || Math.abs(swept - it.sweep) > 0.5) {
        fail(`arc of record ${it.rec} (sweep ${it.sweep.toFixed(1)}) not cut on its circle: ${bad ? 'leaves it' : `turns ${swept.toFixed(1)}`}`,
          bad ? bad.line : undefined);
        const j = find(it.p);
        if (j >= 0) at = j;
        continue;
      }
      at = i;
      reached++;
    } else if (it.kind === 'hole') {
      total++;
      const h = holeQueue.findIndex((x) => near(x.bottom, it.bottom) && near(x.r, it.r) && dot(x.axis, it.axis) > 0.99999);
      if (h < 0) { fail(`hole of record ${it.rec} at ${it.p.map((v) => v.toFixed(3)).join(' ')} not drilled to its depth along the tool axis`); continue; }
      holeQueue.splice(h, 1);
      reached++;
    }
  }

  // Positioning: a block that turns the rotary axes is a positioning move
  // at the rapid feed; no positioning move takes the tool into the part.
  const cuts = [];
  for (const mv of moves) {
    if (mv.turns && !mv.rapid) fail(`the rotary axes turn at the feed F${mv.feed}`, mv.line);
    if (mv.rapid && mv.tool) {
      for (const [i, p] of mv.path.entries()) {
        const q = toolBody(p, mv.axes ? mv.axes[i] : mv.axis, mv.tool.radius).find((b) => insidePart(b, halfSpaces, cuts));
        if (q) { fail(`positioning move takes the tool into the part at ${q.map((v) => v.toFixed(2)).join(' ')}`, mv.line); break; }
      }
    }
    if (!mv.rapid && mv.tool) {
      // The box that holds the tool along the move, for a quick miss.
      const reach = mv.tool.radius + mv.tool.length + DEPTH_TOL;
      const box = [[0, 1, 2].map((i) => Math.min(...mv.path.map((p) => p[i])) - reach),
        [0, 1, 2].map((i) => Math.max(...mv.path.map((p) => p[i])) + reach)];
      cuts.push({ ...mv, box });
    }
  }
  return { failures, reached, total };
}

module.exports = { check, traceTape, expectations, kinematics };
