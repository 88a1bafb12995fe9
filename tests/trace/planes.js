'use strict';
// The 3+2 trace jobs: a block with two tilted faces, cut with a workplane
// per toolpath on two five-axis machines written over the fanuc list, each
// in the three ways a tape can show a workplane. The tape is judged in the
// part frame (planes_check.js): the machine's kinematics take every tape
// position back onto the part.
//
// The part: a block 120 x 80, 40 deep, its top at Z0 about the origin.
// Face 1, a chamfer along the front edge tilted 30 degrees toward -Y, rises
// from Y-40 Z-17.32 to Y-10 Z0. Face 2, on the right edge, is tilted 45
// degrees toward +X, from X35 Z0 down to X60 Z-25; its workplane's X axis
// is turned 20 degrees in its plane.

const { Cut } = require('./jobs');

const rad = (deg) => (deg * Math.PI) / 180;
const r4 = (v) => Math.round(v * 10000) / 10000;
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];

const BLOCK = { min: [-60, -40, -40], max: [60, 40, 0] };

function face(origin, x, z) {
  const y = cross(z, x);
  return { origin, x, y, z, at: (u, v, w) => origin.map((o, i) => r4(o + u * x[i] + v * y[i] + w * z[i])) };
}
const S30 = Math.sin(rad(30));
const C30 = Math.cos(rad(30));
const H45 = Math.SQRT1_2;
const FACES = [
  face([0, -40, -30 * Math.tan(rad(30))], [1, 0, 0], [0, -S30, C30]),
  face([47.5, 0, -12.5], [H45 * Math.cos(rad(20)), Math.sin(rad(20)), -H45 * Math.cos(rad(20))], [H45, 0, H45]),
];
const TOP = face([0, 0, 0], [1, 0, 0], [0, 0, 1]);

// The part's faces as half-spaces n.p <= d: the block's sides and the two
// tilted faces; the part is what lies inside all of them.
const HALF_SPACES = [
  { n: [1, 0, 0], d: BLOCK.max[0] }, { n: [-1, 0, 0], d: -BLOCK.min[0] },
  { n: [0, 1, 0], d: BLOCK.max[1] }, { n: [0, -1, 0], d: -BLOCK.min[1] },
  { n: [0, 0, 1], d: BLOCK.max[2] }, { n: [0, 0, -1], d: -BLOCK.min[2] },
  ...FACES.map((f) => ({ n: f.z, d: f.z.reduce((s, v, i) => s + v * f.origin[i], 0) })),
];

// The two machines: a trunnion (A tilts the table about X, 50 below its
// top; C turns it about Z) and a head-table machine (B tilts the head about
// Y, its pivot 150 above the spindle nose; C turns the table). `kin` is what
// the judge reads of them.
const COMMON = [
  'define table',
  '  A    "A"   -  3 . 3  modal',
  '  GR   "G"   2 . 1',
  '  EI   "I"   -  3 . 3',
  '  EJ   "J"   -  3 . 3',
  '  EK   "K"   -  3 . 3',
  'end define',
  'word order = ( OP N G1 G2 G3 G4 G5 G6 G7 GR X Y Z A B C I J K EI EJ EK R D S T H M1 M2 MS msg EM Q Q1 Z2 R2 ID F )',
  'elevation axis parameters = ( 0 0 0  0 0 1 )',
  'initial tool vector = ( 0 0 1 )',
  'linearise multiaxis moves = true',
  'rapid feedrate = 9999.0',
  'go home output = true',
];
const MACHINES = {
  trunnion: {
    kin: { type: 'table', tilt: 'A', axis: [1, 0, 0], centre: [0, 0, -50] },
    options: [
      ...COMMON,
      'define keys',
      '  azimuth axis = A',
      '  elevation axis = C',
      'end define',
      'azimuth axis parameters = ( 0 0 -50  1 0 0 )',
      'rotary axis limits = ( -110 110 -360 360 0.01 1 )',
    ],
  },
  headtable: {
    kin: { type: 'head', tilt: 'B', axis: [0, 1, 0], pivot: 150 },
    options: [
      ...COMMON,
      'define keys',
      '  azimuth axis = B',
      '  elevation axis = C',
      'end define',
      'spindle azimuth rotation = true',
      'azimuth axis parameters = ( 0 0 0  0 1 0 )',
      'azimuth centre = ( 0 0 150 )',
      'rotary axis limits = ( -120 120 -360 360 0.01 1 )',
    ],
  },
};

