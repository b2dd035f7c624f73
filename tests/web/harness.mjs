// What every browser test shares: the browser build played in headless Chromium, as a phone and a tablet
// would: touch, a landscape viewport, a high device pixel ratio, a fresh profile each time. The page's
// trace (?trace=1) tells a test what the game did and where its buttons are; taps go where the samples
// place them. Each *.test.mjs file here is one process of node's test runner (run.mjs runs them); a file
// that calls serveSite() gets its own static server on a free loopback port, and the profiles it made are
// removed when it ends.
//
//   BL_WEB_SITE   the built site (default build/web/site)
//   BL_CHROMIUM   the browser (default: chromium on PATH)
//   BL_WEB_SHOTS  a folder to keep the screenshots in, to look at (default: none kept)
//   BL_WEB_PROFILE  a file to write the CPU profile of the slowed phone's level 16 to (.cpuprofile, for
//                 Chromium's DevTools; default: none made)
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

import { startServer } from '../../web/serve.mjs';
import { decodePng, describePicture } from './png.mjs';

export const here = new URL('.', import.meta.url).pathname;
export const site = resolve(process.env.BL_WEB_SITE || join(here, '../../build/web/site'));
const chromium = process.env.BL_CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

export const PHONE = { width: 915, height: 412, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true, isLandscape: true };
export const TABLET = { width: 1024, height: 768, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true };

// Where openGame opens the game: the static server's address, or another origin set with useOrigin.
let base;
const profiles = [];

// The site served on a free loopback port for the tests of this file, closed after them.
export function serveSite() {
  let server;
  before(async () => {
    server = await startServer(site, 0);
    base = `http://127.0.0.1:${server.address().port}/`;
  });
  after(() => server?.close());
}

// Pages opened from now on come from `url`; returns the origin used until now.
export function useOrigin(url) {
  const was = base;
  base = url;
  return was;
}

export const origin = () => base;

after(() => {
  for (const dir of profiles) rmSync(dir, { recursive: true, force: true });
});

export function newProfile() {
  const dir = mkdtempSync(join(tmpdir(), 'bottleline-browser-'));
  profiles.push(dir);
  return dir;
}

export async function launch(profile, extraArgs = []) {
  const args = [...extraArgs,
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-quic', '--disable-default-apps', '--mute-audio',
  ];
  // Chromium will not start as root without it; the project's users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args, protocolTimeout: 120000 });
}

// A page of the game with everything it says collected: trace records, console errors, failed loads.
// `prepare(page)`, if given, runs before the page is opened.
export async function openGame(browser, viewport, query = '', prepare = null) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  if (prepare) await prepare(page);
  const game = { page, records: [], errors: [], consoleLines: 0 };
  page.on('console', (message) => {
    const text = message.text();
    // A frame's records come in one message, a line each.
    for (const line of text.startsWith('{') ? text.split('\n') : []) {
      try {
        game.records.push(JSON.parse(line));
      } catch {
        game.errors.push(`a console line that is not JSON: ${line}`);
      }
    }
    if (message.type() === 'error' && !isServicesProbe(message.location()?.url)) game.errors.push(`console error: ${text}`);
  });
  page.on('pageerror', (error) => game.errors.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => {
    if (!isServicesProbe(request.url())) game.errors.push(`failed to load ${request.url()}: ${request.failure()?.errorText}`);
  });
  page.on('response', (response) => {
    if (response.status() >= 400 && !isServicesProbe(response.url())) game.errors.push(`HTTP ${response.status()} for ${response.url()}`);
  });
  await page.evaluateOnNewDocument(() => {
    window.__longTasks = [];
    try {
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
      }).observe({ type: 'longtask', buffered: true });
    } catch { /* no long-task timing in this browser */ }
  });
  await page.goto(base + query, { waitUntil: 'domcontentloaded' });
  return game;
}

