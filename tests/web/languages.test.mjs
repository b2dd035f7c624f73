// The browser build in another language than English, in headless Chromium: a browser that prefers
// German gets the page's own screens and the game in German, and fetches German's files (lang/de/),
// compressed, and no other language's; fonts that arrive damaged give way to the base font; one that
// prefers Japanese gets the game drawn with Japanese's own font (an East
// Asian font, which the browser's FreeType must be able to read). Self-contained (its own server and browser), so that it runs on its own or with the
// other browser tests.
//
//   BL_WEB_SITE   the built site (default build/web/site)
//   BL_CHROMIUM   the browser (default: chromium on PATH)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

import { decodePng } from './png.mjs';
import { startServer } from '../../web/serve.mjs';

const here = new URL('.', import.meta.url).pathname;
const site = resolve(process.env.BL_WEB_SITE || join(here, '../../build/web/site'));
const chromium = process.env.BL_CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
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
  for (const profile of profiles) rmSync(profile, { recursive: true, force: true });
});

async function until(what, predicate, timeoutMs = 90000) {
  const start = Date.now();
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A named element of the game's screens, with its text (app/web/WebMain.cpp, under ?trace=1).
function element(page, name) {
  return page.evaluate((n) => {
    if (typeof Module === 'undefined' || !Module.calledRun) return null;
    return JSON.parse(Module.ccall('bl_page_element', 'string', ['string'], [n]));
  }, name);
}

// The page in a browser whose preferred languages are `languages`: what it fetched, what went wrong (page
// errors, failed requests) and what the game logged.
async function openIn(browser, languages, prepare = async () => {}) {
  const page = await browser.newPage();
  await prepare(page);
  await page.setViewport(TABLET);
  await page.evaluateOnNewDocument((tags) => {
    Object.defineProperty(navigator, 'languages', { get: () => tags });
  }, languages);
  const opened = { page, fetched: [], errors: [], logs: [], encodings: {} };
  page.on('request', (request) => opened.fetched.push(new URL(request.url()).pathname));
  page.on('pageerror', (error) => opened.errors.push(`page error: ${error.message}`));
  page.on('console', (message) => opened.logs.push(message.text()));
  page.on('response', (response) => {
    opened.encodings[new URL(response.url()).pathname] = response.headers()['content-encoding'] || 'identity';
    if (response.status() >= 400 && new URL(response.url()).pathname !== '/v1/health') {
      opened.errors.push(`HTTP ${response.status()} for ${response.url()}`);
    }
  });
  await page.goto(base + '?trace=1', { waitUntil: 'domcontentloaded' });
  return opened;
}

// A browser of its own profile: nothing a test stored (the language chosen) reaches another.
function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'bottleline-languages-'));
  profiles.push(profile);
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--mute-audio'];
  // Chromium will not start as root without it; the project's users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args });
}

function assertOnlyOwnLanguageFetched(fetched, code) {
  const languageFiles = fetched.filter((path) => path.includes('/lang/'));
  assert.ok(languageFiles.includes(`/lang/${code}/bottleline.mo`), `fetched ${languageFiles.join(', ')}`);
  assert.deepEqual(languageFiles.filter((path) => !path.startsWith(`/lang/${code}/`)), [], 'another language was fetched');
}

test('a browser that prefers German: the page and the game speak it, and only its own files are fetched', { timeout: 180000 }, async () => {
  const browser = await launchBrowser();
  try {
    const { page, fetched, errors, encodings } = await openIn(browser, ['de-AT', 'de', 'en']);
    // German's catalogue and fonts arrive while the start scene shows; the privacy scene is German.
    await until('the privacy scene in German', async () => (await element(page, 'titleText'))?.text === 'DATENSCHUTZ');
    const shown = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      turn: document.querySelector('[data-text="turn"]').textContent,
      manifest: document.querySelector('link[rel="manifest"]').getAttribute('href'),
    }));
    assert.deepEqual(shown, { lang: 'de', turn: 'Dreh dein Gerät, um zu spielen', manifest: 'lang/de/manifest.webmanifest' });
    assertOnlyOwnLanguageFetched(fetched, 'de');
    assert.deepEqual(errors, [], 'the page reported errors');
    // Its catalogue and fonts come compressed, as the site's other files do.
    const ownFiles = Object.keys(encodings).filter((path) => path.startsWith('/lang/de/'));
    assert.ok(ownFiles.some((path) => path.startsWith('/lang/de/fonts/')), `fetched ${ownFiles.join(', ')}`);
    assert.deepEqual(ownFiles.filter((path) => encodings[path] !== 'gzip'), [], 'sent uncompressed');

    // A game that cannot be fetched: the page says so in German too.
    const { page: broken } = await openIn(browser, ['de'], async (p) => {
      // The first page's offline copy would answer before the interception.
      await p.setBypassServiceWorker(true);
      await p.setRequestInterception(true);
      p.on('request', (request) => (new URL(request.url()).pathname === '/bottleline.wasm'
        ? request.respond({ status: 404, body: '' }) : request.continue()));
    });
    const failed = await until('the failure in German', () => broken.evaluate(() => {
      const screen = document.getElementById('failed');
      const text = screen.querySelector('p').textContent;
      return !screen.hidden && text.startsWith('Das Spiel') ? text : null;
    }));
    assert.equal(failed, 'Das Spiel konnte nicht geladen werden (bottleline.wasm: 404).');
  } finally {
    await browser.close();
  }
});

