'use strict';
// Jobs whose cuts depend on the state the machine is left in: the spindle's
// speed and sense changed while it runs, a surface speed, a tool selected
// between two tool changes, and tapes split where the spindle stands or
// where only holes are drilled. The common check follows the state through
// every block and wants each cut in the state the cutfile commands there.

const PER_REVOLUTION = 316;
const RPM = 78;
const SURFACE_MM = 115;
const CLOCKWISE = 60;
const COUNTER_CLOCKWISE = 59;

const spindle = (c, speed, sense, unit = RPM) => c.add(2000, 1031, [['r', speed], ['i', unit], ['i', sense]]);
const feedPerRev = (c, f) => c.add(2000, 1009, [['r', f], ['i', PER_REVOLUTION]]);

// A contour cut at a feed per revolution while the spindle runs on at a new
// speed, then reversed, without a stop between; then a surface speed, which
// a mill writes as a spindle speed.
function spindleChangesJob(Cut) {
  const c = new Cut().units('mm').part('TRACE').from(0, 0, 100).tool(1, 10, 50);
  spindle(c, 3000, CLOCKWISE);
  c.rapid().goto([10, 10, 5]);
  feedPerRev(c, 0.08);
  c.goto([10, 10, -3], [60, 10, -3]);
  spindle(c, 4000, CLOCKWISE);
  c.goto([60, 40, -3]);
  spindle(c, 2500, COUNTER_CLOCKWISE);
  c.goto([10, 40, -3]);
  c.rapid().goto([10, 40, 5]);
  // 0.2 a revolution at 1000: 200 a minute, at X0 as away from it.
  spindle(c, 1000, CLOCKWISE, SURFACE_MM);
  c.rapid().goto([0, 0, 5]);
  feedPerRev(c, 0.2);
  c.goto([0, 0, -2], [10, 0, -2], [10, 10, -2]);
  return c.rapid().goto([10, 10, 50]).spindleOff().end();
}

// The lathe's form: a roughing pass at a surface speed, a finishing pass at
// a higher one, then a speed in revolutions, reversed, without a stop.
function latheSpindleChangesJob(Cut) {
  const c = new Cut().units('mm').part('TRACE').from(60, 0, 50).tool(1, 0.8, 0);
  const p = (x, z) => [x, 0, z];
  spindle(c, 180, CLOCKWISE, SURFACE_MM);
  c.rapid().goto(p(22, 2));
  feedPerRev(c, 0.2);
  c.goto(p(20, 2), p(20, -20));
  c.rapid().goto(p(22, 2));
  spindle(c, 250, CLOCKWISE, SURFACE_MM);
  c.goto(p(18, 2), p(18, -20));
  c.rapid().goto(p(22, 2));
  spindle(c, 1200, CLOCKWISE);
  c.goto(p(16, 2), p(16, -10));
  spindle(c, 900, COUNTER_CLOCKWISE);
  c.goto(p(14, -10), p(14, -15));
  return c.rapid().goto(p(40, 10)).spindleOff().end();
}

// Two tool changes with a tool selected between them (its own toolpath,
// tool 3 with length offset 13): the selected tool cuts with its offset and
// its spindle, as a changed tool does; the spindle runs on through each
// change with no spindle record after it.
function toolSelectJob(Cut) {
  const c = new Cut().units('mm').part('TRACE');
  c.toolpath().tool(1, 10, 50).from(0, 0, 100);
  spindle(c, 1000, CLOCKWISE);
  c.rapid().goto([10, 10, 5]).feed(200).goto([10, 10, -1], [20, 10, -1]).rapid().goto([20, 10, 50]);
  c.toolpath().add(2000, 1033, [['i', 3], ['i', 13]]);
  spindle(c, 2000, CLOCKWISE);
  c.rapid().goto([30, 30, 5]).goto([30, 30, -1], [40, 30, -1]).rapid().goto([40, 30, 50]);
  c.toolpath().tool(2, 6, 40).from(0, 0, 100);
  c.rapid().goto([50, 50, 5]).goto([50, 50, -1], [60, 50, -1]).rapid().goto([60, 50, 50]);
  return c.goHome([60, 50, 100]).spindleOff().end();
}

// Short tapes over a job that stops its spindle for the operator and starts
// it again, time after time: some split falls between a stop and its
// restart (with one tape length or another: where it falls depends on the
// lengths of the control's lines), and the next tape must turn the spindle
// again before it cuts.
function stopRestartJob(Cut) {
  const c = new Cut().units('mm').part('TRACE').from(0, 0, 100).tool(1, 10, 50);
  spindle(c, 3000, CLOCKWISE);
  c.rapid().goto([10, 10, 5]).feed(300).goto([10, 10, -1]);
  // Cuts of one to three moves between the stops, so that the tapes' ends
  // fall at other records each time.
  for (let i = 0; i < 16; i++) {
    const x = 10 + 5 * i + [0, 0.5, 0.25, 0.125, 0.375][i % 5];
    for (let k = 1; k <= 1 + (i % 3); k++) c.goto([x + k, 15, -1]);
    c.goto([x + 5, 10, -1]);
    c.rapid().goto([x + 5, 10, 50]);
    c.spindleOff().add(2000, 2);
    spindle(c, 3000, i % 2 ? CLOCKWISE : COUNTER_CLOCKWISE);
    c.rapid().goto([x + 5, 10, 5]).goto([x + 5, 10, -1]);
  }
  return c.rapid().goto([90, 10, 50]).spindleOff().end();
}

