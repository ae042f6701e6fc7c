// xterm.js, headless, as a terminal the matrix check drives: the player's
// output comes in on standard input, the terminal's own replies (onData)
// and snapshots of its buffer go out on standard output, one JSON message a
// line either way.
//   in:  {"op":"write","b64":...}  {"op":"key","data":...}  {"op":"snap","id":N}
//   out: {"op":"reply","b64":...}  {"op":"snap","id":N,"cells":[[[char,fg,bg],...],...],"cursor":[row,col]}
'use strict';
const readline = require('readline');
const {Terminal} = require('@xterm/headless');

const term = new Terminal({cols: 80, rows: 25, allowProposedApi: true, scrollback: 0});

// What a palette index shows as: xterm.js's own 16 colours, then the xterm
// 256-colour cube and grey ramp.
const ANSI = ['2e3436', 'cc0000', '4e9a06', 'c4a000', '3465a4', '75507b', '06989a', 'd3d7cf',
              '555753', 'ef2929', '8ae234', 'fce94f', '729fcf', 'ad7fa8', '34e2e2', 'eeeeec'];
function paletteColour(index) {
  if (index < 16) {
    const hex = parseInt(ANSI[index], 16);
    return [hex >> 16, (hex >> 8) & 255, hex & 255];
  }
  if (index < 232) {
    const levels = [0, 95, 135, 175, 215, 255];
    const i = index - 16;
    return [levels[Math.floor(i / 36)], levels[Math.floor(i / 6) % 6], levels[i % 6]];
  }
  const grey = 8 + 10 * (index - 232);
  return [grey, grey, grey];
}

function colour(cell, foreground) {
  const rgb = foreground ? cell.isFgRGB() : cell.isBgRGB();
  const palette = foreground ? cell.isFgPalette() : cell.isBgPalette();
  const value = foreground ? cell.getFgColor() : cell.getBgColor();
  if (rgb) return [value >> 16, (value >> 8) & 255, value & 255];
  if (palette) return paletteColour(value);
  return foreground ? [255, 255, 255] : [0, 0, 0];
}

function snapshot(id) {
  const buffer = term.buffer.active;
  const cells = [];
  for (let y = 0; y < term.rows; y++) {
    const line = buffer.getLine(buffer.viewportY + y);
    const row = [];
    for (let x = 0; x < term.cols; x++) {
      const cell = line.getCell(x);
      let fg = colour(cell, true), bg = colour(cell, false);
      if (cell.isInverse()) [fg, bg] = [bg, fg];
      row.push([cell.getChars(), fg, bg]);
    }
    cells.push(row);
  }
  return {op: 'snap', id, cells, cursor: [buffer.cursorY + 1, buffer.cursorX + 1]};
}

function send(message) { process.stdout.write(JSON.stringify(message) + '\n'); }

term.onData(data => send({op: 'reply', b64: Buffer.from(data, 'utf8').toString('base64')}));
term.onBinary(data => send({op: 'reply', b64: Buffer.from(data, 'binary').toString('base64')}));

readline.createInterface({input: process.stdin}).on('line', line => {
  const message = JSON.parse(line);
  if (message.op === 'write') {
    term.write(Buffer.from(message.b64, 'base64'));
  } else if (message.op === 'key') {
    term.input(message.data, true);
  } else if (message.op === 'snap') {
    // Once everything written before it has been parsed.
    term.write('', () => send(snapshot(message.id)));
  }
});
