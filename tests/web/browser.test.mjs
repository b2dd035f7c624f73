// The browser build played in headless Chromium, as a phone and a tablet would: touch, a landscape
// viewport, a high device pixel ratio, a fresh profile each time. The page's trace (?trace=1) tells the
// test what the game did and where its buttons are; taps go where the samples place them.
//
//   BL_WEB_SITE   the built site (default build/web/site)
//   BL_CHROMIUM   the browser (default: chromium on PATH)
//   BL_WEB_SHOTS  a folder to keep the screenshots in, to look at (default: none kept)
//   BL_WEB_PROFILE  a file to write the CPU profile of the slowed phone's level 16 to (.cpuprofile, for
//                 Chromium's DevTools; default: none made)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

import { startServer } from '../../web/serve.mjs';
import { decodePng, describePicture } from './png.mjs';
import { firstFrame, offlineFiles, siteFiles, sitePath, sum } from './loading.mjs';

const here = new URL('.', import.meta.url).pathname;
const site = resolve(process.env.BL_WEB_SITE || join(here, '../../build/web/site'));
const chromium = process.env.BL_CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();

const PHONE = { width: 915, height: 412, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true, isLandscape: true };
const TABLET = { width: 1024, height: 768, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true };

let server;
let base;
const profiles = [];

before(async () => {
  server = await startServer(site, 0);
  base = `http://127.0.0.1:${server.address().port}/`;
});

after(() => {
  server?.close();
  for (const dir of profiles) rmSync(dir, { recursive: true, force: true });
});

function newProfile() {
  const dir = mkdtempSync(join(tmpdir(), 'bottleline-browser-'));
  profiles.push(dir);
  return dir;
}

