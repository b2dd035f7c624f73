// A run played in the browser, at the page's own frame times, re-played by the desktop game: every replay
// the page saved to its storage, and the link its COPY LINK gives, verify natively with the outcome the
// page showed. The browser's float steps, taken from its own clock, are what the desktop build must
// reproduce. The level's taps also give the input latency at one pixel to the CSS pixel, where software
// GL draws nearer a phone's 60 frames a second (BM_WebInputLatencyRatio1).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  OUTCOMES, PHONE, here, launch, newProfile, openGame, playLevel16, reportInputLatency, serveSite, startTouchClock, tapElement, until,
} from './harness.mjs';

serveSite();

const bottleline = process.env.BL_BOTTLELINE_BINARY || join(here, '../../build/dev/app/bottleline');

// The page's clipboard, kept for the test to read: headless Chromium has no clipboard to paste from.
async function keepClipboard(page) {
  await page.evaluateOnNewDocument(() => {
    window.__copied = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: (text) => { window.__copied.push(String(text)); return Promise.resolve(); } },
    });
  });
}

// The replays in the page's saved data (IndexedDB, where the page keeps its data folder), by file name,
// as base64.
function savedReplays(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const failed = (request) => () => reject(new Error(`IndexedDB: ${request.error}`));
    const opening = indexedDB.open('/data');
    opening.onerror = failed(opening);
    opening.onsuccess = () => {
      const db = opening.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) {
        db.close();
        resolve({});
        return;
      }
      const store = db.transaction('FILE_DATA', 'readonly').objectStore('FILE_DATA');
      const keys = store.getAllKeys();
      const values = store.getAll();
      values.onerror = failed(values);
      values.onsuccess = () => {
        db.close();
        try {
          const files = {};
          keys.result.forEach((key, i) => {
            const name = /\/replays\/([^/]+\.blr)$/.exec(String(key))?.[1];
            const contents = values.result[i]?.contents;
            // The file system keeps a file's bytes as signed ones (Int8Array).
            const bytes = contents && new Uint8Array(contents.buffer, contents.byteOffset, contents.length);
            if (name && bytes) files[name] = btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join(''));
          });
          resolve(files);
        } catch (error) {
          reject(error);
        }
      };
    };
  }));
}

// `bottleline replay --verify ARG`: its exit code and its line.
function verifyNatively(arg) {
  return new Promise((resolve) => {
    execFile(bottleline, ['replay', '--verify', arg], { timeout: 60000 }, (error, stdout, stderr) => {
      const code = error ? (typeof error.code === 'number' ? error.code : -1) : 0;
      resolve({ code, line: `${stdout}${stderr}`.trim() });
    });
  });
}

test('a run played in real time in the browser verifies natively, from the saved data and from its link', { timeout: 600000 }, async () => {
  const browser = await launch(newProfile());
  try {
    // No `dt`: each frame takes the page's own time since the last. At one pixel to the CSS pixel the
    // software GL draws more frames, and more taps meet their bottles.
    const game = await openGame(browser, { ...PHONE, deviceScaleFactor: 1 }, '?trace=1&sample=0.001&level=16', keepClipboard);
    await startTouchClock(game.page);
    const { playing, end } = await playLevel16(game, async () => false, 50, { realTime: true });
    // Drawn faster at this ratio, the level's taps give the input latency nearer a phone's 60 Hz.
    await reportInputLatency(game.page, (end.frame - playing.frame) / (end.t - playing.t), 'BM_WebInputLatencyRatio1');
    const outcome = OUTCOMES[end.name];
    // The steps the page took, from its samples (one a frame): its own frame times, which vary — or, on a
    // page that never missed a frame, all one period of headless Chromium's 60 Hz (steps snap to it).
    const samples = game.records.filter((r) => r.type === 'sample' && r.frame >= playing.frame && r.frame <= end.frame);
    const steps = samples.slice(1).map((r, i) => r.t - samples[i].t);
    const [shortest, longest] = [Math.min(...steps), Math.max(...steps)];
    console.log(`  played ${(end.t - playing.t).toFixed(1)} s of level 16 in ${end.frame - playing.frame} frames, steps of ${shortest.toFixed(4)} to ${longest.toFixed(4)} s: ${outcome}`);
    const steady = Math.abs(shortest - 1 / 60) < 1e-4 && Math.abs(longest - 1 / 60) < 1e-4;
    assert.ok(steady || longest - shortest > 1e-3, `the page's steps did not vary (${shortest} to ${longest} s): not its own frame times`);

    await tapElement(game, 'resultLinkButton');
    const link = await until('the link on the clipboard', () => game.page.evaluate(() => window.__copied.at(-1)), 20000);
    assert.match(link, /#replay=[A-Za-z0-9_-]+$/, 'COPY LINK put something else on the clipboard');

    // The run's file, and on a finished level the level's best, reach the page's storage once saved.
    const wanted = (names) => names.some((n) => /^run-\d+\.blr$/.test(n)) && (outcome !== 'finished' || names.includes('best-16.blr'));
    const replays = await until('the replays in the saved data', async () => {
      const files = await savedReplays(game.page);
      return wanted(Object.keys(files)) ? files : null;
    }, 20000);

    const dir = newProfile();
    const checks = Object.entries(replays).map(([name, base64]) => {
      const file = join(dir, name);
      writeFileSync(file, Buffer.from(base64, 'base64'));
      return { what: name, arg: file };
    });
    checks.push({ what: 'the link', arg: link });
    const expected = new RegExp(`^verified: level 16: ${outcome} with \\d+ % at frame \\d+$`);
    const lines = [];
    for (const { what, arg } of checks) {
      const { code, line } = await verifyNatively(arg);
      console.log(`  ${what}: ${line}`);
      assert.equal(code, 0, `${what} did not verify natively: ${line}`);
      assert.match(line, expected, `${what}: the native game reached something else than the page (${outcome})`);
      lines.push(line);
    }
    // The link is the run just played: the same result as its file.
    assert.equal(new Set(lines).size, 1, `the replays verify to different results: ${lines.join(' | ')}`);
    assert.deepEqual(game.errors, [], 'the page reported errors');
  } finally {
    await browser.close();
  }
});
