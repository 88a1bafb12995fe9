'use strict';
// The spline trace jobs: splines of circular arcs (surface records of type
// 127), whose GOTO record holds a first point and then, for each arc, the
// point where the tangents at its ends meet (off the curve) and its end.
// Every built-in control writes them without a spline form of its own: the
// tape must cut each arc along the arc, never through the tangent point.

// The surface record of a spline of arcs, then its points in one GOTO.
function spline(c, points) {
  return c.add(3000, 2, [['i', 0], ['i', 127], ['i', 0], ['i', points.length]]).goto(...points);
}

const rad = (deg) => (deg * Math.PI) / 180;
const add = (p, v, s = 1) => p.map((x, i) => x + s * v[i]);
const r4 = (p) => p.map((x) => Math.round(x * 10000) / 10000);

// Turns the unit vector v about the unit axis n by `deg` degrees.
function turn(v, n, deg) {
  const c = Math.cos(rad(deg));
  const s = Math.sin(rad(deg));
  const d = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
  const x = [n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0]];
  return v.map((w, i) => w * c + x[i] * s + n[i] * d * (1 - c));
}

// Builds a spline's points from its start and direction: each piece an arc
// of radius r turning by `deg` about axis n, or a straight piece of length
// `line` (given its tangent point halfway). Returns the points and where
// the spline ends and heads.
function splinePoints(start, dir, pieces) {
  const points = [start];
  let p = start;
  let t = dir;
  for (const k of pieces) {
    if (k.line) {
      points.push(r4(add(p, t, k.line / 2)), r4(add(p, t, k.line)));
      p = add(p, t, k.line);
      continue;
    }
    // The tangents of an arc meet r·tan(sweep / 2) from either end.
    const reach = k.r * Math.tan(rad(k.deg / 2));
    const control = add(p, t, reach);
    t = turn(t, k.n, k.deg);
    p = add(control, t, reach);
    points.push(r4(control), r4(p));
  }
  return points;
}

const X = [1, 0, 0];
const UP = [0, 0, 1];

// A contour at Z-2 in the XY plane (counter-clockwise and clockwise
// quarters, a straight piece, an arc of 150 degrees over two quadrant
// boundaries), then a hump over Y in the YZ plane and an arc rising in a
// tilted plane, which no arc block can write.
function splineJob() {
  // Required here: jobs.js lists these jobs among its own.
  const { Cut } = require('./jobs');
  const c = new Cut().units('mm').part('TRACE').from(0, 0, 100)
    .tool(1, 10, 50).spindle(1200).coolant(true);
  const start = [20, 20, -2];
  c.rapid().goto([20, 20, 5]).feed(200).goto(start);
  const tilted = [1 / Math.SQRT2, 0, -1 / Math.SQRT2];
  spline(c, splinePoints(start, X, [
    { r: 20, deg: 90, n: UP },
    { r: 10, deg: 90, n: [0, 0, -1] },
    { line: 10 },
    { r: 15, deg: 150, n: UP },
    { r: 10, deg: 60, n: [0, 0, -1] },
    { r: 5, deg: 60, n: X },
    { r: 5, deg: 120, n: [-1, 0, 0] },
    { r: 5, deg: 60, n: X },
    { r: 10, deg: 90, n: tilted },
  ]));
  return c.rapid().goto([0, 0, 50]).coolant(false).spindleOff().end();
}

// The turning profile's corner and fillet as a spline in the ZX plane (X
// the radius): a convex corner of radius 2, a straight piece along Z, a
// concave fillet of radius 4.
function turningSplineJob() {
  const { Cut } = require('./jobs');
  const c = new Cut().units('mm').part('TRACE').from(60, 0, 50)
    .tool(1, 0.8, 0).spindle(1500).coolant(true);
  const p = (x, z) => [x, 0, z];
  c.rapid().goto(p(22, 2)).feed(100);
  c.goto(p(0, 2), p(0, 0), p(8, 0));
  spline(c, splinePoints(p(8, 0), X, [
    { r: 2, deg: 90, n: [0, 1, 0] },
    { line: 13 },
    { r: 4, deg: 90, n: [0, -1, 0] },
  ]));
  c.goto(p(18, -19), p(20, -21), p(20, -35), p(24, -35));
  c.rapid().goto(p(40, 10));
  return c.coolant(false).spindleOff().end();
}

const SPLINE_JOBS = {
  mill: [
    { name: 'spline', build: splineJob },
    { name: 'inc_spline', build: splineJob, options: ['coordinates = incremental'] },
  ],
  lathe: [{ name: 'spline', build: turningSplineJob }],
};

module.exports = { SPLINE_JOBS };