// The page asks its own origin for bottleline-server's health at start; a static host (or no network)
// has no answer for it, and the game then keeps its services on the device.
export function isServicesProbe(url) {
  try {
    return new URL(url).pathname === '/v1/health';
  } catch {
    return false;
  }
}

const started = Date.now();
export async function until(what, predicate, timeoutMs = 60000) {
  const start = Date.now();
  if (process.env.BL_WEB_TEST_VERBOSE && !what.startsWith('cell')) console.log(`  ${((start - started) / 1000).toFixed(1)} s: waiting for ${what}`);
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

export const findRecord = (game, test, from = 0) => game.records.slice(from).find(test);
export const waitRecord = (game, what, test, from = 0, timeoutMs) => until(what, () => findRecord(game, test, from), timeoutMs);

// Where a named element of the screens is (screen pixels, origin bottom-left), from the game itself.
export async function element(page, name) {
  return page.evaluate((n) => {
    if (typeof Module === 'undefined' || !Module.calledRun) return null;
    return JSON.parse(Module.ccall('bl_page_element', 'string', ['string'], [n]));
  }, name);
}

// A finger's tap at the centre of a rectangle given in the game's screen pixels (origin bottom-left):
// the canvas shows the game's screen over the whole page.
export async function tapRect(page, rect) {
  const { w, h, screen } = await page.evaluate(() => ({
    w: window.innerWidth, h: window.innerHeight,
    screen: JSON.parse(Module.ccall('bl_page_screen', 'string', [], [])),
  }));
  const cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
  await page.touchscreen.tap((cx / screen[0]) * w, (1 - cy / screen[1]) * h);
}

export async function tapElement(game, name) {
  const place = await until(`${name} on the screen`, async () => {
    const p = await element(game.page, name);
    return p && p.active ? p : null;
  });
  await tapRect(game.page, place.rect);
}

export async function screenshotHasRealPixels(page, what) {
  const png = Buffer.from(await page.screenshot({ type: 'png' }));
  if (process.env.BL_WEB_SHOTS) {
    mkdirSync(process.env.BL_WEB_SHOTS, { recursive: true });
    writeFileSync(join(process.env.BL_WEB_SHOTS, what.replace(/[^a-z0-9]+/gi, '-') + '.png'), png);
  }
  const picture = describePicture(decodePng(png));
  assert.ok(picture.litShare > 0.3 && picture.colours > 200,
    `${what}: the screenshot looks empty (${(picture.litShare * 100).toFixed(0)} % lit, ${picture.colours} colours)`);
  return picture;
}

export function siteTransferBytes() {
  let total = 0;
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const file = join(dir, name);
      if (statSync(file).isDirectory()) walk(file);
      else total += /\.(png)$/.test(name) ? statSync(file).size : gzipSync(readFileSync(file), { level: 9 }).length;
    }
  };
  walk(site);
  return total;
}

// The trace's events of a level's outcome, and the outcome each names.
export const OUTCOMES = { onFinished: 'finished', onBusted: 'busted', onFailed: 'failed' };
const OUTCOME_EVENTS = Object.keys(OUTCOMES);
// In real time, how long after the sample it follows a tap reaches the game: some frames, as software GL
// draws them beside other browsers.
const REAL_TIME_TAP_LAG_SECONDS = 0.35;

