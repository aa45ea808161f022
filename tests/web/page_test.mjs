// The site in headless Chromium, served from 127.0.0.1: the intro ended by a key script, by real keys
// (the first of which only starts the sound) and by a tap, the PC stopped while its tab is hidden, the
// form's answer file offered with the desktop build's bytes, a shot in a key script offered, and the
// page inside another site's iframe. Pictures are compared at the VGA's own size with the desktop
// build's --screenshot.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Browser, serveSite } from './chromium.mjs';

const site = process.env.SITE_DIR;
const desktop = { adintro: process.env.DESKTOP_ADINTRO, appform: process.env.DESKTOP_APPFORM };
if (!site || !desktop.adintro || !desktop.appform) {
  console.error('page_test.mjs: SITE_DIR, DESKTOP_ADINTRO and DESKTOP_APPFORM are unset: run it with ctest --preset web');
  process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), 'vyo-page-test-'));
const formScript = '<Enter>ABCHandy<Enter>Real Name<Enter>me@example.org<Enter>C<Enter>YYY12<Up><Enter>';

// The desktop build's run of `program` in `folder` with these arguments.
function runDesktop(program, args, folder) {
  execFileSync(desktop[program], ['--display=none', ...args], { cwd: folder, stdio: ['ignore', 'ignore', 'inherit'] });
}

// A PNG's pixels as red, green, blue bytes, read by netpbm's pngtopnm (a binary PPM).
function pngPixels(path) {
  const ppm = execFileSync('pngtopnm', [path]);
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString('latin1', 0, 32));
  assert.ok(header, `${path} is no 8-bit PPM`);
  return { width: +header[1], height: +header[2], rgb: ppm.subarray(header[0].length) };
}

async function canvasPicture(page) {
  const picture = await page.evaluate(
    '(() => { const p = vyoPage.pictureRgb(); return { width: p.width, height: p.height, rgb: Array.from(p.rgb) }; })()',
  );
  return { width: picture.width, height: picture.height, rgb: Buffer.from(picture.rgb) };
}

// The bounding box of the pixels where two pictures of one size differ, or null.
function difference(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height], 'the pictures differ in size');
  let box = null;
  for (let y = 0; y < a.height; y++)
    for (let x = 0; x < a.width; x++) {
      const i = 3 * (y * a.width + x);
      if (a.rgb[i] === b.rgb[i] && a.rgb[i + 1] === b.rgb[i + 1] && a.rgb[i + 2] === b.rgb[i + 2]) continue;
      box = box || { left: x, top: y, right: x, bottom: y };
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
    }
  return box;
}

// The bytes of the file the page offers under `name`.
async function offered(page, name) {
  const bytes = await page.evaluate(`(async () => {
    const link = document.querySelector('#files a[download="${name}"]');
    if (!link) return null;
    return Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
  })()`);
  return bytes && Buffer.from(bytes);
}

const exitStatus = 'document.body.dataset.exitStatus';

