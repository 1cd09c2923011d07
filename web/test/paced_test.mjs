// A paced run in the page: once the sound plays, the pictures keep to the
// wall clock within 1 % over a stretch of the show, the sound never runs dry
// and the queue of sound ahead of the audio clock stays bounded.
import { options, runPage } from './page.mjs';

const WARM_UP_US = 3000000;    // show time before the stretch: the sound has started
const STRETCH_MS = 20000;      // wall time measured
const MAX_QUEUE_S = 0.5;       // sound queued ahead of what is heard, at most

export async function pacedTests({ browser, server }) {
  const prm = options([['KAV.003', 'KAV.051'], ['KAV.004', 'KAV.052']]);
  let measured = null;
  const { page } = await runPage(browser, server, `prm=${encodeURIComponent(prm)}`, {
    waitForDone: false,
    during: async (p) => {
      await p.waitForFunction((us) => window.kavShow.shownUs > us, { timeout: 120000, polling: 100 }, WARM_UP_US);
      const sample = () => p.evaluate(() => ({ wallMs: window.kavShow.shownAtMs, showUs: window.kavShow.shownUs,
        underruns: window.kavShow.stats.underruns, maxQueueS: window.kavShow.stats.maxQueueS }));
      const first = await sample();
      await p.evaluate(() => { window.kavShow.stats.maxQueueS = 0; });
      await new Promise((resolve) => { setTimeout(resolve, STRETCH_MS); });
      measured = { first, last: await sample() };
    },
  });
  await page.close();
  const { first, last } = measured;
  const wallMs = last.wallMs - first.wallMs;
  const showMs = (last.showUs - first.showUs) / 1000;
  const problems = [];
  if (Math.abs(showMs - wallMs) > wallMs / 100) problems.push(`${showMs.toFixed(0)} ms of show in ${wallMs.toFixed(0)} ms`);
  if (last.underruns !== 0) problems.push(`${last.underruns} underruns`);
  if (last.maxQueueS > MAX_QUEUE_S) problems.push(`${last.maxQueueS.toFixed(3)} s of sound queued`);
  return [{ name: `paced: ${showMs.toFixed(0)} ms of show in ${wallMs.toFixed(0)} ms, queue at most ` +
    `${last.maxQueueS.toFixed(3)} s`, ok: problems.length === 0, detail: problems.join('; ') }];
}
