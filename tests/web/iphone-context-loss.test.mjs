// A phone as iPhones are (no full screen, sound held until a tap) loses its WebGL context mid-level and
// plays on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  PHONE, launch, newProfile, openGame, playLevel16, screenshotHasRealPixels, serveSite, until, waitRecord,
} from './harness.mjs';

serveSite();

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