// Short tapes over a toolpath of holes alone, with no feed record in the
// job: a tape that starts between two cycles goes back down at rapid.
function cycleSplitJob(Cut) {
  const c = new Cut().units('mm').part('TRACE');
  c.toolpath().tool(1, 8, 60).from(0, 0, 100);
  spindle(c, 800, CLOCKWISE);
  for (let row = 0; row < 6; row++) {
    const y = 20 + 10 * row;
    c.rapid().goto([20, y, 2]);
    c.cycle('drill', [15], 100, 3);
    c.goto([20, y, 2], [30, y, 2], [40, y, 2], [50, y, 2]);
    c.cycleOff();
  }
  return c.rapid().goto([50, 70, 50]).goHome([50, 70, 100]).spindleOff().end();
}

// Coolant, a dwell, a section of skippable blocks and a text for the next
// line: flood on for the first tool, a dwell between two cuts, three cuts
// and a rapid between OPSKIP/ON and OPSKIP/OFF, a text marked for the line
// after it before a feed move; the coolant stopped before going home and
// before the tool change, turned on again (mist) for the second tool and
// stopped before the tape ends. The cuts of each section run in the state
// the cutfile commands there, the dwell with its time, and the text stands
// on the line of the move after it.
const NEXT_LINE_TEXT = 'NEXT LINE';
function coolantSkipJob(Cut) {
  const c = new Cut().units('mm').part('TRACE');
  c.toolpath().tool(1, 10, 50).from(20, 30, 100);
  spindle(c, 1000, CLOCKWISE);
  c.coolant(true);
  c.rapid().goto([10, 10, 5]).feed(200).goto([10, 10, -1], [20, 10, -1]);
  c.add(2000, 1010, [['r', 2.5]]);
  c.goto([30, 10, -1]);
  c.add(2000, 1012, [['i', 71]]);
  c.goto([30, 20, -1], [40, 20, -2], [40, 30, -2]).rapid().goto([40, 30, 5]);
  c.add(2000, 1012, [['i', 72]]);
  c.goto([50, 30, 5], [50, 30, -1]);
  c.add(2000, 1046, [...`&(${NEXT_LINE_TEXT})`].map((ch) => ['c', ch]));
  c.goto([60, 30, -1]);
  c.rapid().goto([60, 30, 50]);
  c.coolant(false).goHome([0, 0, 100]);
  c.toolpath().tool(2, 6, 40).from(20, 30, 100);
  spindle(c, 2000, CLOCKWISE);
  c.add(2000, 1030, [['i', 90]]);
  c.rapid().goto([70, 40, 5]).feed(150).goto([70, 40, -1], [80, 40, -1]);
  c.add(2000, 1010, [['r', 1]]);
  c.goto([80, 50, -1]).rapid().goto([80, 50, 50]);
  c.coolant(false);
  c.toolpath().tool(3, 8, 45).from(20, 30, 100);
  spindle(c, 1500, CLOCKWISE);
  c.rapid().goto([30, 60, 5]).feed(150).goto([30, 60, -1], [40, 60, -1]).rapid().goto([40, 60, 50]);
  return c.coolant(false).goHome([0, 0, 100]).spindleOff().end();
}

// INC at the head of the cutfile, before the first tool: the tape writes
// increments, and the first tool goes to the cutfile's first point (its
// FROM point) in absolute words first, never to a point the cutfile never
// gave (the work origin, Z0).
function incFirstJob(Cut) {
  const c = new Cut().units('mm').part('TRACE').text('INC');
  c.toolpath().tool(1, 10, 50).from(20, 30, 100);
  spindle(c, 1000, CLOCKWISE);
  c.rapid().goto([50, 10, 5]).feed(200).goto([50, 10, -1], [70, 10, -1], [70, 30, -1]).rapid().goto([70, 30, 50]);
  return c.goHome([20, 30, 100]).spindleOff().end();
}

// The text marked for the next line reaches that line: the move to
// (60, 30, -1) of the coolant job.
function nextLineCheck({ steps, lines }) {
  const move = steps.find((s) => s.type === 'move' && [60, 30, -1].every((v, i) => Math.abs([s.to.x, s.to.y, s.to.z][i] - v) < 0.01));
  if (!move) return [];
  if ((lines[move.line - 1] || '').includes(NEXT_LINE_TEXT)) return [];
  const at = lines.findIndex((l) => l.includes(NEXT_LINE_TEXT));
  return [{ text: at < 0 ? `the text ${NEXT_LINE_TEXT} for the next line is lost`
    : `the text ${NEXT_LINE_TEXT} for the next line stands on line ${at + 1}, not on the move's line ${move.line}` }];
}

const SPLIT = ['maximum tape length = 1.0'];

function machineStateJobs(Cut) {
  return {
    mill: [
      { name: 'spindle_changes', build: () => spindleChangesJob(Cut) },
      { name: 'tool_select', build: () => toolSelectJob(Cut) },
      // The tapes end at other records with each length.
      ...[2, 2.5, 3].map((feet) => ({ name: `stop_split_${feet * 10}`, build: () => stopRestartJob(Cut),
        options: [`maximum tape length = ${feet.toFixed(1)}`] })),
      { name: 'cycle_split', build: () => cycleSplitJob(Cut), options: SPLIT },
      { name: 'coolant_skip', build: () => coolantSkipJob(Cut), check: nextLineCheck },
      { name: 'inc_first', build: () => incFirstJob(Cut) },
    ],
    lathe: [
      { name: 'spindle_changes', build: () => latheSpindleChangesJob(Cut) },
    ],
  };
}

module.exports = { machineStateJobs };