// Level 16 opened on a fresh profile (the privacy policy accepted on the way) and played by taps as the
// perfect bot would, as phone-whole-way.test.mjs plays it, up to `cells` taps (all 50 finish it); `during(cell)`
// runs between batches of samples (a return of true means it took time away from play, so the next tap
// waits for fresh samples). Returns the records of play's start and end (null when not played out).
// With `realTime`, for a page advancing the game by its own frame times (no `dt`): the steps vary, so the
// next frame cannot be foreseen; each tap goes where the button is in the sample read, when the bottle
// will be in the middle of its window a tap's lag later. A tap can still come late and let a bottle pass,
// so the level may also be busted or failed: play stops at the outcome, whichever it is, and `end` is its
// event record.
export async function playLevel16(game, during = async () => false, cells = 50, { realTime = false } = {}) {
  const first = await waitRecord(game, 'the first scene', (r) => r.type === 'scene' && (r.name === 'PrivacyPolicy' || r.name === 'Game'), 0, 180000);
  if (first.name === 'PrivacyPolicy') await tapElement(game, 'acceptButton');
  const playing = await waitRecord(game, 'level 16 in play', (r) => r.type === 'state' && r.value === 'GAME', 0, 300000);
  let cell = 0;
  let seen = game.records.indexOf(playing);
  let previous = null;
  const ahead = (now, before) => (realTime || before === undefined || before === null ? now : 2 * now - before);
  while (cell < cells) {
    await until(`cell ${cell} in front of the captain`, () => game.records.length > seen, 120000);
    const fresh = game.records.slice(seen);
    seen = game.records.length;
    const ended = fresh.find((r) => r.type === 'event' && (r.name === 'onBusted' || r.name === 'onFailed'));
    if (ended && realTime) return { playing, finished: null, end: ended };
    assert.equal(ended, undefined, `level 16 ended early at cell ${cell}`);
    for (const sample of fresh.filter((r) => r.type === 'sample' && r.container)) {
      const moved = -sample.container[2];
      const movedBefore = previous ? -previous.container[2] : null;
      const speed = previous ? (moved - movedBefore) / Math.max(sample.t - previous.t, 1e-3) : 0;
      const reach = realTime ? moved + speed * REAL_TIME_TAP_LAG_SECONDS - 0.26 : ahead(moved, movedBefore);
      if (movedBefore !== null && moved > movedBefore && reach >= 3.5 + 0.6 * cell + 0.02) {
        const kind = cell < 49 ? 'water' : 'wine';
        await tapRect(game.page, sample[kind].rect.map((v, i) => ahead(v, previous[kind]?.rect[i])));
        cell += 1;
      }
      previous = sample;
    }
    if (await during(cell)) {
      seen = game.records.length;
      previous = null;
    }
  }
  if (realTime) {
    const end = await waitRecord(game, "level 16's outcome", (r) => r.type === 'event' && OUTCOME_EVENTS.includes(r.name), 0, 120000);
    return { playing, finished: end.name === 'onFinished' ? end : null, end };
  }
  const finished = cells < 50 ? null : await waitRecord(game, 'level 16 finished', (r) => r.type === 'event' && r.name === 'onFinished', 0, 120000);
  assert.equal(findRecord(game, (r) => r.type === 'event' && (r.name === 'onBusted' || r.name === 'onFailed')), undefined);
  return { playing, finished };
}

// Input latency: from each touch to the end of the frame whose work took it to an action button (the
// game notes those frames), over the taps of a level; a figure, not a test of speed. Counted twice: from
// the touch's own timestamp, as a phone's screen stamps it, and from the page's receipt of it (its first
// listener, before the game's own), as headless Chromium's touch injection hands touches over a couple of
// animation frames after their timestamp whatever the page does (BM_WebTouchInjection shows it on an
// empty page).
export async function startTouchClock(page) {
  await page.evaluate(() => {
    window.__blTouches = [];
    window.addEventListener('touchstart', (event) => window.__blTouches.push([event.timeStamp, performance.now()]), { capture: true, passive: true });
  });
}

// Quantiles of a list of milliseconds, and the same in frames of `fps`.
function figures(name, ms, fps) {
  const sorted = [...ms].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * (sorted.length - 1) + 0.5))];
  return `${name}_median_ms=${at(0.5).toFixed(1)}  ${name}_p95_ms=${at(0.95).toFixed(1)}  ` +
    `${name}_median_frames_60hz=${(at(0.5) * 60 / 1000).toFixed(2)}  ${name}_p95_frames_60hz=${(at(0.95) * 60 / 1000).toFixed(2)}  ` +
    `${name}_median_page_frames=${(at(0.5) * fps / 1000).toFixed(2)}  ${name}_p95_page_frames=${(at(0.95) * fps / 1000).toFixed(2)}`;
}

