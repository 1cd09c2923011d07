// The setup in the page: each key sequence gives the exit code and SNX.PRM the
// native setup gives for the same keys, and the settings it keeps come back
// from the browser's storage for `?x`, as SNX.CFG does for `setup x`.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { runPage } from './page.mjs';

// Keys as the native setup's tests type them: from 1.5 s, one each 200 ms.
const keys = (...names) => names.map((k, i) => `${1500 + 200 * i}:${k}`).join(',');

// Each case runs in the page and natively; `again` runs the setup a second
// time with the settings the first one stored (nothing fresh, argument x).
const CASES = [
  { name: 'first run to a plain SoundBlaster', keys: keys('Up', 'Up', 'Up', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter') },
  { name: 'no sound', keys: keys('Esc', 'Enter') },
  { name: 'a changed rate', keys: keys('Up', 'Up', 'Up', 'Enter', 'End', 'Up', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter') },
  { name: 'exit to DOS writes nothing', keys: keys('Esc', 'End', 'Enter') },
  { name: 'stored settings skip the menus', keys: keys('Up', 'Up', 'Up', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter'), again: true },
];

function runNative(show, dir, args, script) {
  const run = spawnSync(path.join(show, 'setup'), args, {
    cwd: dir, encoding: 'latin1', timeout: 120000,
    env: { ...process.env, KAV_DISPLAY: 'none', KAV_KEYS: script, DISPLAY: '', WAYLAND_DISPLAY: '' },
  });
  const prm = path.join(dir, 'SNX.PRM');
  return { code: run.status, prm: fs.existsSync(prm) ? fs.readFileSync(prm, 'latin1') : null };
}

async function runInPage(browser, server, query) {
  const { page, results } = await runPage(browser, server, `${query}&fast=1&only=setup`, { timeoutMs: 120000 });
  await page.close();
  const setup = results.programs.find((p) => p.program === 'setup');
  return { code: setup ? setup.code : null, prm: results.files['SNX.PRM'] ?? null, error: results.error };
}

export async function setupTests({ browser, server, show }) {
  const outcomes = [];
  for (const c of CASES) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kav-web-setup-'));
    try {
      fs.copyFileSync(path.join(show, 'SNX.NFO'), path.join(dir, 'SNX.NFO'));
      const runs = [[runNative(show, dir, [], c.keys),
        await runInPage(browser, server, `fresh=1&keys=${encodeURIComponent(c.keys)}`)]];
      if (c.again) runs.push([runNative(show, dir, ['x'], ''), await runInPage(browser, server, 'x')]);
      const problems = [];
      runs.forEach(([native, web], i) => {
        const which = i === 0 ? 'first run' : 'second run (x)';
        if (web.error) problems.push(`${which}: ${web.error}`);
        if (web.code !== native.code) problems.push(`${which}: exit code ${web.code}, native ${native.code}`);
        if (web.prm !== native.prm) problems.push(`${which}: SNX.PRM ${JSON.stringify(web.prm)}, native ${JSON.stringify(native.prm)}`);
      });
      if (c.again && runs[1][0].code !== 0) problems.push('the native second run did not take the stored settings');
      outcomes.push({ name: `setup: ${c.name}`, ok: problems.length === 0, detail: problems.join('; ') });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
  return outcomes;
}
