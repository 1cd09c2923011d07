// An Escape typed into the page ends the end part's final picture, as it does
// natively: the page runs the end part until it shows the picture the native
// end part stands on before its Escape (the canvas's own pixels, too, give
// that picture's hash), then the browser types Escape; the part must end with
// 0 and print what the native part prints.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { options, runPage } from './page.mjs';

const END_PRM = options([['KAV.004', 'KAV.052']]);

const ESCAPE_MS = 300000;  // long past the end of the credits
const FINAL_REFRESH = ESCAPE_MS * 70 / 1000 - 1;

function nativeFinalPicture(show) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kav-web-escape-'));
  try {
    const run = spawnSync(path.join(show, 'KAV.052'), [], {
      cwd: show, encoding: 'latin1', timeout: 300000,
      env: { ...process.env, KAV_DISPLAY: 'capture', KAV_CAPTURE_HASHES: path.join(dir, 'hashes'),
        KAV_KEYS: `${ESCAPE_MS}:Esc` },
    });
    const line = fs.readFileSync(path.join(dir, 'hashes'), 'latin1').split('\n')
      .find((l) => l.startsWith(String(FINAL_REFRESH).padStart(6, '0')));
    return { code: run.status, stdout: run.stdout, hash: line ? line.split(' ')[2] : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const lines = (text) => text.replace(/\r/g, '').split('\n').filter((l) => l !== '');

export async function escapeTests({ browser, server, show }) {
  const native = nativeFinalPicture(show);
  const problems = [];
  if (native.code !== 0 || !native.hash) problems.push(`the native end part gave ${native.code} without its picture`);
  let typed = false;
  let shown = '';
  const { page, results } = await runPage(browser, server, `prm=${encodeURIComponent(END_PRM)}&fast=1&hashes=1`, {
    timeoutMs: 300000,
    during: async (p) => {
      if (!native.hash) return;
      await p.waitForFunction((h) => window.kavShow.hash === h || window.kavShow.done, { timeout: 300000, polling: 100 },
        native.hash);
      // What the canvas shows of it, hashed as the capture hashes its picture.
      await p.waitForFunction(() => document.getElementById('screen').width === 640, { timeout: 60000, polling: 100 });
      await new Promise((resolve) => { setTimeout(resolve, 500); });
      shown = await p.evaluate(() => {
        const screen = document.getElementById('screen');
        const rgba = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
        let hash = 0xcbf29ce484222325n;
        for (let i = 0; i < rgba.length; i += 4) {
          for (const byte of [rgba[i + 2], rgba[i + 1], rgba[i]]) hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & ((1n << 64n) - 1n);
        }
        return hash.toString(16).padStart(16, '0');
      });
      typed = await p.evaluate(() => !window.kavShow.done);
      if (typed) await p.keyboard.press('Escape');
    },
  });
  await page.close();
  const part = results.programs.find((p) => p.program === 'KAV.052');
  if (native.hash && !typed) problems.push('the page never showed the final picture, or ended before the Escape');
  if (native.hash && shown !== native.hash) problems.push(`the canvas shows ${shown}, the native picture is ${native.hash}`);
  if (!part || part.code !== 0) problems.push(`the end part ended with ${part ? part.code : 'nothing'}`);
  else if (JSON.stringify(lines(part.output)) !== JSON.stringify(lines(native.stdout))) {
    problems.push(`it printed ${JSON.stringify(part.output)}, natively ${JSON.stringify(native.stdout)}`);
  }
  return [{ name: 'escape ends the final picture', ok: problems.length === 0, detail: problems.join('; ') }];
}
