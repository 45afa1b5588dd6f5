// The page's figures: what it transfers (its shell, script and wasm,
// gzipped at the best level), then in headless chromium, median of three
// runs each:
// - first picture after load, cached: from the navigation's start to the
//   first picture put on the canvas, on a reload (the files cached);
// - turns a second over 10 s: pictures put on the canvas, counted;
// - key to picture: from a key event's own time stamp to the putting on
//   the canvas of the picture of the turn that takes it (the page's first
//   block turns white in a turn that takes a control), median and 99th
//   percentile of 100 presses at random moments.
// The page's putImageData is watched from outside, by a script the browser
// runs before the page's own; nothing of it is in the page.
//
// usage: node web_page.js PAGE_FOLDER
'use strict';
const fs = require('fs');
const os = require('os');
const zlib = require('zlib');
const path = require('path');
const {Browser, serveFolder} = require('../tests/web/browser');

const folder = path.resolve(process.argv[2]);

const watch = `
  window.trailsPuts = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function(image, x, y) {
    put.call(this, image, x, y);
    const i = 4 * (7 * image.width + 10);
    window.trailsPuts.push([performance.now(), image.data[i] === 255]);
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

  const before = await page.evaluate('[performance.now(), window.trailsPuts.length]');
  await sleep(10000);
  const after = await page.evaluate('[performance.now(), window.trailsPuts.length]');
  const rate = (after[1] - before[1]) / ((after[0] - before[0]) / 1000);

  const latencies = [];
  for (let n = 0; n < 100; n++) {
    await sleep(Math.random() * 40);
    const since = await page.evaluate('window.trailsPuts.length');
    await page.key('keyDown', 'ArrowUp', 'ArrowUp');
    const shown = await page.waitFor(`(() => { const p = window.trailsPuts.slice(${since}).find((x) => x[1]);
      return p ? p[0] : 0; })()`, 5000, 'the turn shown');
    const stamp = await page.evaluate('window.trailsKeys[window.trailsKeys.length - 1]');
    latencies.push(shown - stamp);
    await page.key('keyUp', 'ArrowUp', 'ArrowUp');
    const off = await page.evaluate('window.trailsPuts.length');
    await page.waitFor(`window.trailsPuts.slice(${off}).some((x) => !x[1])`, 5000, 'the turn over');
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
  row('turns a second over 10 s', runs.map((r) => r.rate), '/s', '30.0 +- 0.3');
  row('key to picture, median of 100', runs.map((r) => r.median), 'ms', '<= 18 ms');
  row('key to picture, p99 of 100', runs.map((r) => r.p99), 'ms', '<= 35 ms');
})().catch((e) => {
  console.error(e.stack || e);
  process.exit(1);
});
