// A 4:3 tablet: the privacy scene and the menu drawn, no trace unless asked for, and a second visit
// played offline from the service worker's copy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  TABLET, element, launch, newProfile, openGame, screenshotHasRealPixels, serveSite, tapRect, until,
} from './harness.mjs';

serveSite();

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
