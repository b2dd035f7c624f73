import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';

import {
  PHONE, element, here, launch, newProfile, openGame, site, tapElement, tapRect, until, useOrigin, waitRecord,
} from './harness.mjs';

// bottleline-server serving the site and the API from one origin, on a free loopback port.
async function startServicesServer() {
  const binary = process.env.BL_SERVER_BINARY || join(here, '../../build/dev/server/bottleline-server');
  const dir = newProfile();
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
  return { url: `http://127.0.0.1:${port}/`, log: () => log, stop: () => child.kill('SIGTERM') };
}

// Level 16 (49 waters, then one wine) played by taps where the samples place the buttons, as
// phone-whole-way.test.mjs plays it.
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
  const staticOrigin = useOrigin(services.url);
  try {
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
    try {
      await waitRecord(game, 'the rank on the leaderboard', (r) => r.type === 'text' && r.object === 'leaderboardAllTimeText' && r.value === '#1 of 1');
    } catch (error) {
      // What the board showed and what the services answered, to tell a slow board from an unranked score.
      const seen = game.records.filter((r) => (r.type === 'text' && String(r.object).startsWith('leaderboard')) || (r.type === 'service' && r.op === 'reply'));
      throw new Error(`${error.message}\nthe board and the services: ${JSON.stringify(seen)}\nthe server's log: ${services.log()}`);
    }
    await waitRecord(game, 'the best level', (r) => r.type === 'text' && r.object === 'leaderboardRow0Best' && r.value === 'Level 16');
    errors.push(...game.errors);
    assert.deepEqual(errors, [], 'the page reported errors');
  } finally {
    useOrigin(staticOrigin);
    await browser.close();
    services.stop();
  }
});