async function launch(profile, extraArgs = []) {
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
async function openGame(browser, viewport, query = '', prepare = null) {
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
function isServicesProbe(url) {
  try {
    return new URL(url).pathname === '/v1/health';
  } catch {
    return false;
  }
}

const started = Date.now();
async function until(what, predicate, timeoutMs = 60000) {
  const start = Date.now();
  if (process.env.BL_WEB_TEST_VERBOSE && !what.startsWith('cell')) console.log(`  ${((start - started) / 1000).toFixed(1)} s: waiting for ${what}`);
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

const findRecord = (game, test, from = 0) => game.records.slice(from).find(test);
const waitRecord = (game, what, test, from = 0, timeoutMs) => until(what, () => findRecord(game, test, from), timeoutMs);

// Where a named element of the screens is (screen pixels, origin bottom-left), from the game itself.
async function element(page, name) {
  return page.evaluate((n) => {
    if (typeof Module === 'undefined' || !Module.calledRun) return null;
    return JSON.parse(Module.ccall('bl_page_element', 'string', ['string'], [n]));
  }, name);
}

// A finger's tap at the centre of a rectangle given in the game's screen pixels (origin bottom-left):
// the canvas shows the game's screen over the whole page.
async function tapRect(page, rect) {
  const { w, h, screen } = await page.evaluate(() => ({
    w: window.innerWidth, h: window.innerHeight,
    screen: JSON.parse(Module.ccall('bl_page_screen', 'string', [], [])),
  }));
  const cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
  await page.touchscreen.tap((cx / screen[0]) * w, (1 - cy / screen[1]) * h);
}

async function tapElement(game, name) {
  const place = await until(`${name} on the screen`, async () => {
    const p = await element(game.page, name);
    return p && p.active ? p : null;
  });
  await tapRect(game.page, place.rect);
}

async function screenshotHasRealPixels(page, what) {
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

function siteTransferBytes() {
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

test('a phone plays the whole way: privacy, menu, sound switch, level 16 by touch, paused when hidden and when upright, saves', { timeout: 600000 }, async () => {
  const profile = newProfile();
  let browser = await launch(profile);
  try {
    // First visit: the privacy scene.
    let game = await openGame(browser, PHONE, '?trace=1');
    await waitRecord(game, 'the privacy scene', (r) => r.type === 'scene' && r.name === 'PrivacyPolicy');
    const firstFrameMs = await game.page.evaluate(() => window.Bottleline.firstFrame);
    console.log(`BM_WebFirstFrame  first_frame_ms=${firstFrameMs.toFixed(0)}  transfer_mb=${(siteTransferBytes() / 1e6).toFixed(2)}`);
    await screenshotHasRealPixels(game.page, 'the privacy scene');

    // Accept leads to the menu.
    let mark = game.records.length;
    await tapElement(game, 'acceptButton');
    await waitRecord(game, 'the acceptance stored', (r) => r.type === 'prefs' && r.key === 'USER_PRIVACY_POLICY_ACCEPTED' && r.value === true, mark);
    await waitRecord(game, 'the game scene', (r) => r.type === 'scene' && r.name === 'Game', mark);
    await waitRecord(game, 'the menu', (r) => r.type === 'state' && r.value === 'MENU', mark);

    // The sound switch, tapped off, survives a reload.
    mark = game.records.length;
    await tapElement(game, 'toggleAudioImage');
    await waitRecord(game, 'sound off stored', (r) => r.type === 'prefs' && r.key === 'Audio' && r.value === false, mark);
    // A player's reload comes a moment later at the soonest.
    await new Promise((r) => setTimeout(r, 500));
    const errorsBefore = game.errors;
    await game.page.close();
    game = await openGame(browser, PHONE, '?trace=1');
    game.errors.unshift(...errorsBefore);
    await waitRecord(game, 'the game scene after the reload', (r) => r.type === 'scene' && r.name === 'Game');
    assert.equal(findRecord(game, (r) => r.type === 'scene' && r.name === 'PrivacyPolicy'), undefined,
      'the privacy scene came back after it was accepted');
    await waitRecord(game, 'the sound effects silent after the reload', (r) => r.type === 'mixer' && r.param === 'SFXVolume' && r.value <= -80);

    // Level 16 (49 waters, then one wine, in cells 0 to 49) played by taps where the samples place the
    // buttons, each bottle taken while it stands in front of the captain, as the perfect bot does. A bottle
    // of cell i is on the captain's rays while the row has moved 3.5 + 0.6 i to 4.06 + 0.6 i units; under
    // software GL frames can be far apart, so the page advances the game by a fixed 1/30 s a frame (as
    // `sim --dt` does) and each tap is aimed at the frame after the sample it reads, where the row and
    // the button will be then.
    await game.page.close();
    game = await openGame(browser, PHONE, '?trace=1&sample=0.001&level=16&dt=0.0333333');
    game.errors.unshift(...errorsBefore);
    const playing = await waitRecord(game, 'level 16 in play', (r) => r.type === 'state' && r.value === 'GAME', 0, 180000);
    await startTouchClock(game.page);
    const playingSince = Date.now();
    // Start-up, for the page's stalls: from its first frame to the level in play.
    const playingAtPageMs = await game.page.evaluate(() => performance.now());
    let cell = 0;
    let seen = 0;
    let previous = null;
    let paused = false;
    let turned = false;
    let pausedMs = 0;
    let screenshotTaken = false;
    const ahead = (now, before, f) => (before ? now + (now - before) * f : now);
    // `leave` takes the player away (the level pauses); `back` brings them back, where the pause overlay
    // waits until its continue button is tapped.
    const pauseAndResume = async (how, leave, back) => {
      const start = Date.now();
      const mark = game.records.length;
      await leave();
      await waitRecord(game, `the pause on ${how}`, (r) => r.type === 'state' && r.value === 'PAUSE', mark, 20000);
      await back();
      await new Promise((r) => setTimeout(r, 1000));
      assert.equal(findRecord(game, (r) => r.type === 'state' && r.value === 'GAME', mark), undefined,
        `the level went on by itself after ${how}`);
      await tapElement(game, 'pauseContinueButton');
      await waitRecord(game, `play again after ${how}`, (r) => r.type === 'state' && r.value === 'GAME', mark, 20000);
      seen = game.records.length;
      previous = null;
      pausedMs += Date.now() - start;
    };
    const taps = [];
    while (cell < 50) {
      await until(`cell ${cell} in front of the captain`, () => game.records.length > seen, 60000);
      const fresh = game.records.slice(seen);
      seen = game.records.length;
      const ended = fresh.find((r) => r.type === 'event' && (r.name === 'onBusted' || r.name === 'onFailed'));
      assert.equal(ended, undefined, `level 16 ended early at cell ${cell}: ${JSON.stringify(taps)}\n` +
        game.records.filter((r) => r.type === 'event' || r.type === 'state').map((r) => JSON.stringify(r)).join('\n'));
      for (const sample of fresh.filter((r) => r.type === 'sample' && r.container)) {
        const moved = -sample.container[2];
        const movedBefore = previous ? -previous.container[2] : null;
        const next = ahead(moved, movedBefore, 1);
        if (cell < 50 && next >= 3.5 + 0.6 * cell + 0.02 && movedBefore !== null && moved > movedBefore) {
          const kind = cell < 49 ? 'water' : 'wine';
          const now = sample[kind].rect, before = previous[kind]?.rect;
          const aim = now.map((v, i) => ahead(v, before?.[i], 1));
          taps.push({ cell, t: sample.t, frame: sample.frame, moved, next, aim });
          await tapRect(game.page, aim);
          cell += 1;
        }
        previous = sample;
      }
      if (cell >= 10 && !screenshotTaken) {
        screenshotTaken = true;
        await screenshotHasRealPixels(game.page, 'level 16 in play');
      }
      if (cell >= 20 && !paused) {
        // The page hidden mid-level pauses it; shown again, the pause overlay waits.
        paused = true;
        let other;
        await pauseAndResume('hiding', async () => {
          other = await browser.newPage();
          await other.bringToFront();
        }, async () => {
          await game.page.bringToFront();
          await other.close();
        });
      }
      if (cell >= 30 && !turned) {
        // Held upright, the page covers the game with "turn your device" and the level pauses; turned
        // back, the pause overlay waits.
        turned = true;
        await pauseAndResume('holding it upright', async () => {
          await game.page.setViewport({ ...PHONE, width: PHONE.height, height: PHONE.width, isLandscape: false });
        }, async () => {
          assert.equal(await game.page.evaluate(() => getComputedStyle(document.getElementById('turn')).display), 'flex',
            'no "turn your device" screen over a page held upright');
          await game.page.setViewport(PHONE);
        });
      }
    }
    const finished = await waitRecord(game, 'level 16 finished', (r) => r.type === 'event' && r.name === 'onFinished', 0, 60000);
    const playedMs = Date.now() - playingSince;
    await waitRecord(game, 'its result stored', (r) => r.type === 'prefs' && r.key === 'Level_16' && r.value === 100);
    assert.equal(findRecord(game, (r) => r.type === 'event' && (r.name === 'onBusted' || r.name === 'onFailed')), undefined);

    const work = await game.page.evaluate((a, b) => JSON.parse(Module.ccall('bl_page_frame_work', 'string', ['number', 'number'], [a, b])), playing.frame, finished.frame);
    // Frames per second of the page's own clock (the game's clock is the fixed step).
    const fps = (finished.frame - playing.frame) / ((playedMs - pausedMs) / 1000);
    const longTasks = await game.page.evaluate(() => window.__longTasks.filter((t) => t.start > window.Bottleline.firstFrame));
    const longest = (tasks) => tasks.reduce((m, t) => Math.max(m, t.duration), 0);
    const startup = longest(longTasks.filter((t) => t.start < playingAtPageMs));
    const inPlay = longest(longTasks.filter((t) => t.start >= playingAtPageMs));
    await reportInputLatency(game.page);
    console.log(`BM_WebLevel16  fps=${fps.toFixed(1)}  cpu_ms_median=${work.median_ms.toFixed(3)}  cpu_ms_p99=${work.p99_ms.toFixed(3)}  frames=${work.frames}  longest_startup_task_ms=${startup.toFixed(0)}  longest_task_in_play_ms=${inPlay.toFixed(0)}`);

    // The tab closed a second later: the result is kept.
    await new Promise((r) => setTimeout(r, 1000));
    const allErrors = [...game.errors];
    await browser.close();
    browser = await launch(profile);
    game = await openGame(browser, PHONE, '?trace=1');
    await waitRecord(game, "the logbook's best for level 16 after a restart",
      (r) => r.type === 'text' && r.object === 'bookPagePercentTexts[15]' && r.value === '100');
    allErrors.push(...game.errors);
    assert.deepEqual(allErrors, [], 'the page reported errors');
  } finally {
    await browser.close();
  }
});

test('a tablet at 4:3: no trace unless asked for, the privacy scene drawn, accept leads to the menu', { timeout: 180000 }, async () => {
  const browser = await launch(newProfile());
  try {
    const game = await openGame(browser, TABLET);
    const accept = await until('the privacy scene', async () => {
      const place = await element(game.page, 'acceptButton');
      return place && place.active ? place : null;
    });
    await screenshotHasRealPixels(game.page, 'the privacy scene at 4:3');
    await tapRect(game.page, accept.rect);
    await until('the menu', async () => (await element(game.page, 'continueButton'))?.active);
    await new Promise((r) => setTimeout(r, 1500));
    await screenshotHasRealPixels(game.page, 'the menu at 4:3');
    assert.equal(game.records.length, 0, 'trace records were printed without ?trace=1');

    // A second visit with no network plays from the service worker's copy of the site.
    await until('the offline copy', () => game.page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return Boolean(registration && registration.active);
    }));
    await game.page.setOfflineMode(true);
    const errorsOnline = [...game.errors];
    await game.page.reload({ waitUntil: 'domcontentloaded' });
    await until('the menu with no network', async () => (await element(game.page, 'continueButton'))?.active);
    await game.page.setOfflineMode(false);
    assert.deepEqual(errorsOnline, [], 'the page reported errors');
    assert.deepEqual(game.errors.slice(errorsOnline.length), [], 'the page reported errors when offline');
  } finally {
    await browser.close();
  }
});

// What a first visit costs: the site's bytes (gzip -9 and brotli), what the first frame waits for, what a
// visit fetches up to the menu (the service worker's offline copy included), and how soon the loading
// screen and the first frame come, unthrottled and with the CPU slowed 4 times as a phone's would be.
// Times are figures to read, not assertions; the first visit's download is bytes on disk, held to where
// it stands (1.69 MB, from 3.73) so that it cannot grow unnoticed. The goal is 1.5 MB: the wasm (0.68 MB)
// and the sprites (0.38 MB of PNG) are most of what is left.
const FIRST_VISIT_BUDGET_BYTES = 1.75e6;

async function firstVisitFigures() {
  const files = siteFiles(site);
  const mb = (bytes) => (bytes / 1e6).toFixed(3);
  const all = [...files.keys()];
  console.log(`BM_WebSite  files=${all.length}  gzip_mb=${mb(sum(files, all, 'gzip'))}  brotli_mb=${mb(sum(files, all, 'brotli'))}  raw_mb=${mb(sum(files, all, 'raw'))}`);
  for (const [path, f] of [...files].sort((a, b) => b[1].gzip - a[1].gzip).slice(0, 8)) {
    console.log(`BM_WebSiteFile  ${path}  gzip_kb=${(f.gzip / 1e3).toFixed(1)}  brotli_kb=${(f.brotli / 1e3).toFixed(1)}`);
  }
  const figures = {};
  for (const rate of [1, 4]) {
    const browser = await launch(newProfile());
    try {
      const shown = await firstFrame(browser, base, PHONE, rate);
      const waited = shown.fetchedBefore;
      let visited = waited;
      if (rate === 1) {
        // On to the menu, then everything the page and its service worker fetched.
        const accept = await until('the privacy scene', async () => {
          const place = await element(shown.page, 'acceptButton');
          return place && place.active ? place : null;
        });
        await tapRect(shown.page, accept.rect);
        await until('the menu', async () => (await element(shown.page, 'continueButton'))?.active);
        await new Promise((r) => setTimeout(r, 1000));
        const fetched = await shown.page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
        visited = [...waited, ...fetched.map((u) => sitePath(base, u)).filter(Boolean), ...offlineFiles(site)];
        figures.firstVisit = sum(files, visited, 'gzip');
      }
      const steps = Object.entries(shown.marks).map(([step, ms]) => `${step.replace(/-/g, '_')}_ms=${ms.toFixed(0)}`).join('  ');
      console.log(`BM_WebFirstFrame  cpu_slowdown=${rate}  loading_painted_ms=${shown.loadingPaintMs?.toFixed(0)}  ${steps}  first_frame_ms=${shown.firstFrameMs.toFixed(0)}  waits_for_gzip_mb=${mb(sum(files, waited, 'gzip'))}  waits_for=${[...new Set(waited)].join(',')}`);
    } finally {
      await browser.close();
    }
  }
  console.log(`BM_WebFirstVisit  gzip_mb=${mb(figures.firstVisit)}`);
  return figures;
}

test('a first visit: what it downloads and how soon it draws', { timeout: 300000 }, async () => {
  const figures = await firstVisitFigures();
  assert.ok(figures.firstVisit <= FIRST_VISIT_BUDGET_BYTES,
    `a first visit downloads ${(figures.firstVisit / 1e6).toFixed(3)} MB (gzip -9), more than its budget of ${FIRST_VISIT_BUDGET_BYTES / 1e6} MB`);
});

// ---- The layout follows the canvas: browser bars, full screen, a resize mid-level, the safe area; input latency ----

// An Android phone's browser with its bars showing; its first tap asks for full screen, which takes them away.
const PHONE_BARS = { ...PHONE, height: 340 };

// Full screen as a phone's browser gives it: asked for at a tap (page.js), granted a moment later as the
// viewport losing its bars; `fullScreen` is what the viewport becomes.
async function grantFullScreenAs(page, fullScreen) {
  await page.exposeFunction('__blGrantFullScreen', () => page.setViewport(fullScreen));
  await page.evaluateOnNewDocument(() => {
    window.__blFullScreenAsked = 0;
    Element.prototype.requestFullscreen = function () {
      window.__blFullScreenAsked += 1;
      return window.__blGrantFullScreen();
    };
  });
}

// The canvas (device pixels, and CSS pixels of the page) and the game's screen, which must fill it: the
// same shape to within a pixel of rounding, laid out for it.
async function canvasAndScreen(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return {
      canvas: [canvas.width, canvas.height],
      page: [window.innerWidth, window.innerHeight],
      screen: JSON.parse(Module.ccall('bl_page_screen', 'string', [], [])),
    };
  });
}

function fillsTheCanvas({ canvas, screen }) {
  return Math.abs(screen[1] - (screen[0] * canvas[1]) / canvas[0]) <= 1;
}

async function untilLaidOutFor(page, what, cssSize) {
  return until(`the screens laid out for ${what}`, async () => {
    const state = await canvasAndScreen(page);
    const ratio = PHONE.deviceScaleFactor;
    const sized = state.page[0] === cssSize[0] && state.page[1] === cssSize[1] &&
      state.canvas[0] === Math.floor(cssSize[0] * ratio) && state.canvas[1] === Math.floor(cssSize[1] * ratio);
    return sized && fillsTheCanvas(state) ? state : null;
  }, 20000);
}

// Rows (top, bottom) and columns (left, right) at the screenshot's edges that are black all along: the
// bars of a picture that does not fill the canvas.
async function barsInScreenshot(page, what) {
  const png = Buffer.from(await page.screenshot({ type: 'png' }));
  if (process.env.BL_WEB_SHOTS) {
    mkdirSync(process.env.BL_WEB_SHOTS, { recursive: true });
    writeFileSync(join(process.env.BL_WEB_SHOTS, what.replace(/[^a-z0-9]+/gi, '-') + '.png'), png);
  }
  const { width, height, channels, pixels } = decodePng(png);
  const black = (x, y) => {
    const i = (y * width + x) * channels;
    return pixels[i] + pixels[i + 1] + pixels[i + 2] <= 12;
  };
  const blackRow = (y) => { for (let x = 0; x < width; ++x) if (!black(x, y)) return false; return true; };
  const blackColumn = (x) => { for (let y = 0; y < height; ++y) if (!black(x, y)) return false; return true; };
  const count = (n, test) => { let k = 0; while (k < n && test(k)) ++k; return k; };
  return {
    top: count(height, (k) => blackRow(k)), bottom: count(height, (k) => blackRow(height - 1 - k)),
    left: count(width, (k) => blackColumn(k)), right: count(width, (k) => blackColumn(width - 1 - k)),
  };
}

async function expectNoBars(page, what) {
  const bars = await barsInScreenshot(page, what);
  assert.ok(Math.max(bars.top, bars.bottom, bars.left, bars.right) <= 1, `${what}: black bars ${JSON.stringify(bars)}`);
}

// A button of the level, fully on the screen and sized for its height as the controller sizes it.
async function expectActionButtonFits(page, name, screen, inset = [0, 0]) {
  const place = await element(page, name);
  assert.ok(place && place.active, `${name} is not showing`);
  const [x0, y0, x1, y1] = place.rect;
  const side = (300 * screen[1]) / 1080;
  assert.ok(Math.abs(x1 - x0 - side) < 1 && Math.abs(y1 - y0 - side) < 1, `${name} is ${x1 - x0} wide on a screen ${screen[1]} high`);
  assert.ok(x0 >= inset[0] - 0.5 && y0 >= -0.5 && x1 <= screen[0] - inset[1] + 0.5 && y1 <= screen[1] + 0.5,
    `${name} at ${JSON.stringify(place.rect)} leaves the screen ${JSON.stringify(screen)} (insets ${inset})`);
  return place;
}

// Taps the wine button where it is and waits for the press to reach the drink (a hit or a miss); the
// button moves, so a tap that a slow frame lets it slip from is tried again, twice at most.
async function tapWineReaches(game, what) {
  const mark = game.records.length;
  for (let attempt = 0; attempt < 3; ++attempt) {
    const place = await element(game.page, 'wineActionButton');
    await tapRect(game.page, place.rect);
    try {
      await waitRecord(game, `the wine button's press ${what}`, (r) => r.type === 'event' && (r.name === 'onDrink' || r.name === 'onMiss'), mark, 8000);
      return;
    } catch (error) {
      if (attempt === 2) throw error;
    }
  }
}

// Input latency: from each touch's own timestamp to the end of the frame whose work took it to an action
// button (the game notes those frames), over the taps of a level. A figure, not a test of speed.
async function startTouchClock(page) {
  await page.evaluate(() => {
    window.__blTouches = [];
    window.addEventListener('touchstart', (event) => window.__blTouches.push(event.timeStamp), { capture: true, passive: true });
  });
}

async function reportInputLatency(page) {
  const { touches, frames } = await page.evaluate(() => ({
    touches: window.__blTouches,
    frames: JSON.parse(Module.ccall('bl_page_press_frames', 'string', [], [])),
  }));
  // A press takes a frame or two and the taps are further apart: each press belongs to the last touch before it.
  const latencies = frames.map((end) => end - Math.max(...touches.filter((t) => t <= end)))
    .filter((ms) => Number.isFinite(ms)).sort((a, b) => a - b);
  assert.ok(latencies.length > 0, 'no press was noted reaching an action button');
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * (latencies.length - 1) + 0.5))];
  const frame = 1000 / 60;
  console.log(`BM_WebInputLatency  median_ms=${at(0.5).toFixed(1)}  p95_ms=${at(0.95).toFixed(1)}  median_frames_60hz=${(at(0.5) / frame).toFixed(2)}  p95_frames_60hz=${(at(0.95) / frame).toFixed(2)}  presses=${latencies.length}`);
}

