// Headless Chromium for the page tests and the page benchmark, driven over the DevTools protocol on a
// pipe (--remote-debugging-pipe: JSON messages ended by a NUL byte, ours on its fd 3, its on fd 4), and
// the site served from 127.0.0.1 by a static server of our own.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Serves `root` as any static host would; resolves to the server and its base address.
export function serveSite(root) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(root, path.endsWith('/') ? path + 'index.html' : path);
    if (!file.startsWith(root) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, base: `http://127.0.0.1:${server.address().port}/` })),
  );
}

export class Browser {
  static async launch(extraFlags = []) {
    const profile = mkdtempSync(join(tmpdir(), 'vyo-chromium-'));
    const flags = [
      '--headless=new',
      '--remote-debugging-pipe',
      `--user-data-dir=${profile}`,
      '--no-first-run',
      '--no-default-browser-check',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-dev-shm-usage', // a container's /dev/shm is often too small for it
      // The tests run as root in CI, where Chromium's sandbox cannot start.
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      ...extraFlags,
      'about:blank',
    ];
    const child = spawn(process.env.CHROMIUM || '/usr/bin/chromium', flags, {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
      detached: true, // a process group of its own, so that a Chromium that hangs goes with its helpers
    });
    const browser = new Browser(child, profile);
    child.stderr.on('data', (d) => (browser.chromiumLog += d));
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.chromiumLog = '';
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffered = '';
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        if (message.id && this.pending.has(message.id)) {
          const { resolve, reject, method } = this.pending.get(message.id);
          this.pending.delete(message.id);
          if (message.error) reject(new Error(`${method}: ${message.error.message}`));
          else resolve(message.result);
        } else if (message.method) {
          for (const listener of this.listeners) listener(message);
        }
      }
    });
    this.exited = new Promise((resolve) => child.on('exit', resolve));
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) });
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(message + '\0');
    });
  }

  // A new tab at about:blank, with its console collected.
  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    return this.attach(targetId);
  }

  // A page that is there already (a tab, a frame of another site's process), with its console collected.
  async attach(targetId) {
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    this.listeners.push((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Runtime.consoleAPICalled')
        page.console.push(message.params.args.map((a) => a.value ?? a.description).join(' '));
      if (message.method === 'Runtime.exceptionThrown')
        page.console.push('exception: ' + JSON.stringify(message.params.exceptionDetails.exception?.description));
    });
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  // Chromium closed as it closes itself, its helper processes with it, and its profile removed.
  async close() {
    this.send('Browser.close').catch(() => {});
    const closed = await Promise.race([this.exited.then(() => true), new Promise((r) => setTimeout(r, 5000, false))]);
    if (!closed) {
      process.kill(-this.child.pid, 'SIGKILL');
      await this.exited;
    }
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.console = [];
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async goto(url) {
    await this.send('Page.navigate', { url });
  }

  // The value of a JavaScript expression in the page (awaited when it is a promise).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
      expression,
      awaitPromise: true,
      returnByValue: true,
    });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description}`);
    return result.value;
  }

  // Waits until `expression` is truthy in the page; its value.
  async waitFor(expression, seconds, what = expression) {
    const until = Date.now() + seconds * 1000;
    for (;;) {
      const value = await this.evaluate(expression).catch(() => undefined);
      if (value) return value;
      if (Date.now() > until)
        throw new Error(`waited ${seconds} s for ${what}; the page said:\n  ${this.console.join('\n  ')}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // A key pressed and released as the keyboard sends it (what the page's keydown handler sees), with
  // the DevTools protocol's modifier bits (Alt 1, Ctrl 2, Meta 4, Shift 8).
  async press(key, modifiers = 0) {
    const text = key.length === 1 && !(modifiers & 2) ? key : undefined;
    await this.send('Input.dispatchKeyEvent', { type: 'keyDown', key, text, modifiers });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', key, modifiers });
  }

  async click(x, y) {
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
  }
}
