// The page's platform in a real browser (headless chromium), on the test
// page (platform_page.cpp) in the page's own shell: the picture on the
// canvas in the palette's colours at a whole factor, centred, following a
// resize; keys by their place, a tap between two turns, the browser's own
// actions prevented for the game's keys; a focus lost; the settings and
// runs kept in the browser's storage across a reload; Web Audio started
// by a key; pads through the Gamepad API; and no error logged by the page.
//
// Runs opened with the page's button or dropped on it are read whole: the
// test page checks them as --verify does, which must say what the game
// says, and offers them back as a download, which must verify natively.
//
// usage: node platform_test.js TEST_PAGE_FOLDER PALETTE_CPP GOLDEN_FOLDER TRAILS
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Browser, serveFolder} = require('./browser');
const {readFont, readPalette, readPicture} = require('./picture');

const [folder, paletteFile, golden, trails] = process.argv.slice(2).map((p) => path.resolve(p));
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'trails-downloads-'));

// What `trails --verify FILE` prints on stdout, and its status.
function verifyNatively(file) {
  const r = childProcess.spawnSync(trails, ['--verify', file], {encoding: 'utf8'});
  return {report: r.stdout, status: r.status};
}

// The palette as the game's table writes it, and its first 16 colours as
// the desktop shows them.
const root = path.join(path.dirname(paletteFile), '../../..');
const palette = readPalette(root);
const vga = [[0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
  [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85], [255, 85, 255],
  [255, 255, 85], [255, 255, 255]];

const echoes = 'Module.trailsEcho || []';
const turnTimeout = 5000;

// Every echo after the first `since`, once one satisfies `test`.
async function echoWhere(page, since, test, what) {
  return page.waitFor(async () => {
    const all = await page.evaluate(echoes);
    return all.slice(since).find(test);
  }, turnTimeout, what);
}

const checks = [
  ['the picture shows the palette\'s 256 colours', async (page) => {
    // The first picture is there once the canvas shows colour 1's block.
    await page.waitFor(`(() => { const c = document.getElementById('picture');
      return c.getContext('2d').getImageData(30, 7, 1, 1).data[2] === 170; })()`, turnTimeout, 'a picture presented');
    const seen = await page.evaluate(`(() => {
      const c = document.getElementById('picture');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const at = (x, y) => { const i = 4 * (y * c.width + x); return [d[i], d[i + 1], d[i + 2]]; };
      const blocks = [];
      for (let i = 0; i < 256; i++) blocks.push(at((i % 16) * 20 + 10, Math.floor(i / 16) * 15 + 7));
      return {w: c.width, h: c.height, blocks, mark: at(20, 15), beside: at(21, 15)};
    })()`);
    if (seen.w !== 320 || seen.h !== 240) throw new Error(`canvas ${seen.w}x${seen.h}`);
    if (palette.length !== 256) throw new Error(`palette table has ${palette.length} entries`);
    for (let i = 0; i < 256; i++) {
      const want = i < 16 ? vga[i] : palette[i];
      if (seen.blocks[i].join() !== want.join()) throw new Error(`colour ${i}: ${seen.blocks[i]} for ${want}`);
    }
    if (seen.mark.join() !== '255,255,255' || seen.beside.join() !== palette[17].join()) {
      throw new Error(`single pixels: ${seen.mark} and ${seen.beside}`);
    }
  }],

  ['the picture reads back as the game drew it: palette indices and text', async (page) => {
    const picture = await readPicture(page, palette);
    if (picture.at(30, 7) !== 1 || picture.at(20, 15) !== 15 || picture.at(10 * 20 + 10, 3 * 15 + 7) !== 3 * 16 + 10) {
      throw new Error(`indices ${picture.at(30, 7)}, ${picture.at(20, 15)}, ${picture.at(210, 52)}`);
    }
    const font = readFont(root);
    const at = picture.find(font, 'trails test page');
    if (!at || at[0] !== 8 || at[1] !== 219) throw new Error(`the text found at ${at}`);
  }],

  ['the canvas is at the largest whole factor, centred, and follows a resize', async (page) => {
    const sizes = [[1000, 700, 2, 180, 110], [1300, 1000, 4, 10, 20], [500, 300, 1, 90, 30]];
    for (const [w, h, scale, left, top] of sizes) {
      await page.send('Emulation.setDeviceMetricsOverride', {width: w, height: h, deviceScaleFactor: 1, mobile: false});
      const want = `${320 * scale}x${240 * scale} at ${left},${top}`;
      await page.waitFor(`(() => { const r = document.getElementById('picture').getBoundingClientRect();
        return r.width + 'x' + r.height + ' at ' + r.left + ',' + r.top === ${JSON.stringify(want)}; })()`,
      turnTimeout, `the canvas at ${want} in ${w}x${h}`);
      const look = await page.evaluate(`getComputedStyle(document.getElementById('picture')).imageRendering`);
      if (look !== 'pixelated') throw new Error(`image-rendering ${look}`);
    }
    await page.send('Emulation.setDeviceMetricsOverride', {width: 1000, height: 700, deviceScaleFactor: 1, mobile: false});
  }],

  ['KeyW sent as "z" (a French Z) steers player 2 up, by its place', async (page) => {
    const since = (await page.evaluate(echoes)).length;
    await page.key('keyDown', 'KeyW', 'z');
    const e = await echoWhere(page, since, (x) => x.presses && x.presses.some((p) => p.place === 'AD02'),
      'the press of AD02');
    await page.key('keyUp', 'KeyW', 'z');
    const upOfPlayer2 = 1 << 5;
    if ((e.controls & upOfPlayer2) === 0) throw new Error(`controls ${e.controls} without player 2's up`);
    if (e.controls !== upOfPlayer2) throw new Error(`controls ${e.controls}: more than player 2's up`);
    if (e.presses[0].keycode !== 25) throw new Error(`keycode ${e.presses[0].keycode}, the desktop's is 25`);
  }],

  ['a 5 ms tap between two turns still steers', async (page) => {
    await page.evaluate('Module.trailsHold = true');
    const since = (await page.evaluate(echoes)).length;
    await page.key('keyDown', 'ArrowUp', 'ArrowUp');
    await new Promise((r) => setTimeout(r, 5));
    await page.key('keyUp', 'ArrowUp', 'ArrowUp');
    await page.evaluate('Module.trailsHold = false');
    const e = await echoWhere(page, since, (x) => x.controls !== 0, 'a turn with controls');
    if (e.controls !== (1 << 1)) throw new Error(`controls ${e.controls}, not player 1's up`);
    if (e.up_held) throw new Error('the key is still held: not a tap');
  }],

  ['the browser\'s own action is prevented for the game\'s keys only', async (page) => {
    await page.evaluate(`window.trailsPrevented = {};
      window.addEventListener('keydown', (e) => { window.trailsPrevented[e.code] = e.defaultPrevented; })`);
    const keys = [['ArrowDown', 'ArrowDown', true], ['Space', ' ', true], ['F1', 'F1', true], ['Tab', 'Tab', true],
      ['KeyA', 'q', true], ['KeyQ', 'a', false], ['F2', 'F2', false]];
    for (const [code, key] of keys) await page.press(code, key);
    // Ctrl+W is the browser's, even though W is a game key.
    await page.press('KeyW', 'w', {modifiers: 2});
    const seen = await page.evaluate('window.trailsPrevented');
    for (const [code, , want] of keys) {
      if (seen[code] !== want) throw new Error(`${code}: prevented ${seen[code]}, expected ${want}`);
    }
    if (seen.KeyW !== false) throw new Error('Ctrl+W prevented');
    const scrolled = await page.evaluate('window.scrollY');
    if (scrolled !== 0) throw new Error(`the page scrolled to ${scrolled}`);
  }],

  ['F11 switches to fullscreen and back, and no screen sees it', async (page) => {
    const since = (await page.evaluate(echoes)).length;
    await page.press('F11', 'F11');
    await page.waitFor('document.fullscreenElement !== null', turnTimeout, 'fullscreen');
    await page.press('F11', 'F11');
    await page.waitFor('document.fullscreenElement === null', turnTimeout, 'the page again');
    // A press after them shows that the turns took F11's presses away.
    await page.press('Enter', 'Enter');
    await echoWhere(page, since, (x) => x.presses && x.presses.some((p) => p.place === 'RTRN'), 'the press of Enter');
    const all = await page.evaluate(echoes);
    if (all.slice(since).some((x) => x.presses && x.presses.some((p) => p.place === 'FK11'))) {
      throw new Error('a screen saw F11');
    }
  }],

  ['a focus lost is reported once, and lets go of held keys', async (page) => {
    const since = (await page.evaluate(echoes)).length;
    await page.key('keyDown', 'ArrowUp', 'ArrowUp');
    await echoWhere(page, since, (x) => x.up_held, 'the up key held');
    await page.evaluate(`window.dispatchEvent(new FocusEvent('blur'))`);
    const e = await echoWhere(page, since, (x) => x.lost, 'the focus lost');
    if (e.up_held) throw new Error('the key is still held after the focus went');
    await page.key('keyUp', 'ArrowUp', 'ArrowUp');
    await page.evaluate(`window.dispatchEvent(new FocusEvent('focus'))`);
    const all = await page.evaluate(echoes);
    if (all.slice(since).filter((x) => x.lost).length !== 1) throw new Error('the loss reported more than once');
  }],

  ['a file saved is kept in the browser\'s storage across a reload', async (page) => {
    const start = (await page.evaluate(echoes))[0];
    if (!start.start || !start.storage) throw new Error(`first echo ${JSON.stringify(start)}`);
    // Enter saves the counter once more (earlier checks may have pressed it).
    const key = JSON.stringify('trails:file:/home/web_user/.config/trails/counter');
    const before = await page.evaluate(`localStorage.getItem(${key}) ? Number(atob(localStorage.getItem(${key}))) : 0`);
    await page.press('Enter', 'Enter');
    await page.waitFor(`localStorage.getItem(${key}) === btoa(String(${before + 1}))`, turnTimeout,
      `the counter ${before + 1} stored`);
    await page.reload();
    const again = await page.waitFor('Module.trailsEcho && Module.trailsEcho[0]', turnTimeout, 'the reloaded page');
    if (again.counter !== before + 1) throw new Error(`after the reload the counter is ${again.counter}, not ${before + 1}`);
    if (again.link !== String(before + 1)) throw new Error(`after the reload the link leads to "${again.link}"`);
    const target = await page.evaluate(`localStorage.getItem('trails:link:/home/web_user/.config/trails/last')`);
    if (target !== 'counter') throw new Error(`the link is kept as "${target}", not as made`);
  }],

  ['when the storage is full, the oldest runs kept make room for a new file', async (page) => {
    // Old runs fill the storage, oldest first by name, as runs are named.
    const filled = await page.evaluate(`(() => {
      const big = 'A'.repeat(512 * 1024);
      const names = [];
      for (let i = 0; i < 100; i++) {
        const key = 'trails:file:/home/web_user/.local/state/trails/runs/run-2000-01-01-0000' + String(i).padStart(2, '0') + '-1.trails';
        try { localStorage.setItem(key, big); } catch (e) { break; }
        names.push(key);
      }
      return names;
    })()`);
    if (filled.length < 2) throw new Error(`only ${filled.length} runs fitted`);
    const key = JSON.stringify('trails:file:/home/web_user/.config/trails/counter');
    const before = await page.evaluate(`Number(atob(localStorage.getItem(${key})))`);
    // The counter's own entry goes, and short entries fill what is left to
    // less than the counter's entry needs: saving it must make room.
    await page.evaluate(`(() => {
      localStorage.removeItem(${key});
      let n = 0;
      for (const size of [65536, 4096, 256, 16, 1]) {
        try { for (;;) localStorage.setItem('trails:file:/runs/' + n++, 'x'.repeat(size)); } catch (e) {}
      }
    })()`);
    const since = (await page.evaluate(echoes)).length;
    for (let i = 0; i < 2; i++) await page.press('Enter', 'Enter');
    await echoWhere(page, since, (x) => x.presses && x.presses.filter((p) => p.place === 'RTRN').length > 0, 'Enter');
    await page.waitFor(`localStorage.getItem(${key}) === btoa(String(${before + 2}))`, turnTimeout, 'the counter stored');
    const left = await page.evaluate(`${JSON.stringify(filled)}.filter((k) => localStorage.getItem(k) !== null)`);
    if (left.length === filled.length) throw new Error('no old run dropped');
    if (left.length > 0 && filled.indexOf(left[0]) !== filled.length - left.length) {
      throw new Error('a newer run dropped before an older one');
    }
    await page.evaluate(`Object.keys(localStorage).filter((k) => k.indexOf('/runs/') > 0).forEach((k) => localStorage.removeItem(k))`);
  }],

  ['where the browser refuses its storage, the page still plays and saves for its own time', async (page, browser) => {
    const refused = await browser.open();
    try {
      await refused.send('Page.addScriptToEvaluateOnNewDocument', {source: `Object.defineProperty(window, 'localStorage',
        {get() { throw new DOMException('The user denied storage', 'SecurityError'); }});`});
      await refused.load(page.url);
      const start = await refused.waitFor('Module.trailsEcho && Module.trailsEcho[0]', turnTimeout, 'the page started');
      if (start.storage !== false) throw new Error(`storage reported as ${start.storage}`);
      const since = (await refused.evaluate(echoes)).length;
      await refused.press('Enter', 'Enter');
      await echoWhere(refused, since, (x) => x.presses && x.presses.some((p) => p.place === 'RTRN'), 'the press of Enter');
      if (refused.errors.length > 0) throw new Error(refused.errors.join('; '));
    } finally {
      await refused.send('Page.close').catch(() => {});
    }
  }],

  ['pads steer and press through the Gamepad API, seated in the order they connect', async (page) => {
    let since = (await page.evaluate(echoes)).length;
    // The first pad connects at the browser's second place, the next at its first.
    await page.evaluate(`trailsFakePads[1] = trailsFakePad('First Pad (STANDARD GAMEPAD Vendor: 045e)');
      trailsFakePads[0] = null`);
    await echoWhere(page, since, (x) => x.pads && x.pads[0] === 'First Pad', 'the first pad on player 1');
    await page.evaluate(`trailsFakePads[0] = trailsFakePad('Second Pad')`);
    await echoWhere(page, since, (x) => x.pads && x.pads[1] === 'Second Pad' && x.pads[0] === 'First Pad',
      'the second pad on player 2');
    // The second pad's D-pad up steers player 2 up; its A is Enter; Back is F1.
    since = (await page.evaluate(echoes)).length;
    await page.evaluate('trailsFakePads[0].buttons[12].pressed = true');
    const steer = await echoWhere(page, since, (x) => x.controls !== 0, 'the pad steering');
    if (steer.controls !== (1 << 5)) throw new Error(`controls ${steer.controls}, not player 2's up`);
    await page.evaluate('trailsFakePads[0].buttons[12].pressed = false; trailsFakePads[0].buttons[0].pressed = true');
    await echoWhere(page, since, (x) => x.presses && x.presses.some((p) => p.key === 5 && p.keycode === -1), 'A as Enter');
    await page.evaluate('trailsFakePads[0].buttons[0].pressed = false; trailsFakePads[0].buttons[8].pressed = true');
    await echoWhere(page, since, (x) => x.presses && x.presses.some((p) => p.key === 2), 'Back as F1');
    // The first pad's stick pushed left past half way steers player 1 left.
    since = (await page.evaluate(echoes)).length;
    await page.evaluate('trailsFakePads[1].axes[0] = -0.8');
    const stick = await echoWhere(page, since, (x) => x.controls !== 0, 'the stick steering');
    if (stick.controls !== (1 << 3)) throw new Error(`controls ${stick.controls}, not player 1's left`);
    // Pulled out, the first pad frees player 1's seat.
    await page.evaluate('trailsFakePads[1] = null');
    await echoWhere(page, since, (x) => x.pads && x.pads[0] === '', 'player 1 without a pad');
  }],

  ['a run opened with the button checks as --verify does, and comes back as a download that verifies', async (page) => {
    await page.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    const runs = fs.readdirSync(golden).filter((n) => n.endsWith('.trails')).sort();
    if (runs.length === 0) throw new Error(`no runs in ${golden}`);
    const input = await page.send('Runtime.evaluate', {expression: `document.getElementById('run-file')`});
    for (const run of runs) {
      const file = path.join(golden, run);
      const since = (await page.evaluate(echoes)).length;
      await page.send('DOM.setFileInputFiles', {files: [file], objectId: input.result.objectId});
      const e = await echoWhere(page, since, (x) => x.opened === run, `the page's check of ${run}`);
      const native = verifyNatively(file);
      if (e.status !== native.status || e.report !== native.report) {
        throw new Error(`${run}: the page says (${e.status})\n${e.report}the game says (${native.status})\n${native.report}`);
      }
      const back = path.join(downloads, 'again-' + run);
      await page.waitFor(() => fs.existsSync(back) && fs.statSync(back).size === e.size, turnTimeout, `the download of ${run}`);
      if (!fs.readFileSync(back).equals(fs.readFileSync(file))) throw new Error(`${run}: the download differs`);
      const again = verifyNatively(back);
      if (again.status !== native.status || again.report !== native.report) throw new Error(`${run}: the download verifies otherwise`);
    }
  }],

  ['a run dropped on the page is read, and a damaged one is refused', async (page) => {
    const damaged = path.join(downloads, 'damaged.trails');
    const bytes = fs.readFileSync(path.join(golden, fs.readdirSync(golden).find((n) => n.endsWith('.trails'))));
    bytes[40] ^= 0x55;
    fs.writeFileSync(damaged, bytes);
    const since = (await page.evaluate(echoes)).length;
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await page.send('Input.dispatchDragEvent', {type, x: 200, y: 200,
        data: {items: [], files: [damaged], dragOperationsMask: 1}});
    }
    const e = await echoWhere(page, since, (x) => x.opened === 'damaged.trails', 'the dropped run');
    if (e.status !== 2 || !/damaged/.test(e.report)) throw new Error(`status ${e.status}: ${e.report}`);
  }],

  ['Web Audio runs once a key is pressed, and a sound plays without error', async (page) => {
    await page.press('F2', 'F2');
    await page.waitFor(`Module.trailsAudio && Module.trailsAudio.state === 'running'`, turnTimeout, 'audio running');
  }],
];

(async () => {
  const server = await serveFolder(folder);
  const browser = new Browser();
  let failed = 0;
  try {
    const page = await browser.open();
    // Game controllers the test plugs in and out and presses, in place of
    // the browser's own, from before the page starts.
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
