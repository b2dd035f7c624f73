// A phone plays the whole way through: the privacy scene, the menu, the sound switch, level 16 by touch
// (paused when hidden and when held upright) and its result kept; prints the page's figures of the level,
// its input latency and what of that the touch injection alone takes on an empty page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  PHONE, findRecord, launch, newProfile, openGame, reportInputLatency, reportTouchInjection, screenshotHasRealPixels, serveSite, siteTransferBytes,
  startTouchClock, tapElement, tapRect, until, waitRecord,
} from './harness.mjs';

serveSite();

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
    const playing = await waitRecord(game, 'level 16 in play', (r) => r.type === 'state' && r.value === 'GAME', 0, 300000);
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
    await reportInputLatency(game.page, fps);
    console.log(`BM_WebLevel16  fps=${fps.toFixed(1)}  cpu_ms_median=${work.median_ms.toFixed(3)}  cpu_ms_p99=${work.p99_ms.toFixed(3)}  trace_ms_median=${work.trace_median_ms.toFixed(3)}  trace_ms_p99=${work.trace_p99_ms.toFixed(3)}  frames=${work.frames}  longest_startup_task_ms=${startup.toFixed(0)}  longest_task_in_play_ms=${inPlay.toFixed(0)}`);
    // What of the latency is the injection's alone.
    await reportTouchInjection(browser, PHONE);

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