async function phoneFollowsItsCanvas(browser) {
  // First visit with the bars showing: the privacy scene fills the canvas.
  let game = await openGame(browser, PHONE_BARS, '?trace=1', (page) => grantFullScreenAs(page, PHONE));
  await waitRecord(game, 'the privacy scene', (r) => r.type === 'scene' && r.name === 'PrivacyPolicy');
  await untilLaidOutFor(game.page, 'the phone with its bars', [915, 340]);
  await tapElement(game, 'acceptButton');
  // The accept tap asked for full screen, which changed the canvas under it: it still accepted.
  await waitRecord(game, 'the acceptance stored', (r) => r.type === 'prefs' && r.key === 'USER_PRIVACY_POLICY_ACCEPTED' && r.value === true);
  assert.ok(await game.page.evaluate(() => window.__blFullScreenAsked) >= 1, 'the first tap did not ask for full screen');
  await waitRecord(game, 'the menu', (r) => r.type === 'state' && r.value === 'MENU');
  await untilLaidOutFor(game.page, 'full screen', [915, 412]);
  await new Promise((r) => setTimeout(r, 1500));
  await expectNoBars(game.page, 'the menu after full screen');
  const errors = [...game.errors];
  await game.page.close();

  // A level in play, full screen; the bars come back mid-level (the player swiped them in). Level 16's
  // buttons drift slowly, and the game steps 1/10 s a frame however slowly software GL draws, so that the
  // taps find them where they read them.
  game = await openGame(browser, PHONE, '?trace=1&level=16&dt=0.1');
  await waitRecord(game, 'level 16 in play', (r) => r.type === 'state' && r.value === 'GAME', 0, 180000);
  let state = await untilLaidOutFor(game.page, 'full screen', [915, 412]);
  await expectActionButtonFits(game.page, 'wineActionButton', state.screen);
  const mark = game.records.length;
  await game.page.setViewport(PHONE_BARS);
  state = await untilLaidOutFor(game.page, 'the bars back mid-level', [915, 340]);
  await expectNoBars(game.page, 'level 16 after the bars came back');
  const before = await expectActionButtonFits(game.page, 'wineActionButton', state.screen);
  await until('the wine button moving on after the resize', async () => {
    const now = await element(game.page, 'wineActionButton');
    return now && Math.abs(now.rect[1] - before.rect[1]) > 2;
  }, 30000);
  await expectActionButtonFits(game.page, 'wineActionButton', state.screen);
  await tapWineReaches(game, 'after the resize');
  assert.equal(findRecord(game, (r) => r.type === 'state' && r.value !== 'GAME', mark), undefined, 'the level did not go on through the resize');

  // Insets from the page's CSS (a notch on the left, a rounded corner on the right): the screens stand
  // clear of them; the pause button keeps to the right one, the moving buttons to both.
  const pauseBefore = await element(game.page, 'pauseButton');
  await game.page.addStyleTag({ content: ':root { --safe-left: 40px !important; --safe-right: 24px !important; }' });
  const perCss = state.screen[0] / 915;
  const inset = [40 * perCss, 24 * perCss];
  const pauseAfter = await until('the pause button clear of the right inset', async () => {
    const p = await element(game.page, 'pauseButton');
    return p && Math.abs(pauseBefore.rect[2] - p.rect[2] - inset[1]) < 1.5 ? p : null;
  }, 20000);
  assert.ok(pauseAfter.rect[2] <= state.screen[0] - inset[1] + 0.5);
  await new Promise((r) => setTimeout(r, 300));
  for (const name of ['wineActionButton', 'waterActionButton']) {
    await expectActionButtonFits(game.page, name, [state.screen[0], state.screen[1]], inset);
  }
  await tapWineReaches(game, 'with the safe area');

  assert.equal(findRecord(game, (r) => r.type === 'state' && r.value !== 'GAME', mark), undefined, 'the level did not go on');
  errors.push(...game.errors);
  assert.deepEqual(errors, [], 'the page reported errors');
}

