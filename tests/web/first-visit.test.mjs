import { test } from 'node:test';
import assert from 'node:assert/strict';

import { blankPagePainted, firstFrame, offlineFiles, siteFiles, sitePath, sum } from './loading.mjs';
import {
  PHONE, element, launch, newProfile, origin, serveSite, site, tapRect, until,
} from './harness.mjs';

serveSite();

// What a first visit costs: the site's bytes (gzip -9 and brotli), what the first frame waits for, what a
// visit fetches up to the menu (the service worker's offline copy included), and how soon the loading
// screen and the first frame come, unthrottled and with the CPU slowed 4 times as a phone's would be.
// Times are figures to read, not assertions; the first visit's download is bytes on disk, held to where
// it stands (1.01 MB, from 3.73; the goal was 1.5) so that it cannot grow unnoticed: the wasm (0.61 MB)
// and the clips (0.28 MB) are most of it.
const FIRST_VISIT_BUDGET_BYTES = 1.05e6;

async function firstVisitFigures() {
  const files = siteFiles(site);
  const mb = (bytes) => (bytes / 1e6).toFixed(3);
  const all = [...files.keys()];
  console.log(`BM_WebSite  files=${all.length}  gzip_mb=${mb(sum(files, all, 'gzip'))}  brotli_mb=${mb(sum(files, all, 'brotli'))}  raw_mb=${mb(sum(files, all, 'raw'))}`);
  for (const [path, f] of [...files].sort((a, b) => b[1].gzip - a[1].gzip).slice(0, 8)) {
    console.log(`BM_WebSiteFile  ${path}  gzip_kb=${(f.gzip / 1e3).toFixed(1)}  brotli_kb=${(f.brotli / 1e3).toFixed(1)}`);
  }
  const figures = {};
  for (const rate of [1, 4]) {
    const browser = await launch(newProfile());
    try {
      const blankPaintMs = await blankPagePainted(browser);
      const shown = await firstFrame(browser, origin(), PHONE, rate);
      const waited = shown.fetchedBefore;
      let visited = waited;
      if (rate === 1) {
        // On to the menu, then everything the page and its service worker fetched.
        const accept = await until('the privacy scene', async () => {
          const place = await element(shown.page, 'acceptButton');
          return place && place.active ? place : null;
        });
        await tapRect(shown.page, accept.rect);
        await until('the menu', async () => (await element(shown.page, 'continueButton'))?.active);
        await new Promise((r) => setTimeout(r, 1000));
        const fetched = await shown.page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
        visited = [...waited, ...fetched.map((u) => sitePath(origin(), u)).filter(Boolean), ...offlineFiles(site)];
        figures.firstVisit = sum(files, visited, 'gzip');
      }
      const steps = Object.entries(shown.marks).map(([step, ms]) => `${step.replace(/-/g, '_')}_ms=${ms.toFixed(0)}`).join('  ');
      console.log(`BM_WebFirstFrame  cpu_slowdown=${rate}  loading_painted_ms=${shown.loadingPaintMs?.toFixed(0)}  browser_first_page_painted_ms=${blankPaintMs.toFixed(0)}  ${steps}  first_frame_ms=${shown.firstFrameMs.toFixed(0)}  waits_for_gzip_mb=${mb(sum(files, waited, 'gzip'))}  waits_for=${[...new Set(waited)].join(',')}`);
    } finally {
      await browser.close();
    }
  }
  console.log(`BM_WebFirstVisit  gzip_mb=${mb(figures.firstVisit)}`);
  return figures;
}

test('a first visit: what it downloads and how soon it draws', { timeout: 300000 }, async () => {
  const figures = await firstVisitFigures();
  assert.ok(figures.firstVisit <= FIRST_VISIT_BUDGET_BYTES,
    `a first visit downloads ${(figures.firstVisit / 1e6).toFixed(3)} MB (gzip -9), more than its budget of ${FIRST_VISIT_BUDGET_BYTES / 1e6} MB`);
});
