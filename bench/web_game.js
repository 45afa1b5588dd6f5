// The game's page's figures in headless chromium, median of three runs:
// what the page transfers (its shell, script and wasm, gzipped at the best
// level); its first picture after a cached load; pictures a second over
// 10 s of a game of two players; and a key's time from its event's own
// time stamp to the putting on the canvas of the picture that shows the
// turn it steers (player 2 turned up and left in turn, by KeyW and KeyA
// sent as a French keyboard does, 60 presses at random moments), median
// and 99th percentile. The canvas is watched from outside, by a script the
// browser runs before the page's own; nothing of it is in the page.
//
// usage: node web_game.js PAGE_FOLDER
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {Browser, serveFolder} = require('../tests/web/browser');

const folder = path.resolve(process.argv[2]);

// Each picture put: its time, and where player 2's newest pixel moved.
const watch = `
  window.trailsPuts = [];
  let green = null, head = null;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(image, x, y) {
    put.call(this, image, x, y);
    const now = performance.now();
    const d = image.data;
    const seen = new Uint8Array(image.width * image.height);
    let fresh = null;
    for (let i = 0; i < seen.length; i++) {
      seen[i] = d[4 * i] === 0 && d[4 * i + 1] === 170 && d[4 * i + 2] === 0 ? 1 : 0;
      if (seen[i] && green && !green[i]) fresh = i;
    }
    let move = [0, 0];
    if (fresh !== null && head !== null) {
      move = [fresh % image.width - head % image.width, Math.floor(fresh / image.width) - Math.floor(head / image.width)];
    }
    if (fresh !== null) head = fresh;
    green = seen;
    window.trailsPuts.push([now, move[0], move[1]]);
  };
  window.trailsKeys = [];
  window.addEventListener('keydown', (e) => { if (!e.repeat) window.trailsKeys.push(e.timeStamp); }, true);
`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(p * xs.length) - 1)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function run(browser, server) {
  const page = await browser.open();
  await page.send('Page.addScriptToEvaluateOnNewDocument', {source: watch});
  await page.load(server.url);
  await page.waitFor('window.trailsPuts.length > 0', 10000, 'a first picture');
  await page.reload();
  const first = await page.waitFor('window.trailsPuts.length > 0 && window.trailsPuts[0][0]', 10000, 'a first picture');
  // Two players, no obstacles; player 2 stands until its first key.
  await page.press('ArrowRight', 'ArrowRight');
  await page.press('ArrowDown', 'ArrowDown');
  await page.press('PageDown', 'PageDown');
  await page.press('Enter', 'Enter');
  await sleep(500);

  const before = await page.evaluate('[performance.now(), window.trailsPuts.length]');
  await sleep(10000);
  const after = await page.evaluate('[performance.now(), window.trailsPuts.length]');
  const rate = (after[1] - before[1]) / ((after[0] - before[0]) / 1000);

  const latencies = [];
  const ways = [['KeyW', 'z', 0, -1], ['KeyA', 'q', -1, 0]];
  for (let n = 0; n < 60; n++) {
    const [code, key, dx, dy] = ways[n % 2];
    await sleep(20 + Math.random() * 40);
    const since = await page.evaluate('window.trailsPuts.length');
    await page.key('keyDown', code, key);
    const shown = await page.waitFor(`(() => { const p = window.trailsPuts.slice(${since})
      .find((x) => x[1] === ${dx} && x[2] === ${dy}); return p ? p[0] : 0; })()`, 5000, `the turn of ${code}`);
    const stamp = await page.evaluate('window.trailsKeys[window.trailsKeys.length - 1]');
    latencies.push(shown - stamp);
    await page.key('keyUp', code, key);
  }
  if (page.errors.length > 0) throw new Error(page.errors.join('\n'));
  await page.send('Page.close').catch(() => {});
  return {first, rate, median: median(latencies), p99: percentile(latencies, 0.99)};
}

(async () => {
  const server = await serveFolder(folder);
  const browser = new Browser();
  const runs = [];
  try {
    for (let i = 0; i < 3; i++) runs.push(await run(browser, server));
  } finally {
    await browser.close();
    server.close();
  }
  const row = (name, values, unit, target) =>
    console.log(`${name.padEnd(44)} ${median(values).toFixed(1).padStart(7)} ${unit.padEnd(3)}  (runs: ${
      values.map((v) => v.toFixed(1)).join(', ')})  target ${target}`);
  console.log(`load: ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  const files = ['index.html', 'trails.js', 'trails.wasm'].map((n) => path.join(folder, n));
  const sizes = files.map((f) => zlib.gzipSync(fs.readFileSync(f), {level: 9}).length);
  console.log(`${'everything the page transfers, gzipped'.padEnd(44)} ${(sizes.reduce((a, b) => a + b) / 1024).toFixed(1)
    .padStart(7)} KB   (${files.map((f, i) => `${path.basename(f)} ${(sizes[i] / 1024).toFixed(1)}`).join(', ')})  target <= 250 KB`);
  row('first picture after load, cached', runs.map((r) => r.first), 'ms', '<= 300 ms');
  row('frame rate over 10 s of play', runs.map((r) => r.rate), '/s', '30.0 +- 0.3');
  row('key to picture of the turn, median of 60', runs.map((r) => r.median), 'ms', '<= 18 ms');
  row('key to picture of the turn, p99 of 60', runs.map((r) => r.p99), 'ms', '<= 35 ms');
})().catch((e) => {
  console.error(e.stack || e);
  process.exit(1);
});