// Also in the page's own frames (`fps`, its game frames a second in play): under software GL they are
// far longer than a 60 Hz display's. Each press belongs to the last touch the page received before its
// frame started; that touch must have come after the frame before it had ended, or a frame that could
// have taken it let it wait.
export async function reportInputLatency(page, fps, name = 'BM_WebInputLatency') {
  const { touches, frames } = await page.evaluate(() => ({
    touches: window.__blTouches,
    frames: JSON.parse(Module.ccall('bl_page_press_frames', 'string', [], [])),
  }));
  const presses = [];
  for (const [previousEnd, start, end] of frames) {
    const touch = touches.filter(([, received]) => received <= start).at(-1);
    if (touch) presses.push({ stamped: touch[0], received: touch[1], previousEnd, start, end });
  }
  assert.ok(presses.length > 0, 'no press was noted reaching an action button');
  const late = presses.filter((p) => p.received < p.previousEnd);
  console.log(`${name}  ${figures('from_touch', presses.map((p) => p.end - p.stamped), fps)}  ` +
    `${figures('from_receipt', presses.map((p) => p.end - p.received), fps)}  page_fps=${fps.toFixed(1)}  presses=${presses.length}`);
  // Where it goes: the touch's timestamp to the page's receipt, the receipt after the end of the frame
  // before, from the receipt to the start of the frame that took it, and that frame's work.
  console.log(`${name}Parts  ${figures('injection', presses.map((p) => p.received - p.stamped), fps)}  ` +
    `${figures('after_frame', presses.map((p) => p.received - p.previousEnd), fps)}  ` +
    `${figures('to_frame', presses.map((p) => p.start - p.received), fps)}  ` +
    `${figures('frame_work', presses.map((p) => p.end - p.start), fps)}  waited_a_frame=${late.length}`);
  assert.deepEqual(late.map((p) => p.previousEnd - p.received), [],
    'presses the page had received before a frame that did not take them (ms before that frame ended)');
}

// How long headless Chromium takes to hand a tap made as the tests make them to a page that does nothing
// else: an empty canvas cleared at every animation frame, with a touch listener that takes the touch as
// SDL's does. From the touch's timestamp to that listener, in ms, 60 Hz frames and that page's frames.
export async function reportTouchInjection(browser, viewport, taps = 12) {
  const page = await browser.newPage();
  try {
    await page.setViewport(viewport);
    await page.setContent(`<canvas id="c" style="position:fixed;inset:0;width:100vw;height:100vh;touch-action:none"></canvas><script>
      const canvas = document.getElementById('c');
      const gl = canvas.getContext('webgl2');
      window.drawn = [];
      window.touches = [];
      const frame = () => { drawn.push(performance.now()); gl.clearColor(drawn.length % 2, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(frame); };
      requestAnimationFrame(frame);
      canvas.addEventListener('touchstart', (event) => { event.preventDefault(); touches.push([event.timeStamp, performance.now()]); }, { passive: false });
    </script>`);
    await new Promise((r) => setTimeout(r, 500));
    for (let i = 0; i < taps; i++) {
      await page.touchscreen.tap(100 + 10 * i, 100);
      // Apart by a little more than a tap takes, at varied moments of the page's frames.
      await new Promise((r) => setTimeout(r, 90 + 7 * (i % 5)));
    }
    const { drawn, touches } = await page.evaluate(() => ({ drawn: window.drawn, touches: window.touches }));
    assert.equal(touches.length, taps, 'the empty page did not receive every tap');
    const fps = (drawn.length - 1) / ((drawn.at(-1) - drawn[0]) / 1000);
    console.log(`BM_WebTouchInjection  ${figures('injection', touches.map(([stamped, received]) => received - stamped), fps)}  page_fps=${fps.toFixed(1)}  taps=${taps}`);
  } finally {
    await page.close();
  }
}