// The share of a screenshot's pixels that stand out from its most common brightness: the strokes of a
// text over its plain background.
function inkShare(png) {
  const { width, height, channels, pixels } = decodePng(png);
  const light = new Uint8Array(width * height);
  const counts = new Array(256).fill(0);
  for (let i = 0; i < width * height; ++i) {
    light[i] = (pixels[i * channels] * 3 + pixels[i * channels + 1] * 6 + pixels[i * channels + 2]) / 10;
    ++counts[light[i]];
  }
  const background = counts.indexOf(Math.max(...counts));
  return light.filter((l) => Math.abs(l - background) > 64).length / light.length;
}

// The share of an element's box on the screen that stands out (inkShare), a few frames after it is shown.
async function inkOf(page, shown, name) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const screen = await page.evaluate(() => JSON.parse(Module.ccall('bl_page_screen', 'string', [], [])));
  const [x0, y0, x1, y1] = shown.rect;
  const sx = TABLET.width / screen[0], sy = TABLET.height / screen[1];
  const clip = { x: x0 * sx, y: TABLET.height - y1 * sy, width: (x1 - x0) * sx, height: (y1 - y0) * sy };
  const shot = Buffer.from(await page.screenshot({ type: 'png', clip }));
  if (process.env.BL_WEB_SHOTS) {
    mkdirSync(process.env.BL_WEB_SHOTS, { recursive: true });
    writeFileSync(join(process.env.BL_WEB_SHOTS, `${name}.png`), shot);
  }
  return inkShare(shot);
}

test('a language whose fonts arrive damaged: its texts are drawn with the base font', { timeout: 180000 }, async () => {
  const browser = await launchBrowser();
  try {
    const { page, errors, logs } = await openIn(browser, ['de'], async (p) => {
      await p.setBypassServiceWorker(true);
      await p.setRequestInterception(true);
      p.on('request', (request) => (new URL(request.url()).pathname.startsWith('/lang/de/fonts/')
        ? request.respond({ status: 200, contentType: 'font/ttf', body: 'not a font' }) : request.continue()));
    });
    const title = await until('the privacy scene in German', async () => {
      const t = await element(page, 'titleText');
      return t?.text === 'DATENSCHUTZ' && t.active ? t : null;
    });
    const ink = await inkOf(page, title, 'german-fallback-privacy-title');
    assert.ok(ink > 0.03, `the title's box shows no text (${(ink * 100).toFixed(1)} % of its pixels stand out)`);
    const fallbacks = logs.filter((line) => /cannot open .*lang\/de\/fonts/.test(line));
    assert.ok(fallbacks.length >= 1, `the game said nothing of the damaged font: ${logs.join(' | ')}`);
    assert.deepEqual(errors, [], 'the page reported errors');
  } finally {
    await browser.close();
  }
});

test('a browser that prefers Japanese: the game draws its Japanese texts with the font it fetched', { timeout: 180000 }, async () => {
  const browser = await launchBrowser();
  try {
    const { page, fetched, errors, logs } = await openIn(browser, ['ja-JP', 'ja', 'en']);
    const title = await until('the privacy scene in Japanese', async () => {
      const t = await element(page, 'titleText');
      return t?.text === 'プライバシー' && t.active ? t : null;
    });
    // Its box on the screen (the game's pixels, origin bottom-left; the canvas fills the page).
    const ink = await inkOf(page, title, 'japanese-privacy-title');
    assert.ok(ink > 0.03, `the title's box shows no text (${(ink * 100).toFixed(1)} % of its pixels stand out)`);
    const fontTrouble = logs.filter((line) => /font|glyph|SDL_ttf/i.test(line));
    assert.deepEqual(fontTrouble, [], 'the game could not draw with its fonts');
    assert.ok(fetched.some((path) => path.startsWith('/lang/ja/fonts/')), `fetched ${fetched.join(', ')}`);
    assertOnlyOwnLanguageFetched(fetched, 'ja');
    assert.deepEqual(errors, [], 'the page reported errors');
  } finally {
    await browser.close();
  }
});
