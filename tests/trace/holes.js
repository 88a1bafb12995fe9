'use strict';
// The drilling trace jobs: every cycle kind a CYCLE record can name but the
// helical ones, each with three holes whose tops stand at two levels (the
// middle one higher, so that the tool must rise before it and may not come
// down onto it at rapid), posted in absolute and in incremental output.
// Each hole must be drilled at its XY to its depth at the cycle feed, as a
// cycle the control has or as plain moves, never reached at rapid below its
// R plane nor left below it on the way to the next. Bore 3 and bore 4, which
// ISO controls write as the back boring and the manual retract cycle, have
// a job of their own; so have the holes whose points are their tops (the R
// plane above them), the pecks, the tap feeds, the hole top, the dwell and
// the pecks written as moves.

// Minor words of the CYCLE record with their depth values; a deep drill
// with one depth value (no peck given) pecks the whole depth.
const KINDS = [
  { minor: 163, depths: [12] },           // drill
  { minor: 288, depths: [12] },           // break chip
  { minor: 153, depths: [4, 8, 12] },     // deep drill, pecks of 4
  { minor: 153, depths: [12] },           // deep drill without a peck
  { minor: 168, depths: [10] },           // tap
  { minor: 209, depths: [12] },           // bore 1
  { minor: 210, depths: [12] },           // bore 2
  { minor: 213, depths: [12] },           // bore 5
  { minor: 169, depths: [10] },           // rigid tap
  { minor: 154, depths: [4, 8, 12] },     // deep drill 2
];

// One row of three holes for each kind, at y 10, 20, ...: the first and last
// hole at `low`, the middle one at `high` (each kind may give its own
// levels). A kind may carry a text command (`text`, such as HOLETOP 0) and
// a peck depth special record (`peck`) before its CYCLE record, its feed
// (`feed`, 90 a minute by default) and feed unit (`unit`: 315 a minute,
// 316 a revolution), and its clearance (3 by default: the R plane 3 below
// each hole's point; a negative clearance puts it above). A special record
// makes the cutfile one of toolpath records (read toolpath by toolpath), so
// such a job starts its toolpath with a TOOLPATH record and ends with a go
// home, as such cutfiles do.
function holesJob(kinds = KINDS, { low = 5, high = 12, spindle = 800 } = {}) {
  // Required here: jobs.js lists these jobs among its own.
  const { Cut } = require('./jobs');
  const toolpaths = kinds.some((k) => k.peck);
  const c = new Cut().units('mm').part('TRACE');
  if (toolpaths) c.toolpath().tool(1, 8, 50).from(0, 0, 100);
  else c.from(0, 0, 100).tool(1, 8, 50);
  c.spindle(spindle).coolant(true);
  kinds.forEach((k, i) => {
    const y = 10 + 10 * i;
    const [a, b] = [k.low !== undefined ? k.low : low, k.high !== undefined ? k.high : high];
    c.rapid().goto([10, y, a]);
    if (k.text) c.text(k.text);
    if (k.peck) c.add(29000, 0, [['i', 22], ['r', k.peck]]);
    c.add(2000, 1054, [['i', k.minor], ...k.depths.map((d) => ['r', d]), ['i', k.unit || 315], ['r', k.feed || 90], ['i', 0],
      ['r', k.clearance !== undefined ? k.clearance : 3]]);
    c.goto([10, y, a], [30, y, b], [50, y, a]);
    c.cycleOff();
  });
  const last = [50, 10 + 10 * kinds.length, 50];
  if (toolpaths) c.goHome(last);
  else c.rapid().goto(last);
  return c.coolant(false).spindleOff().end();
}

// Holes whose points are the tops of the holes, the R plane 2.5 above them
// (clearance -2.5): the tool must never cross from hole to hole below it.
const HOLE_TOPS = [
  { minor: 163, depths: [12] },
  { minor: 153, depths: [4, 8, 12] },
  { minor: 288, depths: [12] },
  { minor: 168, depths: [10] },
  { minor: 209, depths: [12] },
].map((k) => ({ ...k, clearance: -2.5 }));

// Pecks: two depth values are the peck and the depth, also from a point
// that is not at Z0 (15, and -10 in a pocket); a chip breaking cycle with
// the depths of its pecks; a peck given by a special record.
const PECKS = [
  { minor: 153, depths: [10, 30], low: 15, high: 22 },    // deep drill, pecks of 10
  { minor: 153, depths: [10, 30], low: -10, high: -10 },  // the same in a pocket
  { minor: 154, depths: [10, 30], low: 15, high: 22 },    // deep drill 2
  { minor: 288, depths: [5, 10, 15, 20, 22] },            // break chip, pecks of 5
  { minor: 288, depths: [22], peck: 5 },                  // break chip, peck record
  { minor: 153, depths: [22], peck: 5 },                  // deep drill, peck record
];

