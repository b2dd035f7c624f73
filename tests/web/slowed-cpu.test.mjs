// A phone with its CPU slowed 4 times plays level 16 and prints the frame figures, the longest task and
// the memory after it. Its times mean something only on a machine not busy with other tests: run.mjs runs
// this file on its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';

import {
  PHONE, launch, newProfile, openGame, playLevel16, serveSite, until, waitRecord,
} from './harness.mjs';

serveSite();

// With BL_WEB_GL_CALLS=1 the page counts its WebGL calls by name and its animation frames (the wrapping
// costs time of its own, so the frame figures of such a run are not the game's).
const countGlCalls = process.env.BL_WEB_GL_CALLS === '1';
function glCallCounter() {
  window.__glCalls = {};
  window.__animationFrames = 0;
  const proto = WebGL2RenderingContext.prototype;
  for (const name of Object.getOwnPropertyNames(proto)) {
    const descriptor = Object.getOwnPropertyDescriptor(proto, name);
    if (typeof descriptor.value !== 'function' || name === 'constructor') continue;
    const original = descriptor.value;
    proto[name] = function counted(...args) {
      window.__glCalls[name] = (window.__glCalls[name] || 0) + 1;
      return original.apply(this, args);
    };
  }
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => request((t) => { window.__animationFrames += 1; callback(t); });
}
const glSnapshot = (page) => page.evaluate(() => ({ calls: { ...window.__glCalls }, frames: window.__animationFrames }));

// The figures of a level played: the game's work per frame (and the trace's apart), the page's longest task from its first frame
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
      if (countGlCalls) await p.evaluateOnNewDocument(glCallCounter);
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
    let glBefore = null;
    const played = await playLevel16(game, async (cell) => {
      if (cell === 1) assert.equal(await game.page.evaluate(() => window.__keepAsked), 0, 'persistent storage asked for before any result');
      if (countGlCalls && cell === 1 && glBefore === null) glBefore = await glSnapshot(game.page);
      return false;
    });
    if (countGlCalls) {
      const after = await glSnapshot(game.page);
      const frames = after.frames - glBefore.frames;
      const perFrame = Object.entries(after.calls).map(([name, n]) => [name, (n - (glBefore.calls[name] || 0)) / frames])
        .filter(([, n]) => n > 0).sort((a, b) => b[1] - a[1]);
      const total = perFrame.reduce((sum, [, n]) => sum + n, 0);
      console.log(`BM_WebGlCalls4x  per_frame=${total.toFixed(1)}  frames=${frames}  ${perFrame.map(([name, n]) => `${name}=${n.toFixed(1)}`).join('  ')}`);
    }
    if (profiler) writeFileSync(process.env.BL_WEB_PROFILE, JSON.stringify((await profiler.send('Profiler.stop')).profile));
    const figures = await levelFigures(game, played);
    // The game's own work; the trace's records (this test's, a player's page makes none) beside it.
    const w = figures.work;
    console.log(`BM_WebFrameWork4x  median_ms=${w.median_ms.toFixed(3)}  p99_ms=${w.p99_ms.toFixed(3)}  frames=${w.frames}  trace_median_ms=${w.trace_median_ms.toFixed(3)}  trace_p99_ms=${w.trace_p99_ms.toFixed(3)}  with_trace_median_ms=${w.total_median_ms.toFixed(3)}  with_trace_p99_ms=${w.total_p99_ms.toFixed(3)}`);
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
