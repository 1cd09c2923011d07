// The viewer's keys in a paced page, read from the page's own record: F1
// shows the overlay with the sound's offset, F2 and a hidden tab hold the
// show with its sound and it goes on where it stood, F3 jumps to the next
// scene, each press one scene on, from the main part into the end part, and
// a start inside the show comes at once.
import { options, runPage } from './page.mjs';

const WARM_UP_US = 2000000;    // show time before a key: the sound plays
const HOLD_MS = 1000;          // page time a pause is held
const RESUME_SLACK_US = 250000; // show time a resumed show may be past where it stood
const OVERLAY_SAMPLES = 20;    // overlays read, each of a later refresh

const PRM = options([['KAV.003', 'KAV.051'], ['KAV.004', 'KAV.052']]);
const state = (page) => page.evaluate(() => {
  const s = window.kavShow;
  return { refresh: s.refresh, shownUs: s.shownUs, paused: s.paused, soundState: s.soundState,
    overlay: s.overlay, maxBlockS: s.stats.maxBlockS, error: s.error };
});
const until = (page, predicate, arg) => page.waitForFunction(predicate, { timeout: 60000, polling: 50 }, arg);

// A page of the show, paced, its sound playing past the warm-up.
async function openShow(browser, server, query = '') {
  const { page } = await runPage(browser, server, `prm=${encodeURIComponent(PRM)}${query}`, {
    waitForDone: false,
    during: (p) => until(p, (us) => window.kavShow.shownUs > us && window.kavShow.soundState === 'running',
      WARM_UP_US),
  });
  return page;
}

// The overlay's A/V field in milliseconds, or null without one.
const avField = (overlay) => {
  const m = / A\/V ([+-]\d+) ms/.exec(overlay);
  return m ? Number(m[1]) : null;
};

// Two ways to hold the show, alike in what they must do.
const PAUSES = [
  { name: 'F2', hold: async (page) => page.keyboard.press('F2'), release: async (page) => page.keyboard.press('F2') },
  {
    name: 'a hidden tab',
    hold: async (page, browser) => {
      const other = await browser.newPage();
      await other.bringToFront();
      return other;
    },
    release: async (page, browser, other) => {
      await page.bringToFront();
      await other.close();
    },
  },
];

async function pauseCase({ browser, server }, { name, hold, release }) {
  const page = await openShow(browser, server);
  try {
    const held = await hold(page, browser);
    await until(page, () => window.kavShow.paused && window.kavShow.soundState === 'suspended');
    const stood = await state(page);
    // Held for a while of the page's time; any step of the show ends the wait at once.
    const t0 = await page.evaluate(() => performance.now());
    await until(page, ([t, refresh]) => performance.now() > t || window.kavShow.refresh !== refresh,
      [t0 + HOLD_MS, stood.refresh]);
    const during = await state(page);
    await release(page, browser, held);
    await until(page, (us) => !window.kavShow.paused && window.kavShow.soundState === 'running' &&
      window.kavShow.shownUs > us, stood.shownUs);
    const after = await state(page);
    const problems = [];
    if (during.refresh !== stood.refresh) problems.push(`refresh ${stood.refresh} went on to ${during.refresh} while held`);
    const jumpUs = after.shownUs - stood.shownUs;
    if (jumpUs > RESUME_SLACK_US) problems.push(`went on ${(jumpUs / 1000).toFixed(0)} ms past where it stood`);
    if (after.error) problems.push(after.error);
    return { name: `viewer: ${name} holds the show and its sound, it goes on ${(jumpUs / 1000).toFixed(0)} ms on`,
      ok: problems.length === 0, detail: problems.join('; ') };
  } finally {
    await page.close();
  }
}

// F1: the overlay, its A/V field within one block of sound over a stretch of refreshes.
async function overlayCase({ browser, server }) {
  const page = await openShow(browser, server);
  try {
    await page.keyboard.press('F1');
    const problems = [];
    const offsets = [];
    let refresh = -1;
    for (let i = 0; i < OVERLAY_SAMPLES; ++i) {
      await until(page, (r) => /refresh (\d+)/.test(window.kavShow.overlay) &&
        Number(/refresh (\d+)/.exec(window.kavShow.overlay)[1]) > r, refresh);
      const s = await state(page);
      refresh = Number(/refresh (\d+)/.exec(s.overlay)[1]);
      const av = avField(s.overlay);
      if (av === null) { problems.push(`no A/V field in "${s.overlay}"`); break; }
      offsets.push(av);
      if (Math.abs(av) > s.maxBlockS * 1000 + 1) problems.push(`A/V ${av} ms at refresh ${refresh}, a block is ${(s.maxBlockS * 1000).toFixed(1)} ms`);
    }
    // A page measuring nothing would show the lockstep's +0 every time.
    if (offsets.length > 0 && offsets.every((av) => av === 0)) problems.push('A/V always +0 ms: the page\'s offset never arrived');
    const range = offsets.length ? `${Math.min(...offsets)}..${Math.max(...offsets)} ms` : 'none';
    return { name: `viewer: F1 shows the overlay, A/V ${range}`, ok: problems.length === 0, detail: problems.join('; ') };
  } finally {
    await page.close();
  }
}

