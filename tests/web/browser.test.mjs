// The browser build played in headless Chromium, as a phone and a tablet would: touch, a landscape
// viewport, a high device pixel ratio, a fresh profile each time. The page's trace (?trace=1) tells the
// test what the game did and where its buttons are; taps go where the samples place them.
//
//   BL_WEB_SITE   the built site (default build/web/site)
//   BL_CHROMIUM   the browser (default: chromium on PATH)
//   BL_WEB_SHOTS  a folder to keep the screenshots in, to look at (default: none kept)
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

async function launch(profile) {
  const args = [
    '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-quic', '--disable-default-apps', '--mute-audio',
  ];
  // Chromium will not start as root without it; the project's users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args, protocolTimeout: 120000 });
}

// A page of the game with everything it says collected: trace records, console errors, failed loads.
async function openGame(browser, viewport, query = '') {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const game = { page, records: [], errors: [], consoleLines: 0 };
  page.on('console', (message) => {
    const text = message.text();
    if (text.startsWith('{')) {
      try {
        game.records.push(JSON.parse(text));
      } catch {
        game.errors.push(`a console line that is not JSON: ${text}`);
      }
    }
    if (message.type() === 'error') game.errors.push(`console error: ${text}`);
  });
  page.on('pageerror', (error) => game.errors.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => game.errors.push(`failed to load ${request.url()}: ${request.failure()?.errorText}`));
  page.on('response', (response) => {
    if (response.status() >= 400) game.errors.push(`HTTP ${response.status()} for ${response.url()}`);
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