test('a phone: the screens follow the canvas (bars, full screen at the first tap, a resize mid-level, the safe area) and taps land; input latency', { timeout: 400000 }, async () => {
  const browser = await launch(newProfile());
  try {
    await phoneFollowsItsCanvas(browser);
  } finally {
    await browser.close();
  }
});

// Level 16 opened on a fresh profile (the privacy policy accepted on the way) and played by taps as the
// perfect bot would, as in the phone's test above, up to `cells` taps (all 50 finish it); `during(cell)`
// runs between batches of samples (a return of true means it took time away from play, so the next tap
// waits for fresh samples). Returns the records of play's start and end (null when not played out).
async function playLevel16(game, during = async () => false, cells = 50) {
  const first = await waitRecord(game, 'the first scene', (r) => r.type === 'scene' && (r.name === 'PrivacyPolicy' || r.name === 'Game'), 0, 180000);
  if (first.name === 'PrivacyPolicy') await tapElement(game, 'acceptButton');
  const playing = await waitRecord(game, 'level 16 in play', (r) => r.type === 'state' && r.value === 'GAME', 0, 300000);
  let cell = 0;
  let seen = game.records.indexOf(playing);
  let previous = null;
  const ahead = (now, before) => (before === undefined || before === null ? now : 2 * now - before);
  while (cell < cells) {
    await until(`cell ${cell} in front of the captain`, () => game.records.length > seen, 120000);
    const fresh = game.records.slice(seen);
    seen = game.records.length;
    const ended = fresh.find((r) => r.type === 'event' && (r.name === 'onBusted' || r.name === 'onFailed'));
    assert.equal(ended, undefined, `level 16 ended early at cell ${cell}`);
    for (const sample of fresh.filter((r) => r.type === 'sample' && r.container)) {
      const moved = -sample.container[2];
      const movedBefore = previous ? -previous.container[2] : null;
      if (movedBefore !== null && moved > movedBefore && ahead(moved, movedBefore) >= 3.5 + 0.6 * cell + 0.02) {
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
  const finished = cells < 50 ? null : await waitRecord(game, 'level 16 finished', (r) => r.type === 'event' && r.name === 'onFinished', 0, 120000);
  assert.equal(findRecord(game, (r) => r.type === 'event' && (r.name === 'onBusted' || r.name === 'onFailed')), undefined);
  return { playing, finished };
}

// The figures of a level played: the game's work per frame, the page's longest task from its first frame
// on, and its memory once the level is over (the WebAssembly heap and the script heap).
async function levelFigures(game, { playing, finished }) {
  const work = await game.page.evaluate((a, b) => JSON.parse(Module.ccall('bl_page_frame_work', 'string', ['number', 'number'], [a, b])), playing.frame, finished.frame);
  const longest = await game.page.evaluate(() => window.__longTasks
    .filter((t) => t.start + t.duration > window.Bottleline.firstFrame)
    .reduce((m, t) => Math.max(m, t.duration), 0));
  const session = await game.page.createCDPSession();
  await session.send('HeapProfiler.collectGarbage');
  const heap = await session.send('Runtime.getHeapUsage');
  await session.detach();
  const wasmBytes = await game.page.evaluate(() => HEAP8.buffer.byteLength);
  return { work, longest, wasmMb: wasmBytes / 1048576, jsMb: heap.usedSize / 1048576 };
}

test('a phone with its CPU slowed 4 times plays level 16: the frame figures, the longest task, the memory', { timeout: 900000 }, async () => {
  const browser = await launch(newProfile());
  try {
    const game = await openGame(browser, PHONE, '?trace=1&sample=0.001&level=16&dt=0.05', async (p) => {
      const cdp = await p.createCDPSession();
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      // The browser's answer is its own; what matters is that the page asks, and when.
      await p.evaluateOnNewDocument(() => {
        window.__keepAsked = 0;
        navigator.storage.persisted = () => Promise.resolve(false);
        navigator.storage.persist = () => { window.__keepAsked += 1; return Promise.resolve(true); };
      });
    });
    const profiler = process.env.BL_WEB_PROFILE ? await game.page.createCDPSession() : null;
    if (profiler) {
      await profiler.send('Profiler.enable');
      await profiler.send('Profiler.setSamplingInterval', { interval: 200 });
      await profiler.send('Profiler.start');
    }
    const played = await playLevel16(game, async (cell) => {
      if (cell === 1) assert.equal(await game.page.evaluate(() => window.__keepAsked), 0, 'persistent storage asked for before any result');
      return false;
    });
    if (profiler) writeFileSync(process.env.BL_WEB_PROFILE, JSON.stringify((await profiler.send('Profiler.stop')).profile));
    const figures = await levelFigures(game, played);
    console.log(`BM_WebFrameWork4x  median_ms=${figures.work.median_ms.toFixed(3)}  p99_ms=${figures.work.p99_ms.toFixed(3)}  frames=${figures.work.frames}`);
    console.log(`BM_WebLongestTask4x  ms=${figures.longest.toFixed(0)}`);
    console.log(`BM_WebMemoryAfterLevel16  wasm_heap_mb=${figures.wasmMb.toFixed(1)}  js_heap_mb=${figures.jsMb.toFixed(1)}`);
    await waitRecord(game, 'the result stored', (r) => r.type === 'prefs' && r.key === 'Level_16');
    await until('persistent storage asked for', () => game.page.evaluate(() => window.__keepAsked > 0));
    assert.equal(await game.page.evaluate(() => window.__keepAsked), 1, 'persistent storage asked for more than once');
    assert.deepEqual(game.errors, [], 'the page reported errors');
  } finally {
    await browser.close();
  }
});

test('a phone as iPhones are (no full screen, sound held until a tap) loses its WebGL context mid-level and plays on', { timeout: 300000 }, async () => {
  const browser = await launch(newProfile());
  try {
    const game = await openGame(browser, PHONE, '?trace=1&sample=0.001&level=16&dt=0.05', (page) => page.evaluateOnNewDocument(() => {
      delete Element.prototype.requestFullscreen;
      delete Element.prototype.webkitRequestFullscreen;
      if (window.ScreenOrientation) delete ScreenOrientation.prototype.lock;
      // Sound held as a phone's browser holds it (headless Chromium lets it play): an AudioContext starts
      // suspended and resumes only within a gesture that activates the page (a touch's end, not its start).
      const Real = window.AudioContext;
      window.AudioContext = class extends Real {
        constructor(...args) {
          super(...args);
          super.suspend();
        }
        resume() {
          return navigator.userActivation.isActive ? super.resume() : new Promise(() => {});
        }
      };
    }));
    await waitRecord(game, 'the privacy scene', (r) => r.type === 'scene' && r.name === 'PrivacyPolicy', 0, 180000);
    const audioState = () => game.page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'none');
    assert.equal(await until('the sound held', async () => (await audioState()) === 'suspended' && 'suspended', 5000), 'suspended');

    // The page fills the viewport and does not scroll.
    const fit = await game.page.evaluate(() => {
      window.scrollTo(0, 200);
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { rect: [r.left, r.top, r.width, r.height], view: [innerWidth, innerHeight], scrolled: scrollY, tall: document.scrollingElement.scrollHeight };
    });
    assert.deepEqual(fit.rect, [0, 0, ...fit.view], 'the canvas does not fill the viewport');
    assert.equal(fit.scrolled, 0, 'the page scrolled');
    assert.ok(fit.tall <= fit.view[1], `the page is taller than the viewport (${fit.tall} px)`);

    // The first tap (accept) starts the sound; the level then plays, and its context is taken away at
    // cell 8 and given back at cell 12: the game plays on meanwhile, and draws again once it is back.
    let lostAt = -1;
    let restoredAt = -1;
    await playLevel16(game, async (cell) => {
      if (cell >= 1 && lostAt < 0) assert.equal(await audioState(), 'running', 'no sound after the first tap');
      if (cell >= 8 && lostAt < 0) {
        lostAt = game.records.length;
        await game.page.evaluate(() => {
          window.__loseContext = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
          window.__loseContext.loseContext();
        });
        await waitRecord(game, 'the loss noticed', (r) => r.type === 'log' && /context was lost/.test(r.text), lostAt, 20000);
      }
      if (cell >= 12 && restoredAt < 0) {
        restoredAt = game.records.length;
        await game.page.evaluate(() => window.__loseContext.restoreContext());
        await waitRecord(game, 'the context back', (r) => r.type === 'log' && /context is back/.test(r.text), restoredAt, 20000);
      }
      return false;
    }, 20);
    assert.ok(restoredAt > 0);
    await screenshotHasRealPixels(game.page, 'level 16 after the context came back');
    assert.deepEqual(game.errors, [], 'the page reported errors');
  } finally {
    await browser.close();
  }
});

// bottleline-server serving the site and the API from one origin, on a free loopback port.
async function startServicesServer() {
  const binary = process.env.BL_SERVER_BINARY || join(here, '../../build/dev/server/bottleline-server');
  const dir = newProfile();
  const { spawn } = await import('node:child_process');
  const child = spawn(binary, ['--listen', '127.0.0.1:0', '--db', `sqlite:${join(dir, 'server.db')}`, '--site', site, '--threads', '2'],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const port = await new Promise((resolvePort, reject) => {
    const timer = setTimeout(() => reject(new Error(`bottleline-server did not start: ${log}`)), 20000);
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const found = /started .* on 127\.0\.0\.1:(\d+)/.exec(log);
      if (found) {
        clearTimeout(timer);
        resolvePort(Number(found[1]));
      }
    });
    child.on('exit', (code) => reject(new Error(`bottleline-server exited with ${code}: ${log}`)));
  });
  return { url: `http://127.0.0.1:${port}/`, stop: () => child.kill('SIGTERM') };
}

// Level 16 (49 waters, then one wine) played by taps where the samples place the buttons, as the phone
// test above plays it.
async function playLevel16ByTouch(game) {
  await waitRecord(game, 'level 16 in play', (r) => r.type === 'state' && r.value === 'GAME', 0, 180000);
  const ahead = (now, before) => (before === undefined || before === null ? now : now + (now - before));
  let cell = 0;
  let seen = 0;
  let previous = null;
  while (cell < 50) {
    await until(`cell ${cell} in front of the captain`, () => game.records.length > seen, 60000);
    const fresh = game.records.slice(seen);
    seen = game.records.length;
    assert.equal(fresh.find((r) => r.type === 'event' && (r.name === 'onBusted' || r.name === 'onFailed')), undefined,
      `level 16 ended early at cell ${cell}`);
    for (const sample of fresh.filter((r) => r.type === 'sample' && r.container)) {
      const moved = -sample.container[2];
      const movedBefore = previous ? -previous.container[2] : null;
      if (cell < 50 && ahead(moved, movedBefore) >= 3.5 + 0.6 * cell + 0.02 && movedBefore !== null && moved > movedBefore) {
        const kind = cell < 49 ? 'water' : 'wine';
        await tapRect(game.page, sample[kind].rect.map((v, i) => ahead(v, previous[kind]?.rect[i])));
        cell += 1;
      }
      previous = sample;
    }
  }
  await waitRecord(game, 'level 16 finished', (r) => r.type === 'event' && r.name === 'onFinished', 0, 60000);
}

test('served by bottleline-server, the phone finishes a level and the leaderboard shows its rank', { timeout: 600000 }, async () => {
  const services = await startServicesServer();
  const browser = await launch(newProfile());
  const staticBase = base;
  try {
    base = services.url;
    let game = await openGame(browser, PHONE, '?trace=1');
    await waitRecord(game, 'the privacy scene', (r) => r.type === 'scene' && r.name === 'PrivacyPolicy');
    await tapElement(game, 'acceptButton');
    await waitRecord(game, 'the menu', (r) => r.type === 'state' && r.value === 'MENU');
    await waitRecord(game, 'the device account', (r) => r.type === 'service' && r.op === 'reply' && r.route === 'POST /v1/players' && r.status === 201);
    const errors = [...game.errors];
    await game.page.close();

    game = await openGame(browser, PHONE, '?trace=1&sample=0.001&level=16&dt=0.05');
    await playLevel16ByTouch(game);
    await waitRecord(game, 'the score taken by the server',
      (r) => r.type === 'service' && r.op === 'reply' && r.route === 'POST /v1/leaderboards/Highscore/scores' && r.status === 200);
    errors.push(...game.errors);
    await game.page.close();

    game = await openGame(browser, PHONE, '?trace=1');
    await until('the menu', async () => (await element(game.page, 'leaderboardButton'))?.active, 120000);
    await new Promise((r) => setTimeout(r, 1500));
    await tapElement(game, 'leaderboardButton');
    await waitRecord(game, 'the rank on the leaderboard', (r) => r.type === 'text' && r.object === 'leaderboardAllTimeText' && r.value === '#1 of 1');
    await waitRecord(game, 'the best level', (r) => r.type === 'text' && r.object === 'leaderboardRow0Best' && r.value === 'Level 16');
    errors.push(...game.errors);
    assert.deepEqual(errors, [], 'the page reported errors');
  } finally {
    base = staticBase;
    await browser.close();
    services.stop();
  }
});