// Taps given by their pitch, 1.5 a revolution at 400 revolutions a minute:
// 570 a minute at 95%, which no control may write a hair short.
const TAP_FEEDS = [
  { minor: 168, depths: [17], unit: 316, feed: 1.5 },
  { minor: 169, depths: [17], unit: 316, feed: 1.5 },
];

// The hole top given (HOLETOP) with "use hole top in cycles": the holes are
// those without the setting, on a flat top at Z0 (points 5 above it) and on
// a boss whose top is at Z10 (points at Z15), each 25 deep with a clearance
// of 3.
const HOLE_TOP_SETTING = [
  { minor: 163, depths: [25], text: 'HOLETOP 0', low: 5, high: 5 },
  { minor: 163, depths: [25], text: 'HOLETOP 10', low: 15, high: 15 },
  { minor: 153, depths: [5, 10, 25], text: 'HOLETOP 0', low: 5, high: 5 },
  { minor: 168, depths: [20], text: 'HOLETOP 10', low: 15, high: 15 },
  { minor: 209, depths: [25], text: 'HOLETOP 0', low: 5, high: 5 },
];

// A dwell of a second at the bottom of each drilled hole (DRILLDWELL).
const DWELLS = [
  { minor: 163, depths: [12], text: 'DRILLDWELL 1' },
  { minor: 163, depths: [12], text: 'DRILLDWELL 0.5', low: 12, high: 5 },
];

// Pecking cycles that the control has no code for: written as moves, each
// hole pecks.
const PECK_MOVES = [
  { minor: 153, depths: [4, 8, 12] },
  { minor: 153, depths: [10, 30], low: 15, high: 22 },
  { minor: 288, depths: [22], peck: 5 },
  { minor: 154, depths: [4, 8, 12], clearance: -2.5, low: 0, high: 8 },
];

const HOLE_JOBS = [
  { name: 'holes', build: () => holesJob() },
  { name: 'inc_holes', build: () => holesJob(), options: ['coordinates = incremental'] },
  { name: 'bores', build: () => holesJob([{ minor: 211, depths: [12] }, { minor: 212, depths: [12] }]) },
  // A control without a drill or bore code: the holes as rapid and feed moves.
  { name: 'hole_moves', build: () => holesJob([{ minor: 163, depths: [12] }, { minor: 209, depths: [12] }]),
    options: ['define codes', '  drill not used', '  bore 1 not used', 'end define'] },
  { name: 'hole_tops', build: () => holesJob(HOLE_TOPS, { low: 0, high: 8 }) },
  { name: 'pecks', build: () => holesJob(PECKS) },
  { name: 'tap_feeds', build: () => holesJob(TAP_FEEDS, { spindle: 400 }) },
  { name: 'hole_top', build: () => holesJob(HOLE_TOP_SETTING), options: ['use hole top in cycles = true'] },
  { name: 'dwells', build: () => holesJob(DWELLS) },
  { name: 'peck_moves', build: () => holesJob(PECK_MOVES),
    options: ['define codes', '  break chip not used', '  deep drill not used', '  deep drill 2 not used', 'end define'] },
];

// The lathe's holes, on the spindle axis: a lathe list has no drilling
// cycle, so each is written as moves, the deep drill pecking.
function latheHolesJob() {
  const { Cut } = require('./jobs');
  const c = new Cut().units('mm').part('TRACE').from(60, 0, 50).tool(1, 8, 0).spindle(800).coolant(true);
  c.rapid().goto([0, 0, 5]);
  c.add(2000, 1054, [['i', 153], ['r', 8], ['r', 16], ['r', 24], ['r', 32], ['i', 315], ['r', 100], ['i', 0], ['r', 3]]);
  c.goto([0, 0, 5]).cycleOff();
  c.rapid().goto([0, 0, 2]);
  c.add(2000, 1054, [['i', 153], ['r', 10], ['r', 25], ['i', 315], ['r', 100], ['i', 0], ['r', 3]]);
  c.goto([0, 0, 2]).cycleOff();
  c.rapid().goto([0, 0, 5]);
  c.add(2000, 1054, [['i', 163], ['r', 20], ['i', 315], ['r', 100], ['i', 0], ['r', 3]]);
  c.goto([0, 0, 5]).cycleOff();
  return c.rapid().goto([60, 0, 50]).coolant(false).spindleOff().end();
}

const LATHE_HOLE_JOBS = [
  { name: 'lathe_holes', build: latheHolesJob },
];

module.exports = { HOLE_JOBS, LATHE_HOLE_JOBS };
