#!/usr/bin/env node
'use strict';
// Posts the 3+2 job (planes.js) on each machine in each workplane mode and
// judges every tape in the part frame (planes_check.js).
//
//   node planes_trace.js --kelvaron PATH [--case MACHINE-MODE]... [--keep DIR] [--verbose | --all]
//   node planes_trace.js --list
//
// A head-table machine cannot write a drilling cycle with its head tilted
// unless a tilted working plane turns the cycle's Z onto the tool
// ("apparent" workplanes): otherwise it drills its tilted holes as moves
// along the tool axis, and refuses the tap, which moves cannot give: the
// job with the tap must stop with that message, and is judged without it.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { writeCutfile } = require('./jobs');
const { planesJob, machineFile, MACHINES, MODES, HALF_SPACES } = require('./planes');
const { check } = require('./planes_check');

function parseArgs(argv) {
  const a = {};
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--kelvaron') a.kelvaron = path.resolve(argv[++i]);
    else if (argv[i] === '--keep') a.keep = path.resolve(argv[++i]);
    else if (argv[i] === '--case') (a.cases = a.cases || []).push(argv[++i]);
    else if (argv[i] === '--list') a.list = true;
    else if (argv[i] === "--verbose") a.verbose = true;
    else if (argv[i] === "--all") a.verbose = a.all = true;
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!a.kelvaron && !a.list) throw new Error('--kelvaron PATH is required');
  return a;
}

const TILTED_HOLE_REFUSED = 'Error: only expanded drill cycles are available for tool vector not aligned to axes';
const tapRefused = (machine, mode) => MACHINES[machine].kin.type === 'head' && mode !== 'apparent';

// Posts a cutfile on the machine in the mode, in `dir`.
function post(args, dir, cut, machine, mode) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'job.cut'), cut);
  fs.writeFileSync(path.join(dir, 'trace.opt'), machineFile(machine, mode));
  const answers = path.join(dir, 'answers');
  fs.writeFileSync(answers, '0\n0\nN\nN\n');
  const stdin = fs.openSync(answers, 'r');
  const env = { ...process.env, HOME: dir, LC_ALL: 'C' };
  delete env.KELVARON;
  try {
    return spawnSync(args.kelvaron, ['trace', 'job.cut'], { cwd: dir, env, stdio: [stdin, 'pipe', 'pipe'], encoding: 'utf8', timeout: 60000 });
  } finally {
    fs.closeSync(stdin);
  }
}

function run(args, machine, mode) {
  const name = `${machine}-${mode}`;
  const dir = args.keep ? path.join(args.keep, name) : fs.mkdtempSync(path.join(os.tmpdir(), 'kvplanes-'));
  try {
    const tap = !tapRefused(machine, mode);
    if (!tap) {
      const refused = post(args, path.join(dir, 'tap'), writeCutfile(planesJob()), machine, mode);
      if (refused.status !== 4 || !(refused.stderr || '').includes(TILTED_HOLE_REFUSED)) {
        return { name, failures: [{ text: `the tap along the tilted head ended with exit code ${refused.status}, not refused` }], reached: 0, total: 0 };
      }
    }
    const cut = writeCutfile(planesJob({ tap }));
    const r = post(args, dir, cut, machine, mode);
    if (r.status !== 0) {
      const err = (r.stderr || '').split('\n').find((l) => /error/i.test(l)) || '';
      return { name, failures: [{ text: `kelvaron ended with exit code ${r.status} ${err.trim()}` }], reached: 0, total: 0 };
    }
    const tape = fs.readFileSync(path.join(dir, 'job.tap'), 'latin1');
    return { name, ...check(cut, tape, MACHINES[machine], HALF_SPACES), lines: tape.split(/\r?\n/) };
  } finally {
    if (!args.keep) fs.rmSync(dir, { recursive: true, force: true });
  }
}

function main() {
  const args = parseArgs(process.argv.slice(2));
  const cases = Object.keys(MACHINES).flatMap((machine) => Object.keys(MODES).map((mode) => `${machine}-${mode}`));
  if (args.list) { console.log(cases.join('\n')); return; }
  let bad = 0;
  for (const name of cases) {
    if (args.cases && !args.cases.includes(name)) continue;
    {
      const [machine, mode] = name.split('-');
      const r = run(args, machine, mode);
      const ok = r.failures.length === 0;
      if (!ok) bad++;
      const where = (f) => (f.line ? ` at line ${f.line} "${(r.lines[f.line - 1] || '').trim()}"` : '');
      console.log(`${r.name.padEnd(20)} ${ok ? 'pass' : 'FAIL'} ${r.reached}/${r.total}${ok ? '' : ': ' + r.failures[0].text + where(r.failures[0])}`);
      if (!ok && args.verbose) for (const f of r.failures.slice(1, args.all ? undefined : 15)) console.log(`${''.padEnd(22)}- ${f.text}${where(f)}`);
    }
  }
  process.exit(bad ? 1 : 0);
}

main();
