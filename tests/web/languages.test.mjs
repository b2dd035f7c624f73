// The browser build in another language than English, in headless Chromium: a browser that prefers
// German gets the page's own screens and the game in German, and fetches German's files (lang/de/) and
// no other language's. Self-contained (its own server and browser), so that it runs on its own or with the
// other browser tests.
//
//   BL_WEB_SITE   the built site (default build/web/site)
//   BL_CHROMIUM   the browser (default: chromium on PATH)
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

import { startServer } from '../../web/serve.mjs';

const here = new URL('.', import.meta.url).pathname;
const site = resolve(process.env.BL_WEB_SITE || join(here, '../../build/web/site'));
const chromium = process.env.BL_CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const TABLET = { width: 1024, height: 768, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true };

let server;
let base;
let profile;

before(async () => {
  server = await startServer(site, 0);
  base = `http://127.0.0.1:${server.address().port}/`;
  profile = mkdtempSync(join(tmpdir(), 'bottleline-languages-'));
});

after(() => {
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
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

test('a browser that prefers German: the page and the game speak it, and only its own files are fetched', { timeout: 180000 }, async () => {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--mute-audio'];
  // Chromium will not start as root without it; the project's users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, userDataDir: profile, args });
  try {
    const page = await browser.newPage();
    await page.setViewport(TABLET);
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(navigator, 'languages', { get: () => ['de-AT', 'de', 'en'] });
    });
    const fetched = [];
    const errors = [];
    page.on('request', (request) => fetched.push(new URL(request.url()).pathname));
    page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
    page.on('response', (response) => {
      if (response.status() >= 400 && new URL(response.url()).pathname !== '/v1/health') {
        errors.push(`HTTP ${response.status()} for ${response.url()}`);
      }
    });
    await page.goto(base + '?trace=1', { waitUntil: 'domcontentloaded' });
    // German's catalogue and fonts arrive while the start scene shows; the privacy scene is German.
    await until('the privacy scene in German', async () => (await element(page, 'titleText'))?.text === 'DATENSCHUTZ');
    const shown = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      turn: document.querySelector('[data-text="turn"]').textContent,
      manifest: document.querySelector('link[rel="manifest"]').getAttribute('href'),
    }));
    assert.deepEqual(shown, { lang: 'de', turn: 'Dreh dein Gerät, um zu spielen', manifest: 'lang/de/manifest.webmanifest' });
    const languageFiles = fetched.filter((path) => path.includes('/lang/'));
    assert.ok(languageFiles.includes('/lang/de/bottleline.mo'), `fetched ${languageFiles.join(', ')}`);
    assert.deepEqual(languageFiles.filter((path) => !path.startsWith('/lang/de/')), [], 'another language was fetched');
    assert.deepEqual(errors, [], 'the page reported errors');
  } finally {
    await browser.close();
  }
});
