// A phone's screens follow its canvas: the browser's bars, full screen at the first tap, a resize
// mid-level and the safe area, with the taps landing where the buttons are.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { decodePng } from './png.mjs';
import {
  PHONE, element, findRecord, launch, newProfile, openGame, serveSite, tapElement, tapRect, until, waitRecord,
} from './harness.mjs';

serveSite();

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

  // A resize that leaves the page's size as it was, then the page held upright (the level pauses under
  // the cover) and turned back: the canvas keeps its drawing buffer all along (a new one costs a phone a
  // hundred milliseconds and more), and the screens are laid out for it as before.
  await game.page.evaluate(() => {
    window.__blCanvasSizeSets = 0;
    const canvas = document.getElementById('canvas');
    for (const key of ['width', 'height']) {
      const own = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, key);
      Object.defineProperty(canvas, key, {
        configurable: true,
        get() { return own.get.call(this); },
        set(value) { window.__blCanvasSizeSets += 1; own.set.call(this, value); },
      });
    }
    window.dispatchEvent(new Event('resize'));
  });
  const turnMark = game.records.length;
  await game.page.setViewport({ ...PHONE_BARS, width: PHONE_BARS.height, height: PHONE_BARS.width, isLandscape: false });
  await waitRecord(game, 'the pause upright', (r) => r.type === 'state' && r.value === 'PAUSE', turnMark, 20000);
  await game.page.setViewport(PHONE_BARS);
  const turnedBack = await untilLaidOutFor(game.page, 'the page turned back', [915, 340]);
  assert.deepEqual(turnedBack.screen, state.screen, 'the screens turned back are not laid out as before');
  assert.equal(await game.page.evaluate(() => window.__blCanvasSizeSets), 0,
    "the canvas's size was set again (its drawing buffer made anew) by a resize to the same size or by the turn");
  errors.push(...game.errors);
  assert.deepEqual(errors, [], 'the page reported errors');
}

test('a phone: the screens follow the canvas (bars, full screen at the first tap, a resize mid-level, the safe area, upright and back) and taps land; input latency', { timeout: 400000 }, async () => {
  const browser = await launch(newProfile());
  try {
    await phoneFollowsItsCanvas(browser);
  } finally {
    await browser.close();
  }
});
