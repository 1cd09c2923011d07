// The browser tests: the page of build/web in Debian's chromium, headless,
// compared with the native programs of the show folder. Run by
// tools/test_web.sh; prints one line per case and "N passed, N failed".
import { serve, launchBrowser } from './page.mjs';
import { escapeTests } from './escape_test.mjs';
import { framesTests } from './frames_test.mjs';
import { pacedTests } from './paced_test.mjs';
import { setupTests } from './setup_test.mjs';
import { viewerTests } from './viewer_test.mjs';

const web = process.env.KAV_WEB_DIR;
const show = process.env.KAV_SHOW_DIR;
if (!web || !show) {
  console.error('run.mjs: KAV_WEB_DIR and KAV_SHOW_DIR name the web folder and the native show folder');
  process.exit(2);
}

const GROUPS = [setupTests, escapeTests, framesTests, pacedTests, viewerTests];
const server = await serve(web);
const browser = await launchBrowser();
let passed = 0;
let failed = 0;
try {
  for (const group of GROUPS) {
    for (const outcome of await group({ browser, server, show })) {
      if (outcome.ok) ++passed;
      else ++failed;
      console.log(`${outcome.ok ? 'ok  ' : 'FAIL'} ${outcome.name}${outcome.ok ? '' : `: ${outcome.detail}`}`);
    }
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
