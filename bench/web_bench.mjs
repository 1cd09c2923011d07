// The web build's figures, side by side with the native programs: the whole
// show in virtual time, the cost of each refresh in the page by scene, the
// time from opening the page to the setup's first screen, and the download
// sizes. Run by bench/web.sh, which says how.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchBrowser, options, runPage, serve } from './page.mjs';

const web = process.env.KAV_WEB_DIR;
const show = process.env.KAV_SHOW_DIR;
const prm = options([['KAV.003', 'KAV.051'], ['KAV.004', 'KAV.052']]);

// The scenes and their show times from the native player.
function scenes() {
  const file = path.join(os.tmpdir(), `kav-web-bench-${process.pid}.prm`);
  fs.writeFileSync(file, prm, 'latin1');
  const out = spawnSync(path.join(show, 'tonvex'), ['--scenes', file], { cwd: show, encoding: 'latin1' }).stdout;
  fs.rmSync(file);
  return out.split('\n').slice(1).filter(Boolean).map((line) => {
    const [name, , , time] = line.trim().split(/\s+/);
    const [m, s] = time.split(':');
    return { name, us: (Number(m) * 60 + Number(s)) * 1e6 };
  });
}

function nativeShowSeconds() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kav-web-bench-'));
  fs.writeFileSync(path.join(dir, 'show.prm'), prm, 'latin1');
  const start = process.hrtime.bigint();
  // Every refresh made into a picture and hashed, as the page does with hashes=1.
  spawnSync(path.join(show, 'tonvex'), ['--wav', '/dev/null', path.join(dir, 'show.prm')], {
    cwd: show, env: { ...process.env, KAV_DISPLAY: 'capture', KAV_CAPTURE_HASHES: '/dev/null', DISPLAY: '' } });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  fs.rmSync(dir, { recursive: true, force: true });
  return seconds;
}

const server = await serve(web);
const browser = await launchBrowser();
try {
  const native = nativeShowSeconds();
  const query = `prm=${encodeURIComponent(prm)}&fast=1&lastkeys=${encodeURIComponent('24000:Esc')}`;
  const started = Date.now();
  const timed = await runPage(browser, server, `${query}&hashes=1`, { timeoutMs: 900000 });
  const inPage = (Date.now() - started) / 1000;
  await timed.page.close();
  console.log(`load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores`);
  console.log(`whole show in virtual time, every refresh a picture and its hash: page ${inPage.toFixed(1)} s, ` +
    `native ${native.toFixed(1)} s, ${(inPage / native).toFixed(2)}x`);

  const { page, results } = await runPage(browser, server, `${query}&costs=1`, { timeoutMs: 900000 });
  await page.close();
  const table = scenes();
  const costs = results.costs;  // [refresh, ms] of every refresh presented
  console.log('per refresh in the page (render, convert, put), by scene: mean / worst ms');
  for (const [i, scene] of table.entries()) {
    const end = i + 1 < table.length ? table[i + 1].us : Infinity;
    const own = costs.filter(([refresh]) => refresh * 1e6 / 70 >= scene.us && refresh * 1e6 / 70 < end).map(([, ms]) => ms);
    if (own.length === 0) continue;
    const mean = own.reduce((a, b) => a + b, 0) / own.length;
    console.log(`  ${scene.name.padEnd(9)} ${mean.toFixed(3)} / ${Math.max(...own).toFixed(3)} (${own.length} refreshes)`);
  }

  const first = await browser.newPage();
  const { port } = server.address();
  await first.goto(`http://127.0.0.1:${port}/index.html?fresh=1`);
  await first.waitForFunction(() => window.kavShow.firstPictureMs > 0, { timeout: 60000, polling: 10 });
  const firstMs = await first.evaluate(() => window.kavShow.firstPictureMs);
  await first.close();
  console.log(`opening the page to the setup's first screen: ${firstMs.toFixed(0)} ms`);

  const gz = (file) => zlib.gzipSync(fs.readFileSync(path.join(web, file)), { level: 9 }).length;
  const all = fs.readdirSync(web);
  const total = all.reduce((n, f) => n + gz(f), 0);
  const songs = gz('KAV.003') + gz('KAV.004');
  // The show downloads everything but the software-reals module pair.
  const shown = all.filter((f) => !f.startsWith('KAV.001')).reduce((n, f) => n + gz(f), 0);
  const mb = (b) => (b / 1048576).toFixed(2);
  console.log(`download, gzip -9: the show ${mb(shown)} MB (the songs ${mb(songs)} MB), build/web ${mb(total)} MB`);
} finally {
  await browser.close();
  server.close();
}
