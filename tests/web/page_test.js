// The game's page in a real browser (headless chromium), driven by key
// events and read from its canvas: the start screen shows; a pad plugged
// in is named there; M turns sound off and on; its choices change, the
// colours to bright ones and back; Enter
// starts a game; KeyW sent as "z" (a French Z) steers player 2 up; a 5 ms
// tap steers player 1; F1 shows the help and takes it away, and so does a
// loss of focus; a game ends on its result screen; the run, ended, is
// downloaded with the page's button and verifies natively and in node; a
// run from the desktop opens in the viewer and a damaged one gets the
// page's note; storage refused is said once and the game plays; the page
// logs no error.
//
// usage: node page_test.js PAGE_FOLDER SOURCE_ROOT TRAILS TRAILS_VERIFY_JS
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Browser, serveFolder} = require('./browser');
const {readFont, readPalette, readPicture} = require('./picture');

const [folder, root, trails, verifier] = process.argv.slice(2).map((p) => path.resolve(p));
const palette = readPalette(root);
const font = readFont(root);
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'trails-page-downloads-'));
const wait = 10000;
const colors = {black: 0, cyan: 3, green: 2, yellow: 14};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until the page's picture satisfies `test`; resolves to it.
async function pictureWhere(page, test, what) {
  let last = null;
  try {
    return await page.waitFor(async () => {
      last = await readPicture(page, palette);
      return test(last) ? last : null;
    }, wait, what);
  } catch (e) {
    if (last) e.message += `; the picture's lines: ${JSON.stringify(lines(last))}`;
    throw e;
  }
}

// The picture's text, line by line wherever a line of text starts.
function lines(picture) {
  const found = [];
  for (let y = 0; y + 8 <= picture.h; y++) {
    const text = picture.textAt(font, 0, y, 40).replace(/\?/g, ' ').trim();
    if (text.length > 2 && !found.includes(text)) found.push(text);
  }
  return found;
}

const shows = (text) => (p) => p.find(font, text) !== null;

function borderDrawn(p) {
  for (let x = 0; x < 320; x++) if (p.at(x, 0) !== colors.cyan || p.at(x, 239) !== colors.cyan) return false;
  for (let y = 0; y < 240; y++) if (p.at(0, y) !== colors.cyan || p.at(319, y) !== colors.cyan) return false;
  return true;
}

// Which way the pixels of `color` new in `after` lie from that colour's
// pixels in `before`: 'up', 'down', 'left', 'right', 'none' or 'mixed'.
function growth(before, after, color) {
  const fresh = [];
  const old = [];
  for (let y = 0; y < 240; y++) {
    for (let x = 0; x < 320; x++) {
      if (after.at(x, y) === color && before.at(x, y) !== color) fresh.push([x, y]);
      if (before.at(x, y) === color) old.push([x, y]);
    }
  }
  if (fresh.length === 0) return 'none';
  if (old.length === 0) return 'mixed';
  const sameX = fresh.every(([x]) => x === fresh[0][0]);
  const sameY = fresh.every(([, y]) => y === fresh[0][1]);
  const minOld = (i) => Math.min(...old.map((p) => p[i]));
  const maxOld = (i) => Math.max(...old.map((p) => p[i]));
  if (sameX && fresh.every(([, y]) => y < minOld(1))) return 'up';
  if (sameX && fresh.every(([, y]) => y > maxOld(1))) return 'down';
  if (sameY && fresh.every(([x]) => x < minOld(0))) return 'left';
  if (sameY && fresh.every(([x]) => x > maxOld(0))) return 'right';
  return 'mixed';
}

// How many of the canvas's pixels are exactly the colour [r, g, b].
function pixelsOf(page, [r, g, b]) {
  return page.evaluate(`(() => {
    const c = document.getElementById('picture');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] === ${r} && d[i + 1] === ${g} && d[i + 2] === ${b}) n++;
    return n;
  })()`);
}

function verifyWith(command, args, file) {
  const r = childProcess.spawnSync(command, [...args, file], {encoding: 'utf8'});
  return {out: r.stdout, err: r.stderr, status: r.status};
}

