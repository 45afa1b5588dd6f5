// The page's picture as the game drew it: the canvas read back as palette
// indices (the game's own palette table), and the text on it read with the
// game's own font table, as the desktop's end-to-end tests read a window.
'use strict';
const fs = require('fs');
const path = require('path');

// The 256 colours of src/platform/web/palette.cpp, as [r, g, b].
function readPalette(root) {
  const text = fs.readFileSync(path.join(root, 'src/platform/web/palette.cpp'), 'utf8');
  return [...text.matchAll(/^\s*(\d+),\s*(\d+),\s*(\d+),\s*\/\/ \d+$/gm)].map((m) => [+m[1], +m[2], +m[3]]);
}

// The printable ASCII glyphs of src/play/map_font.cpp: character to its 8
// rows of bits, the leftmost pixel the highest bit.
function readFont(root) {
  const text = fs.readFileSync(path.join(root, 'src/play/map_font.cpp'), 'utf8');
  const glyphs = new Map();
  for (const m of text.matchAll(/\{\{([0-9A-Fx, ]+)\}\},\s*\/\/ U\+([0-9A-F]{4})/g)) {
    const c = parseInt(m[2], 16);
    if (c >= 0x20 && c < 0x7f) glyphs.set(String.fromCharCode(c), m[1].split(',').map((v) => parseInt(v, 16)));
  }
  return glyphs;
}

class Picture {
  constructor(w, h, index) {
    this.w = w;
    this.h = h;
    this.index = index;
  }

  at(x, y) {
    return this.index[y * this.w + x];
  }

  // The character whose glyph the 8x8 cell at (x, y) shows (any colour on
  // background 0), '?' when none.
  charAt(font, x, y) {
    for (const [c, rows] of font) {
      let same = true;
      for (let r = 0; r < 8 && same; r++) {
        for (let b = 0; b < 8 && same; b++) {
          same = ((rows[r] >> (7 - b)) & 1) === (this.at(x + b, y + r) !== 0 ? 1 : 0);
        }
      }
      if (same) return c;
    }
    return '?';
  }

  // `cells` characters from (x, y), trailing blanks dropped.
  textAt(font, x, y, cells) {
    let text = '';
    for (let n = 0; n < cells && x + 8 * n + 8 <= this.w; n++) text += this.charAt(font, x + 8 * n, y);
    return text.replace(/ +$/, '');
  }

  // Where `text` is shown, as [x, y], or null.
  find(font, text) {
    const first = font.get(text[0]);
    for (let y = 0; y + 8 <= this.h; y++) {
      for (let x = 0; x + 8 * text.length <= this.w; x++) {
        let same = true;
        for (let r = 0; r < 8 && same; r++) {
          for (let b = 0; b < 8 && same; b++) {
            same = ((first[r] >> (7 - b)) & 1) === (this.at(x + b, y + r) !== 0 ? 1 : 0);
          }
        }
        if (same && this.textAt(font, x, y, text.length) === text) return [x, y];
      }
    }
    return null;
  }
}

// The canvas's picture; a colour that is no palette entry reads as -1.
async function readPicture(page, palette) {
  const seen = await page.evaluate(`(() => {
    const c = document.getElementById('picture');
    return {w: c.width, h: c.height, data: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)};
  })()`);
  const byColour = new Map();
  palette.forEach((c, i) => { if (!byColour.has(c.join())) byColour.set(c.join(), i); });
  const index = new Array(seen.w * seen.h);
  for (let i = 0; i < index.length; i++) {
    const key = `${seen.data[4 * i]},${seen.data[4 * i + 1]},${seen.data[4 * i + 2]}`;
    index[i] = byColour.has(key) ? byColour.get(key) : -1;
  }
  return new Picture(seen.w, seen.h, index);
}

module.exports = {readPalette, readFont, readPicture, Picture};
