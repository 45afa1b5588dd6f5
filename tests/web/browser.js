// Debian's chromium, headless, driven through its DevTools protocol over a
// pipe (--remote-debugging-pipe: the browser reads commands on its file
// descriptor 3 and writes answers and events on 4, JSON messages ended by a
// NUL byte), and a static server on 127.0.0.1 for the page under test. No
// port of the browser's and no package beyond chromium and node.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const chromium = process.env.TRAILS_CHROMIUM || '/usr/lib/chromium/chromium';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.trails': 'application/octet-stream',
};

// Serves the files of `folder` on a free port of 127.0.0.1; resolves to the
// server, whose `url` is the folder's address.
function serveFolder(folder) {
  return new Promise((resolve, reject) => {
    const server = http.createServer((request, response) => {
      const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
      const file = path.join(folder, name.endsWith('/') ? name + 'index.html' : name);
      if (!file.startsWith(folder)) {
        response.writeHead(403).end();
        return;
      }
      fs.readFile(file, (error, data) => {
        if (error) {
          response.writeHead(404).end();
          return;
        }
        response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
        response.end(data);
      });
    });
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
}

class Browser {
  constructor() {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'trails-chromium-'));
    this.child = childProcess.spawn(chromium, [
      '--headless=new', '--remote-debugging-pipe', '--no-sandbox', '--no-first-run',
      '--no-default-browser-check', '--mute-audio', `--user-data-dir=${this.profile}`,
      '--window-size=1000,700', 'about:blank',
    ], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    this.stderr = '';
    this.child.stdio[2].on('data', (d) => { this.stderr += d; });
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
    let pending = Buffer.alloc(0);
    this.child.stdio[4].on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      let end;
      while ((end = pending.indexOf(0)) >= 0) {
        const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
        pending = pending.subarray(end + 1);
        this.receive(message);
      }
    });
    this.child.on('exit', () => {
      for (const [, w] of this.waiting) {
        w.reject(new Error('chromium ended: ' + this.stderr.slice(-2000)));
      }
      this.waiting.clear();
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const w = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (!w) return;
      if (message.error) {
        w.reject(new Error(`${w.method}: ${message.error.message}`));
      } else {
        w.resolve(message.result);
      }
      return;
    }
    for (const listener of this.listeners) {
      listener(message);
    }
  }

  // Sends one command; resolves to its result.
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, {resolve, reject, method});
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // Opens a tab and attaches to it; resolves to a Page.
  async open() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId);
    await page.start();
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), this.exited]);
    } catch (e) {
      // It may end before it answers.
    }
    await Promise.race([this.exited, new Promise((r) => setTimeout(r, 5000))]);
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    fs.rmSync(this.profile, {recursive: true, force: true});
  }
}

// One tab: commands to it, and every error it reports (exceptions, console
// errors, the browser's own error entries) gathered in `errors`.
class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.errors = [];
    this.events = [];
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      this.events.push(m);
      if (m.method === 'Runtime.exceptionThrown') {
        const d = m.params.exceptionDetails;
        this.errors.push('exception: ' + ((d.exception && d.exception.description) || d.text));
      } else if (m.method === 'Runtime.consoleAPICalled' && (m.params.type === 'error' || m.params.type === 'assert')) {
        this.errors.push('console.error: ' + m.params.args.map((a) => a.value ?? a.description).join(' '));
      } else if (m.method === 'Log.entryAdded' && m.params.entry.level === 'error') {
        this.errors.push('log: ' + m.params.entry.text + (m.params.entry.url ? ' ' + m.params.entry.url : ''));
      }
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async start() {
    await this.send('Page.enable');
    await this.send('Runtime.enable');
    await this.send('Log.enable');
  }

  // Resolves once an event `method` comes after `since` (an index in events).
  waitForEvent(method, since, timeoutMs) {
    return this.waitFor(() => this.events.slice(since).some((e) => e.method === method), timeoutMs, method);
  }

  // Loads `url` and waits for its load event.
  async load(url, timeoutMs = 30000) {
    const since = this.events.length;
    await this.send('Page.navigate', {url});
    await this.waitForEvent('Page.loadEventFired', since, timeoutMs);
  }

  async reload(timeoutMs = 30000) {
    const since = this.events.length;
    await this.send('Page.reload');
    await this.waitForEvent('Page.loadEventFired', since, timeoutMs);
  }

  // The value of a JavaScript expression in the page (awaited when a promise).
  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
    if (r.exceptionDetails) {
      throw new Error(`${expression}: ${(r.exceptionDetails.exception || {}).description || r.exceptionDetails.text}`);
    }
    return r.result.value;
  }

  // Resolves when `condition` (a function, or an expression evaluated in
  // the page) becomes true; rejects, naming `what`, after `timeoutMs`: the
  // page never showed it.
  async waitFor(condition, timeoutMs, what) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = typeof condition === 'function' ? await condition() : await this.evaluate(condition);
      if (value) return value;
      if (Date.now() > deadline) {
        throw new Error(`waited ${timeoutMs} ms for ${what || condition}`);
      }
      await new Promise((r) => setTimeout(r, 10));
    }
  }

  // A key going down or up, by its place (`code`) and what the layout
  // makes of it (`key`), as a French keyboard sends KeyW with key "z".
  key(type, code, key, extra = {}) {
    const params = {type, code, key, ...extra};
    if (type === 'keyDown' && key.length === 1 && !extra.modifiers) params.text = key;
    const vk = virtualKeys[code];
    if (vk) params.windowsVirtualKeyCode = vk;
    return this.send('Input.dispatchKeyEvent', params);
  }

  async press(code, key, extra = {}) {
    await this.key('keyDown', code, key, extra);
    await this.key('keyUp', code, key, extra);
  }
}

// The virtual key codes the browser needs for its own actions on a key.
const virtualKeys = {
  ArrowUp: 38, ArrowDown: 40, ArrowLeft: 37, ArrowRight: 39, Space: 32, Enter: 13, Tab: 9, Escape: 27,
  F1: 112, F2: 113, F11: 122, KeyW: 87, KeyQ: 81, KeyM: 77, KeyA: 65, PageUp: 33, PageDown: 34,
};

module.exports = {Browser, serveFolder};