const checks = [
  ['the start screen shows', async (page) => {
    await pictureWhere(page, (p) => shows('TRAILS')(p) && shows('> number of players')(p) &&
      shows('Enter start, F1 help, M sound, Esc quit')(p), 'the start screen');
  }],

  ['a game controller plugged in is named under player 1, and M turns sound off and on', async (page) => {
    await page.evaluate(`trailsFakePads[0] = trailsFakePad('Test Pad (STANDARD GAMEPAD Vendor: 045e)')`);
    await pictureWhere(page, shows('pad: Test Pad'), 'the pad named');
    await page.press('KeyM', 'm');
    await pictureWhere(page, (p) => lines(p).some((l) => /^sound +off$/.test(l)), 'sound off');
    await page.press('KeyM', 'm');
    await pictureWhere(page, (p) => lines(p).some((l) => /^sound +on$/.test(l)), 'sound on');
    await page.evaluate('trailsFakePads[0] = null');
    await pictureWhere(page, (p) => !shows('pad: Test Pad')(p), 'the pad gone');
  }],

  ['its choices change: two players, no obstacles', async (page) => {
    await page.press('ArrowRight', 'ArrowRight');
    await pictureWhere(page, (p) => lines(p).some((l) => /^> number of players +2 /.test(l)), 'two players');
    await page.press('ArrowDown', 'ArrowDown');
    await page.press('PageDown', 'PageDown');
    await pictureWhere(page, (p) => lines(p).some((l) => /^> obstacles per 100x100 +0 /.test(l)), 'no obstacles');
  }],

  ['"colours" switches the picture to the bright colours and back', async (page) => {
    // Player 2's line in reddish purple once bright; in green again after.
    const purple = [0xCC, 0x79, 0xA7];
    const green = palette[colors.green];
    const selected = (name) => (p) => lines(p).some((l) => l.startsWith(`> ${name}`));
    const down = ['obstacle size', 'computer level', 'sound', 'colours'];
    for (const name of down) {
      await page.press('ArrowDown', 'ArrowDown');
      await pictureWhere(page, selected(name), name);
    }
    await page.press('ArrowRight', 'ArrowRight');
    await page.waitFor(async () => (await pixelsOf(page, purple)) > 20 && (await pixelsOf(page, green)) === 0,
      wait, 'player 2\'s line in reddish purple');
    await page.press('ArrowRight', 'ArrowRight');
    await pictureWhere(page, (p) => lines(p).some((l) => /^> colours +design$/.test(l)), 'the design\'s colours');
    await page.waitFor(async () => (await pixelsOf(page, purple)) === 0 && (await pixelsOf(page, green)) > 20,
      wait, 'player 2\'s line in green again');
    for (const name of ['sound', 'computer level', 'obstacle size', 'obstacles per 100x100 +0 ']) {
      await page.press('ArrowUp', 'ArrowUp');
      await pictureWhere(page, (p) => lines(p).some((l) => new RegExp(`^> ${name}`).test(l)), name);
    }
  }],

  ['Enter starts a game', async (page) => {
    await page.press('Enter', 'Enter');
    await pictureWhere(page, borderDrawn, 'the map\'s border');
  }],

  ['KeyW sent as "z" steers player 2 up', async (page) => {
    const before = await pictureWhere(page, (p) => p.index.includes(colors.green), 'player 2');
    await page.key('keyDown', 'KeyW', 'z');
    await pictureWhere(page, (p) => growth(before, p, colors.green) === 'up', 'player 2 going up');
    await page.key('keyUp', 'KeyW', 'z');
  }],

  ['a 5 ms tap steers player 1', async (page) => {
    const before = await readPicture(page, palette);
    await page.key('keyDown', 'ArrowLeft', 'ArrowLeft');
    await sleep(5);
    await page.key('keyUp', 'ArrowLeft', 'ArrowLeft');
    await pictureWhere(page, (p) => growth(before, p, colors.yellow) === 'left', 'player 1 going left');
  }],

  ['F1 shows the help, and takes it away', async (page) => {
    await page.press('F1', 'F1');
    await pictureWhere(page, shows('TRAILS - paused'), 'the help screen');
    await page.press('F1', 'F1');
    await pictureWhere(page, (p) => borderDrawn(p) && !shows('TRAILS - paused')(p), 'the game again');
  }],

  ['the page losing the focus pauses the game on its help screen', async (page) => {
    await page.evaluate(`window.dispatchEvent(new FocusEvent('blur'))`);
    await pictureWhere(page, shows('TRAILS - paused'), 'the help screen');
    await page.evaluate(`window.dispatchEvent(new FocusEvent('focus'))`);
    await page.press('F1', 'F1');
    await pictureWhere(page, (p) => borderDrawn(p) && !shows('TRAILS - paused')(p), 'the game again');
  }],

  ['a game ends on its result screen', async (page) => {
    // Player 1, going left, turns back onto its own trail: out.
    await page.press('ArrowRight', 'ArrowRight');
    await pictureWhere(page, shows('Space or Enter: next game, Esc: end'), 'the result screen');
  }],

  ['the run, ended, downloads with the page\'s button and verifies natively and in node', async (page) => {
    await page.press('Escape', 'Escape');
    await pictureWhere(page, shows('Enter start, F1 help, M sound, Esc quit'), 'the start screen again');
    await page.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.evaluate(`document.getElementById('download-last').click()`);
    const file = await page.waitFor(() => fs.readdirSync(downloads).find((n) => /^run-.*\.trails$/.test(n)), wait,
      'the downloaded run');
    const run = path.join(downloads, file);
    await page.waitFor(() => fs.statSync(run).size > 0, wait, 'the download written');
    const native = verifyWith(trails, ['--verify'], run);
    if (native.status !== 0 || !/^game 1 \(\d+ frames\): player 1 2nd, 0 points/m.test(native.out)) {
      throw new Error(`trails --verify: status ${native.status}\n${native.out}${native.err}`);
    }
    const node = verifyWith('node', [verifier], run);
    if (node.status !== native.status || node.out !== native.out || node.err !== native.err) {
      throw new Error(`node says otherwise: status ${node.status}\n${node.out}${node.err}`);
    }
  }],

  ['a run from the desktop opens in the viewer; a damaged one gets the page\'s note', async (page) => {
    const input = await page.send('Runtime.evaluate', {expression: `document.getElementById('run-file')`});
    const golden = path.join(root, 'tests/golden/four_players.trails');
    await page.send('DOM.setFileInputFiles', {files: [golden], objectId: input.result.objectId});
    // The viewer shows the run's four players on its map.
    await pictureWhere(page, (p) => borderDrawn(p) && [14, 2, 1, 6].every((c) => p.index.includes(c)),
      'the four players\' run in the viewer');
    await page.press('Escape', 'Escape');
    await pictureWhere(page, shows('Enter start, F1 help, M sound, Esc quit'), 'the start screen after the viewer');
    const damaged = path.join(downloads, 'damaged.trails');
    const bytes = fs.readFileSync(golden);
    bytes[40] ^= 0x55;
    fs.writeFileSync(damaged, bytes);
    await page.send('DOM.setFileInputFiles', {files: [damaged], objectId: input.result.objectId});
    await page.waitFor(`document.getElementById('message').textContent ===
      'damaged.trails: damaged: its checksum does not match'`, wait, 'the note');
    await pictureWhere(page, shows('Enter start, F1 help, M sound, Esc quit'), 'the start screen still');
  }],
  ['where the browser refuses its storage, the page says so and plays', async (page, browser) => {
    const refused = await browser.open();
    try {
      await refused.send('Page.addScriptToEvaluateOnNewDocument', {source: `Object.defineProperty(window, 'localStorage',
        {get() { throw new DOMException('The user denied storage', 'SecurityError'); }});`});
      await refused.load(page.url);
      await pictureWhere(refused, shows('> number of players'), 'the start screen');
      const note = await refused.evaluate(`document.getElementById('message').textContent`);
      if (!/keeps nothing/.test(note)) throw new Error(`the note: "${note}"`);
      await refused.press('Enter', 'Enter');
      await pictureWhere(refused, borderDrawn, 'a game');
      if (refused.errors.length > 0) throw new Error(refused.errors.join('; '));
    } finally {
      await refused.send('Page.close').catch(() => {});
    }
  }],
];

