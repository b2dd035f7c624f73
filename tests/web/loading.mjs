// What the browser build costs a first visit: the bytes of the site's files (gzip -9 and brotli of each, as
// a host would serve them), which of them a visit fetches before the game's first frame and up to the
// menu, and how soon the loading screen and the first frame come. Used by first-visit.test.mjs.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

// Every file of the site with its size on disk, gzip -9 and brotli (quality 11), by its path in the site.
// The .gz and .br copies made for bottleline-server are that same content, served instead of a file, not
// beside it, so they are left out.
export function siteFiles(site) {
  const files = new Map();
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const file = join(dir, name);
      if (statSync(file).isDirectory()) {
        walk(file);
        continue;
      }
      if (/\.(gz|br)$/.test(name)) continue;
      const bytes = readFileSync(file);
      files.set(relative(site, file), {
        raw: bytes.length,
        gzip: gzipSync(bytes, { level: 9 }).length,
        brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
      });
    }
  };
  walk(site);
  return files;
}

// The files the service worker keeps for playing offline (its install fetches each of them), as site paths.
export function offlineFiles(site) {
  const source = readFileSync(join(site, 'sw.js'), 'utf8');
  const list = /const FILES = \[([^\]]*)\]/.exec(source);
  if (!list) throw new Error('sw.js has no FILES list');
  return [...list[1].matchAll(/'\.\/([^']*)'/g)].map((m) => m[1] || 'index.html');
}

// The site path of a URL of the site, or null for a URL elsewhere or of the online services' API (the
// page asks its own origin for /v1/health at start, which a static host answers 404).
export function sitePath(base, url) {
  if (!url.startsWith(base)) return null;
  const path = decodeURIComponent(new URL(url).pathname).replace(/^\//, '');
  if (path.startsWith('v1/')) return null;
  return path === '' ? 'index.html' : path;
}

// Sums a size of the named files.
export function sum(files, paths, key) {
  let total = 0;
  for (const path of new Set(paths)) {
    const file = files.get(path);
    if (!file) throw new Error(`${path} is fetched but is not a file of the site`);
    total += file[key];
  }
  return total;
}

// When a blank page (text only, from no origin) is painted in `browser`, ms after its navigation. A
// browser's first page pays for the browser's own start (its GPU process, the compositor's first frame:
// 0.4-1.1 s in headless Chromium here, for a page of one line), which a phone's browser, already running
// when the player follows a link, has paid long before; painting a blank page first leaves the site's
// own figures to the site. Its cache and storage stay untouched.
export async function blankPagePainted(browser) {
  const page = await browser.newPage();
  try {
    await page.goto('data:text/html,<!doctype html><p>Bottleline</p>', { waitUntil: 'load' });
    return await page.evaluate(() => new Promise((done) => {
      const painted = () => performance.getEntriesByName('first-contentful-paint')[0]?.startTime;
      const wait = () => (painted() !== undefined ? done(painted()) : setTimeout(wait, 10));
      wait();
    }));
  } finally {
    await page.close();
  }
}

// Opens the site's page on a fresh page with the CPU slowed `cpuRate` times and waits for the game's first
// frame: when the loading screen was painted and the first frame shown (ms after navigation), the page's
// steps on the way (web/page.js marks them), and the site paths fetched before that frame. The browser has
// painted a page before (blankPagePainted), as a player's browser has.
export async function firstFrame(browser, base, viewport, cpuRate) {
  const page = await browser.newPage();
  try {
    await page.setViewport(viewport);
    const cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuRate });
    await page.goto(base, { waitUntil: 'domcontentloaded' });
    const deadline = Date.now() + 120000;
    let shown;
    for (;;) {
      shown = await page.evaluate(() => window.Bottleline && window.Bottleline.firstFrame);
      if (shown) break;
      if (Date.now() > deadline) throw new Error(`no first frame at a CPU slowed ${cpuRate} times`);
      await new Promise((r) => setTimeout(r, 25));
    }
    const timing = await page.evaluate(() => ({
      paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null,
      marks: Object.fromEntries(performance.getEntriesByType('mark').filter((m) => m.name.startsWith('bottleline:'))
        .map((m) => [m.name.slice('bottleline:'.length), m.startTime])),
      fetched: performance.getEntriesByType('resource').map((e) => ({ url: e.name, end: e.responseEnd })),
    }));
    const before = timing.fetched.filter((e) => e.end <= shown).map((e) => sitePath(base, e.url)).filter(Boolean);
    return { loadingPaintMs: timing.paint, firstFrameMs: shown, marks: timing.marks, fetchedBefore: ['index.html', ...before], page };
  } catch (error) {
    await page.close();
    throw error;
  }
}
