// The site's figures in headless Chromium, served from 127.0.0.1 (build the web preset first):
//   node bench/page_bench.mjs [SITE_DIR] [SECONDS]
// - each program's .wasm + .js, gzip-compressed (level 9): goal at most 150 KB;
// - the intro's first picture after navigation (median of five loads, sound on): goal at most 250 ms;
// - the intro with its sound started by a click, for SECONDS (60): pictures drawn a second (the zoom
//   changes the picture at every retrace: 70.086), the whole browser's processor time (every Chromium
//   process, from /proc) as a share of one core (goal at most half), and the sound worklet's underruns
//   (goal none).
import { readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { Browser, serveSite } from '../tests/web/chromium.mjs';

const site = resolve(process.argv[2] || 'build-web/site');
const seconds = Number(process.argv[3] || 60);

const kilobytes = (bytes) => (bytes / 1000).toFixed(1);
for (const program of ['adintro', 'appform']) {
  const sizes = ['js', 'wasm'].map((kind) => gzipSync(readFileSync(join(site, `${program}.${kind}`)), { level: 9 }).length);
  console.log(`${program}: .js ${kilobytes(sizes[0])} KB + .wasm ${kilobytes(sizes[1])} KB = ${kilobytes(sizes[0] + sizes[1])} KB compressed`);
}

// Processor time (user and system, in seconds) of a process and everything it started.
function treeCpuSeconds(root) {
  const parents = new Map(), times = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(+entry, +fields[1]);
      times.set(+entry, (+fields[11] + +fields[12]) / 100); // utime, stime in clock ticks (USER_HZ 100)
    } catch {
      /* gone meanwhile */
    }
  }
  let total = 0;
  for (const [pid, time] of times) {
    for (let p = pid; p; p = parents.get(p)) {
      if (p === root) {
        total += time;
        break;
      }
    }
  }
  return total;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const { server, base } = await serveSite(site);
const browser = await Browser.launch();
try {
  const firsts = [];
  for (let i = 0; i < 5; i++) {
    const page = await browser.newPage();
    await page.goto(`${base}adintro.html`);
    firsts.push(await page.waitFor('vyoPage.stats.firstPicture', 30));
    await browser.send('Target.closeTarget', { targetId: page.targetId });
  }
  console.log(`first picture after navigation: median ${median(firsts).toFixed(0)} ms (${firsts.map((t) => t.toFixed(0)).join(', ')})`);

  const page = await browser.newPage();
  await page.goto(`${base}adintro.html`);
  await page.waitFor('vyoPage.stats.pictures > 0', 30);
  await page.click(10, 10); // the gesture that starts the sound
  await page.waitFor('vyoPage.stats.pictures > 140', 30); // the sound under way
  const startPictures = await page.evaluate('vyoPage.stats.pictures');
  const startUnderruns = await page.evaluate('vyoPage.stats.underruns');
  const startCpu = treeCpuSeconds(browser.child.pid);
  const startWall = performance.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const wall = (performance.now() - startWall) / 1000;
  const cpu = treeCpuSeconds(browser.child.pid) - startCpu;
  const pictures = (await page.evaluate('vyoPage.stats.pictures')) - startPictures;
  const underruns = (await page.evaluate('vyoPage.stats.underruns')) - startUnderruns;
  console.log(`the intro for ${wall.toFixed(1)} s with sound: ${(pictures / wall).toFixed(2)} pictures a second, ` +
    `the browser ${(cpu / wall).toFixed(2)} of a core, ${underruns} sound underruns`);
  console.log(`the page said: ${page.console.join(' | ') || 'nothing'}`);
} finally {
  await browser.close();
  server.close();
}