(async () => {
  const server = await serveFolder(folder);
  const browser = new Browser();
  let failed = 0;
  try {
    const page = await browser.open();
    // Game controllers the test plugs in and out, in place of the
    // browser's own, from before the page starts.
    await page.send('Page.addScriptToEvaluateOnNewDocument', {source: `
      window.trailsFakePads = [null, null, null, null];
      window.trailsFakePad = (id) => ({id, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))});
      navigator.getGamepads = () => window.trailsFakePads;`});
    await page.send('Emulation.setDeviceMetricsOverride', {width: 1000, height: 700, deviceScaleFactor: 1, mobile: false});
    await page.load(server.url);
    page.url = server.url;
    for (const [name, check] of checks) {
      try {
        await check(page, browser);
        console.log(`ok      ${name}`);
      } catch (e) {
        failed++;
        console.log(`FAILED  ${name}: ${e.message}`);
      }
    }
    if (page.errors.length > 0) {
      failed++;
      console.log(`FAILED  the page logs no error:\n  ${page.errors.join('\n  ')}`);
    } else {
      console.log('ok      the page logs no error');
    }
  } catch (e) {
    failed++;
    console.log(`FAILED  ${e.stack}`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(downloads, {recursive: true, force: true});
  }
  process.exit(failed === 0 ? 0 : 1);
})();