// F3: the next scene comes, the show paced and heard from it on.
async function nextSceneCase({ browser, server }) {
  const page = await openShow(browser, server, '&overlay=1');
  try {
    const sceneOf = (overlay) => overlay.split(' ').slice(0, 2).join(' ');
    const before = await state(page);
    await page.keyboard.press('F3');
    await until(page, (scene) => window.kavShow.overlay.split(' ').slice(0, 2).join(' ') !== scene,
      sceneOf(before.overlay));
    const jumped = await state(page);
    await until(page, (us) => window.kavShow.soundState === 'running' && window.kavShow.shownUs > us, jumped.shownUs);
    const problems = [];
    if (jumped.shownUs <= before.shownUs) problems.push(`show time went from ${before.shownUs} to ${jumped.shownUs} us`);
    if (sceneOf(jumped.overlay).split(' ')[0] !== sceneOf(before.overlay).split(' ')[0]) problems.push('left the part');
    return { name: `viewer: F3 goes from "${sceneOf(before.overlay)}" to "${sceneOf(jumped.overlay)}"`,
      ok: problems.length === 0, detail: problems.join('; ') };
  } finally {
    await page.close();
  }
}

// ?start=ripple in a paced page: the show comes at its scene at once (the
// held run takes a second or so; 2:21 of show in real time would be far past
// the wait), and paced with its sound from there.
async function startCase({ browser, server }) {
  const { page } = await runPage(browser, server, `prm=${encodeURIComponent(PRM)}&overlay=1&start=ripple`, {
    waitForDone: false,
    during: (p) => until(p, () => window.kavShow.overlay.startsWith('main ripple')),
  });
  try {
    const first = await state(page);
    // A second of pictures on, shown, with the sound playing.
    await until(page, (refresh) => window.kavShow.soundState === 'running' && window.kavShow.shownUs > 0 &&
      window.kavShow.refresh > refresh + 70, first.refresh);
    const scene = first.overlay.split(' ').slice(0, 2).join(' ');
    return { name: `viewer: ?start=ripple begins in "${scene}" and plays on`, ok: scene === 'main ripple',
      detail: scene === 'main ripple' ? '' : `the overlay says "${first.overlay}"` };
  } finally {
    await page.close();
  }
}

// F3 three times in the main part's last scene: each press one scene on, the
// jump going on into the end part, to its last scene, with no credits shown.
// Unpaced, so the start comes soon; the presses are in before the scene ends.
async function onwardCase({ browser, server }) {
  const { page } = await runPage(browser, server, `prm=${encodeURIComponent(PRM)}&overlay=1&fast=1&start=glossy`, {
    waitForDone: false,
    during: (p) => until(p, () => window.kavShow.overlay.startsWith('main glossy')),
  });
  try {
    for (let i = 0; i < 3; ++i) await page.keyboard.press('F3');
    // Every scene the overlay shows until the final picture's.
    const seen = await page.waitForFunction(() => {
      const scene = window.kavShow.overlay.split(' ').slice(0, 2).join(' ');
      window.kavSeen = [...new Set([...(window.kavSeen || []), scene])];
      return scene === 'end final' && window.kavSeen;
    }, { timeout: 60000, polling: 20 });
    const scenes = await seen.jsonValue();
    const ok = !scenes.includes('end credits');
    return { name: `viewer: F3 three times in "main glossy" shows ${scenes.map((x) => `"${x}"`).join(', ')}`, ok,
      detail: ok ? '' : 'the credits were shown: presses were lost' };
  } finally {
    await page.close();
  }
}

// A case whose page never reaches what it waits for fails by name.
const guarded = async (name, run) => {
  try {
    return await run();
  } catch (e) {
    return { name: `viewer: ${name}`, ok: false, detail: e.message };
  }
};

export async function viewerTests(context) {
  const outcomes = [await guarded('F1', () => overlayCase(context))];
  for (const pause of PAUSES) outcomes.push(await guarded(pause.name, () => pauseCase(context, pause)));
  outcomes.push(await guarded('F3', () => nextSceneCase(context)));
  outcomes.push(await guarded('F3 into the end part', () => onwardCase(context)));
  outcomes.push(await guarded('?start', () => startCase(context)));
  return outcomes;
}
