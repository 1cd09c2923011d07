// The whole show in the page, unpaced, against the native player's run of the
// same options file: every refresh's picture hash of both parts, and the
// sound each part hands to the audio against its stretch of the native --wav,
// for both builds.
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { options, runPage } from './page.mjs';

// What tonvex types into the last part of an unseen run: Escape at the final picture.
const LAST_KEYS = '24000:Esc';

const CASES = [
  { build: 'hardware reals', main: 'KAV.051', end: 'KAV.052' },
  { build: 'software reals', main: 'KAV.001', end: 'KAV.002' },
];

function runNative(show, prm) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kav-web-frames-'));
  try {
    fs.writeFileSync(path.join(dir, 'show.prm'), prm, 'latin1');
    const run = spawnSync(path.join(show, 'tonvex'), ['--wav', path.join(dir, 'show.wav'), path.join(dir, 'show.prm')], {
      cwd: show, encoding: 'latin1', timeout: 900000,
      env: { ...process.env, KAV_DISPLAY: 'capture', KAV_CAPTURE_HASHES: path.join(dir, 'hashes'), DISPLAY: '' },
    });
    return { code: run.status, stderr: run.stderr, hashes: fs.readFileSync(path.join(dir, 'hashes'), 'latin1'),
      wav: fs.readFileSync(path.join(dir, 'show.wav')) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The samples of a WAV file: its data chunk.
function wavData(wav) {
  for (let at = 12; at + 8 <= wav.length;) {
    const size = wav.readUInt32LE(at + 4);
    if (wav.toString('latin1', at, at + 4) === 'data') return wav.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  return Buffer.alloc(0);
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

function firstDifference(web, native) {
  const w = web.split('\n');
  const n = native.split('\n');
  for (let i = 0; i < Math.max(w.length, n.length); ++i) {
    if (w[i] !== n[i]) return `line ${i + 1}: page "${w[i] ?? ''}", native "${n[i] ?? ''}"`;
  }
  return '';
}

export async function framesTests({ browser, server, show }) {
  const outcomes = [];
  for (const c of CASES) {
    const prm = options([['KAV.003', c.main], ['KAV.004', c.end]]);
    const native = runNative(show, prm);
    const { page, results } = await runPage(browser, server,
      `prm=${encodeURIComponent(prm)}&fast=1&hashes=1&soundhash=1&lastkeys=${encodeURIComponent(LAST_KEYS)}`, { timeoutMs: 900000 });
    await page.close();
    const problems = [];
    if (native.code !== 0) problems.push(`the native show ended with ${native.code}: ${native.stderr}`);
    if (results.error) problems.push(results.error);
    for (const program of [c.main, c.end]) {
      const part = results.programs.find((p) => p.program === program);
      if (!part || part.code !== 0) problems.push(`${program} ended with ${part ? part.code : 'nothing'}`);
    }
    const pageHashes = (results.hashes[c.main] || '') + (results.hashes[c.end] || '');
    const frames = firstDifference(pageHashes, native.hashes);
    outcomes.push({ name: `frames, ${c.build}: every refresh as natively (${native.hashes.split('\n').length - 1})`,
      ok: problems.length === 0 && frames === '', detail: [...problems, frames].filter(Boolean).join('; ') });

    const data = wavData(native.wav);
    const sound = [];
    let at = 0;
    for (const program of [c.main, c.end]) {
      const part = results.sound[program] || { frames: 0, hash: '' };
      const stretch = data.subarray(at, at + part.frames * 4);
      at += part.frames * 4;
      if (part.hash !== sha256(stretch)) sound.push(`${program}: ${part.frames} frames unlike the native stretch`);
    }
    if (at !== data.length) sound.push(`the page's parts have ${at / 4} frames, the native show ${data.length / 4}`);
    outcomes.push({ name: `sound, ${c.build}: each part's samples as the native --wav's stretch`,
      ok: problems.length === 0 && sound.length === 0, detail: [...problems, ...sound].join('; ') });
  }
  return outcomes;
}