// A tape that writes its positions in a workplane starts with the tool at
// the machine's reference point: the list's start would take it to the
// FROM point's Z in the workplane's coordinates before any workplane is set.
const REFERENCE_START = [
  'define block tape start',
  '  "%"',
  '  ID ProgID',
  '  N ; G2 91 ; G6 28 ; X 0 ; Y 0 ; Z 0',
  '  N ; compensation off ; G6 49 ; xy plane ; G4 80 ; G5 90',
  'end define',
];

// The three ways a tape shows a workplane.
const MODES = {
  none: [],
  // The machine goes up to its reference height, turns its rotary axes to
  // the workplane there (the turn is made where the tool stands, and a
  // turning head swings the tip about its pivot); G52 then places the
  // workplane's origin, through the rotary axes, in the machine frame (a
  // G52 block takes no rotary move: its axis words are offsets).
  machine: [
    'workplane angles = machine tool',
    'transform workplane origin = true',
    ...REFERENCE_START,
    'define block datum shift',
    '  N ; G5 91 ; G6 28 ; Z 0 ; Z =C',
    '  N ; G5 90 ; rapid ; azimuth axis =C ; elevation axis =C',
    '  N ; G6 52 ; X (workplanex) ; Y (workplaney) ; Z (workplanez)',
    'end define',
  ],
  // Up to the reference height, then a tilted working plane: G68.2 with its
  // origin and Euler angles (Z, X, Z), then G53.1 turns the tool onto the
  // plane's Z axis.
  apparent: [
    'workplane angles = apparent',
    'workplane angle convention = 20',
    ...REFERENCE_START,
    'define block datum shift',
    '  N ; G5 91 ; G6 28 ; Z 0 ; Z =C',
    '  N ; G5 90 ; GR (68.2) ; X (workplanex) ; Y (workplaney) ; Z (workplanez) ; EI (workplanea) ; EJ (workplaneb) ; EK (workplanec)',
    '  N ; GR (53.1)',
    'end define',
  ],
};

// The machine file of a machine in a mode. A head machine's positions
// outside a tilted working plane are those of its pivot, the tool's length
// in them (`multiaxis toollength used`): its controller must add no length
// offset to them. In a tilted working plane the tape writes the tip and the
// controller offsets the length along the tool.
function machineFile(machine, mode) {
  const pivot = MACHINES[machine].kin.type === 'head' && mode !== 'apparent';
  return ['machine fanuc', ...MACHINES[machine].options, ...MODES[mode], ...(pivot ? ['tlo output = false'] : []), 'end', ''].join('\n');
}