const cases = {
  async 'a key script ends the intro with the end picture on the canvas'(browser, base) {
    const page = await browser.newPage();
    await page.goto(`${base}adintro.html?keys=${encodeURIComponent('<wait:3><shot:zoom.png>x')}&speed=fast`);
    assert.equal(await page.waitFor(exitStatus, 60), '0');
    runDesktop('adintro', ['--keys=<wait:3><shot:zoom.png>x', '--screenshot=end.png'], work);
    assert.equal(difference(await canvasPicture(page), pngPixels(join(work, 'end.png'))), null);
    const shot = await offered(page, 'zoom.png');
    assert.ok(shot, 'the shot is offered');
    assert.equal(shot.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([shot.readUInt32BE(16), shot.readUInt32BE(20)], [320, 200]);
  },

  async 'real keys: the first starts the sound and is not typed, the next ends the intro'(browser, base) {
    const page = await browser.newPage();
    await page.goto(`${base}adintro.html`);
    await page.waitFor('vyoPage.stats.pictures > 20', 30, 'the intro under way');
    assert.equal(await page.evaluate("document.getElementById('overlay').hidden"), false, 'the overlay asks for a key');
    await page.press('x');
    assert.equal(await page.evaluate("document.getElementById('overlay').hidden"), true, 'the overlay is gone');
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await page.evaluate(exitStatus), undefined, 'the key that started the sound ended the intro');
    await page.press('x');
    assert.equal(await page.waitFor(exitStatus, 30), '0');
    // The end picture as the desktop's: the cursor's blink phase depends on when the key came, so it is
    // one of the desktop's end pictures with the key pressed over half a second of the blink's cycle.
    const picture = await canvasPicture(page);
    const ends = [];
    for (let i = 0; i < 10; i++) {
      const name = `end-${i}.png`;
      runDesktop('adintro', [`--keys=<wait:${(3 + 0.05 * i).toFixed(2)}>x`, `--screenshot=${name}`], work);
      ends.push(pngPixels(join(work, name)));
    }
    assert.ok(new Set(ends.map((end) => end.rgb.toString('base64'))).size > 1, 'the desktop\'s ends show both blink phases');
    assert.ok(ends.some((end) => difference(picture, end) === null), "the end picture is none of the desktop's");
    assert.ok(await page.evaluate("!document.getElementById('run-again').hidden"), 'a button runs it again');
  },

  async 'a tap on a touch screen is a key: it ends the intro'(browser, base) {
    const page = await browser.newPage();
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    await page.goto(`${base}adintro.html?audio=0`);
    await page.waitFor('vyoPage.stats.pictures > 20', 30, 'the intro under way');
    for (const type of ['touchStart', 'touchEnd'])
      await page.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchStart' ? [{ x: 100, y: 100 }] : [] });
    assert.equal(await page.waitFor(exitStatus, 30), '0');
  },

  async 'a hidden tab stops the PC, which goes on where it stood when shown again'(browser, base) {
    const page = await browser.newPage();
    await page.goto(`${base}adintro.html?audio=0`);
    await page.waitFor('vyoPage.stats.pictures > 20', 30, 'the intro under way');
    const pictures = () => page.evaluate('vyoPage.stats.pictures');
    const other = await browser.newPage(); // in front: the intro's tab is hidden
    await browser.send('Target.activateTarget', { targetId: other.targetId });
    await page.waitFor('document.hidden', 5);
    await new Promise((r) => setTimeout(r, 300)); // the PC's next look at the page
    const hidden = await pictures();
    await new Promise((r) => setTimeout(r, 1500));
    assert.ok((await pictures()) - hidden <= 2, 'the PC went on while its tab was hidden');
    await browser.send('Target.closeTarget', { targetId: other.targetId });
    await page.waitFor('!document.hidden', 5);
    const shown = await pictures();
    const since = Date.now();
    await new Promise((r) => setTimeout(r, 1000));
    const rate = ((await pictures()) - shown) / ((Date.now() - since) / 1000);
    // At the VGA's pace again: no burst of the frames the hidden time would have had.
    assert.ok(rate > 50 && rate < 80, `${rate.toFixed(1)} pictures a second once shown again`);
  },

  async "Ctrl+C on the form is the PC's Ctrl-Break: the runtime ends it with 255"(browser, base) {
    const page = await browser.newPage();
    await page.goto(`${base}appform.html?audio=0`);
    await page.waitFor('vyoPage.stats.pictures > 0', 30, 'the form on the screen');
    await new Promise((r) => setTimeout(r, 500)); // waiting for a key on its menu
    await page.press('c', 2);
    assert.equal(await page.waitFor(exitStatus, 30), '255');
  },

  async "the form's answer file is offered with the desktop build's bytes"(browser, base) {
    const page = await browser.newPage();
    await page.goto(`${base}appform.html?keys=${encodeURIComponent(formScript)}&speed=fast&audio=0`);
    assert.equal(await page.waitFor(exitStatus, 60), '0');
    runDesktop('appform', [`--keys=${formScript}`], work);
    const answers = await offered(page, 'coderapp.ABC');
    assert.ok(answers, 'coderapp.ABC is offered');
    assert.ok(answers.equals(readFileSync(join(work, 'coderapp.ABC'))), 'the answer file has the desktop build\'s bytes');
  },

  async "inside another site's iframe"(browser, base) {
    const outer = createServer((request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end(`<!DOCTYPE html><iframe src="${base}adintro.html?keys=%3Cwait:1%3Ex&speed=fast" width="640" height="520"></iframe>`);
    });
    await new Promise((r) => outer.listen(0, '127.0.0.2', r));
    try {
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.2:${outer.address().port}/`);
      // The framed page is a target of its own (another site's process): attach to it and look inside.
      const until = Date.now() + 30000;
      let target;
      while (!(target = (await browser.send('Target.getTargets')).targetInfos.find(
        (t) => t.type === 'iframe' && t.url.includes('adintro.html'),
      ))) {
        if (Date.now() > until) throw new Error('the iframe never loaded');
        await new Promise((r) => setTimeout(r, 100));
      }
      const framed = await browser.attach(target.targetId);
      assert.equal(await framed.waitFor(exitStatus, 60), '0');
      assert.equal((await canvasPicture(framed)).width, 720);
    } finally {
      outer.close();
    }
  },
};

const { server, base } = await serveSite(site);
const browser = await Browser.launch();
let failed = 0;
try {
  for (const [name, run] of Object.entries(cases)) {
    try {
      await run(browser, base);
      console.log(`ok: ${name}`);
    } catch (error) {
      failed++;
      console.log(`FAILED: ${name}\n${error.stack}`);
    }
  }
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
if (failed && browser.chromiumLog) console.log(`chromium said:\n${browser.chromiumLog.slice(-4000)}`);
process.exit(failed ? 1 : 0);
