// What every browser test needs: build/web served on a free port of the
// loopback, Debian's chromium headless, and a page of the show opened with
// URL options, run until it says it is done.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

export function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(folder, path.normalize(name));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export async function launchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.KAV_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding'],
  });
}

// Opens the page with `query` and waits (polling the page's own record) until
// it is done; `during(page)` may act on the page meanwhile.
// With waitForDone false it returns once `during` has.
export async function runPage(browser, server, query, { timeoutMs = 600000, during = null, waitForDone = true } = {}) {
  const page = await browser.newPage();
  const messages = [];
  page.on('console', (m) => messages.push(m.text()));
  page.on('pageerror', (e) => messages.push(`page error: ${e.message}`));
  const { port } = server.address();
  await page.goto(`http://127.0.0.1:${port}/index.html?${query}`);
  if (during) await during(page);
  if (!waitForDone) return { page, results: null };
  await page.waitForFunction(() => window.kavShow && window.kavShow.done && !window.kavShow.pending,
    { timeout: timeoutMs, polling: 200 });
  const results = await page.evaluate(() => window.kavShow);
  results.messages = messages;
  return { page, results };
}

// An options file as the setup writes it for a stereo card at 44100 Hz, with
// the launch lines [song, program] given.
export function options(lines) {
  const launch = lines.map(([song, program], i) => `${i === 0 ? ' ' : '/'} ${song} /sh:${program}\r\n`).join('');
  return `/d:DMA-SB-Stereo\r\n/f:44100\r\n/v:80\r\n${launch}`;
}