// The job: five toolpaths, each with its workplane, as a CAM system writes
// them for 3+2 work. `tap` false leaves out the tap on face 2.
function planesJob({ tap = true } = {}) {
  const c = new Cut().units('mm').part('PLANES');
  const workplane = (sub, f) => c.add(28000, sub, [['i', 0], ['i', 0], ...[...f.origin, ...f.x, ...f.y, ...f.z].map((v) => ['r', r4(v)])]);
  workplane(1, TOP);
  // A toolpath: its workplane, then its FROM point with the workplane's
  // tool axis (multi-axis mode on for the FROM alone), 150 above the part's
  // origin, where the tool stands between toolpaths.
  // The first toolpath's FROM is a plain one, as the tool stands upright
  // at the start of the job.
  const toolpath = (f, tool, from = [0, 0, 150]) => {
    c.toolpath();
    workplane(2, f);
    if (tool) c.tool(...tool);
    if (!from) return;
    if (c.records.some((r) => r.cls === 5000 && r.sub === 3)) {
      c.multiaxis(true).add(5000, 3, [['i', 0], ['i', 0], ...[...from, ...f.z].map((v) => ['r', r4(v)])]).multiaxis(false);
    } else {
      c.from(0, 0, 150);
    }
  };

  // 1: the slot pocket on face 1, with an arc given with a point on the way
  // and one by its end point only, left by a go home from its bottom.
  const f1 = FACES[0];
  toolpath(f1, [1, 10, 50]);
  c.text('CODEBASE 10710');
  c.spindle(3000).coolant(true);
  c.rapid().goto(f1.at(-20, 14.32, 10)).rapid().goto(f1.at(-20, 14.32, 2));
  c.feed(300).goto(f1.at(-20, 14.32, -3));
  c.feed(800).goto(f1.at(20, 14.32, -3));
  c.arc(f1.at(20, 17.32, -3), f1.z, 3, f1.at(23, 17.32, -3), f1.at(20, 20.32, -3));
  c.goto(f1.at(-20, 20.32, -3));
  c.arc(f1.at(-20, 17.32, -3), f1.z, 3, f1.at(-23, 17.32, -3));
  // Home from the slot's end, the tool against its wall.
  c.goHome([0, 0, 150]);

  // 2: a new tool on face 2: a round pocket, the full circle given by its
  // end point only, and a clockwise quarter; then a tap.
  const f2 = FACES[1];
  toolpath(f2, [2, 6, 60]);
  c.spindle(2500);
  c.rapid().goto(f2.at(6, 0, 10)).rapid().goto(f2.at(6, 0, 2));
  c.feed(200).goto(f2.at(6, 0, -2));
  c.feed(600).arc(f2.at(0, 0, -2), f2.z, 6, f2.at(6, 0, -2));
  c.goto(f2.at(6, 0, 2)).rapid().goto(f2.at(0, 28, 2));
  c.feed(200).goto(f2.at(0, 28, -1));
  c.feed(600).arc(f2.at(0, 20, -1), f2.z.map((v) => -v), 8, f2.at(8, 20, -1));
  c.goto(f2.at(8, 20, 5));
  if (tap) {
    c.rapid().goto(f2.at(-8, -25, 5));
    c.cycle('tap', [8], 1000, 3).goto(f2.at(-8, -25, 5));
    c.cycleOff().rapid().goto(f2.at(-8, -25, 30));
  }

  // 3: drill and peck drill on face 1.
  toolpath(f1, [3, 5, 70]);
  c.spindle(2000);
  c.rapid().goto(f1.at(-40, 17.32, 5));
  c.cycle('drill', [10], 150, 3).goto(f1.at(-40, 17.32, 5), f1.at(40, 17.32, 5));
  c.cycleOff();
  c.cycle('peck', [3, 6, 9, 12], 120, 3).goto(f1.at(0, 28, 5));
  c.cycleOff();
  c.rapid().goto(f1.at(0, 28, 30)).rapid().goto(f1.at(0, 0, 30));

  // 4: back to face 2 with the same tool, no tool change and no FROM
  // between: the first point's plane coordinate Y0 is the one the tape
  // wrote last on face 1, though the tool stands elsewhere in face 2's
  // frame. The approach comes down from above the part, clear of its
  // corner between the faces.
  toolpath(f2, null, null);
  c.rapid().goto(f2.at(6, 0, 60)).rapid().goto(f2.at(6, 0, 5));
  c.feed(150).goto(f2.at(6, 0, -1));
  c.rapid().goto(f2.at(6, 0, 30));

  // 5: a drill on the flat top, the table upright again.
  toolpath(TOP);
  c.rapid().goto([-30, 10, 5]);
  c.cycle('drill', [15], 150, 3).goto([-30, 10, 5], [10, 20, 5]);
  c.cycleOff().rapid().goto([10, 20, 100]);
  return c.coolant(false).spindleOff().end();
}

module.exports = { planesJob, machineFile, MACHINES, MODES, FACES, TOP, BLOCK, HALF_SPACES };
