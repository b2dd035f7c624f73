// Runs the browser tests with node's test runner. Every *.test.mjs here is its own process: they run side
// by side, as many at a time as the cores allow (each drives a Chromium drawing in software, which keeps
// about two cores busy), and the slowed-CPU phone's file runs after them on its own, so that the times it
// prints are not the other tests' load.
//
//   node tests/web/run.mjs [NAME...]   only the named files (phone-whole-way, tablet, ...; default all)
//
//   BL_WEB_JOBS   how many files at a time (default: half the cores, 1 to 4)
//   and the variables of harness.mjs (BL_WEB_SITE, BL_CHROMIUM, BL_WEB_SHOTS, BL_WEB_PROFILE)
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { availableParallelism } from 'node:os';

const here = new URL('.', import.meta.url).pathname;
const ALONE = ['slowed-cpu.test.mjs'];

// The runner takes the files in the order of their names.
const all = readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort();
const asked = process.argv.slice(2).map((name) => (name.endsWith('.test.mjs') ? name : `${name}.test.mjs`));
for (const name of asked) {
  if (!all.includes(name)) {
    console.error(`run.mjs: no test file ${name} (there are: ${all.join(', ')})`);
    process.exit(2);
  }
}
const files = asked.length ? asked : all;

const jobsSetting = process.env.BL_WEB_JOBS;
if (jobsSetting !== undefined && !/^[1-9][0-9]*$/.test(jobsSetting)) {
  console.error(`run.mjs: BL_WEB_JOBS must be a whole number of at least 1, not "${jobsSetting}"`);
  process.exit(2);
}
// availableParallelism honours the CPU affinity (taskset), as nproc does.
const jobs = jobsSetting ? Number(jobsSetting) : Math.max(1, Math.min(4, Math.floor(availableParallelism() / 2)));

function runFiles(group, concurrency) {
  if (group.length === 0) return true;
  const started = Date.now();
  console.log(`== ${group.join(', ')}: ${concurrency} at a time`);
  const result = spawnSync(process.execPath,
    ['--test', `--test-concurrency=${concurrency}`, '--test-reporter=spec', ...group], { cwd: here, stdio: 'inherit' });
  console.log(`== ${((Date.now() - started) / 1000).toFixed(0)} s for ${group.join(', ')}`);
  if (result.error) console.error(`run.mjs: could not start node: ${result.error.message}`);
  return result.status === 0;
}

// Both groups run even when the first fails, so that one report shows every failure.
const sideBySide = runFiles(files.filter((name) => !ALONE.includes(name)), jobs);
const alone = runFiles(files.filter((name) => ALONE.includes(name)), 1);
process.exit(sideBySide && alone ? 0 : 1);
