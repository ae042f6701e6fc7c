// The pixels of the PNGs and the GIF the checks read, as {width, height,
// rgb} with three bytes a pixel: 8-bit RGB or RGBA PNGs, not interlaced (as
// the browsers' screenshots and libpng's files are), and a GIF's frames
// composed in turn, each with the moment it comes.
import zlib from "node:zlib";

export function readPng(data) {
  if (data.subarray(0, 8).toString("latin1") !== "\x89PNG\r\n\x1a\n") throw new Error("not a PNG");
  let at = 8, header = null;
  const chunks = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at), kind = data.toString("latin1", at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") header = {width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
                                   colour: body[9], interlace: body[12]};
    else if (kind === "IDAT") chunks.push(body);
    at += 12 + length;
  }
  if (header.depth !== 8 || (header.colour !== 2 && header.colour !== 6) || header.interlace)
    throw new Error("only 8-bit RGB or RGBA, not interlaced");
  const channels = header.colour === 2 ? 3 : 4, stride = header.width * channels;
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const rgb = Buffer.alloc(header.width * header.height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < header.height; y++) {
    const kind = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? line[x - channels] : 0, up = previous[x];
      const corner = x >= channels ? previous[x - channels] : 0;
      if (kind === 1) line[x] += left;
      else if (kind === 2) line[x] += up;
      else if (kind === 3) line[x] += (left + up) >> 1;
      else if (kind === 4) {
        const p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        line[x] += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
    }
    for (let x = 0; x < header.width; x++) line.copy(rgb, (y * header.width + x) * 3, x * channels, x * channels + 3);
    previous = line;
  }
  return {width: header.width, height: header.height, rgb};
}

// Variable-length LZW codes of a GIF image's data, as the format packs them.
function unpackLzw(data, minimum, count) {
  const out = new Uint8Array(count);
  const clear = 1 << minimum, stop = clear + 1;
  let size = minimum + 1, next = stop + 1, previous = -1, written = 0, bits = 0, buffer = 0;
  const prefix = new Int32Array(4096), suffix = new Uint8Array(4096), first = new Uint8Array(4096);
  const stack = new Uint8Array(4097);
  for (let i = 0; i < clear; i++) { prefix[i] = -1; suffix[i] = i; first[i] = i; }
  for (let at = 0; at < data.length && written < count;) {
    while (bits < size && at < data.length) { buffer |= data[at++] << bits; bits += 8; }
    if (bits < size) break;
    const code = buffer & ((1 << size) - 1);
    buffer >>>= size;
    bits -= size;
    if (code === clear) { size = minimum + 1; next = stop + 1; previous = -1; continue; }
    if (code === stop) break;
    let entry = code, depth = 0;
    if (code >= next) { stack[depth++] = first[previous]; entry = previous; }
    for (; entry >= 0; entry = prefix[entry]) stack[depth++] = suffix[entry];
    while (depth > 0 && written < count) out[written++] = stack[--depth];
    if (previous >= 0 && next < 4096) {
      prefix[next] = previous;
      suffix[next] = code < next ? first[code] : first[previous];
      first[next] = first[previous];
      next++;
      if (next === 1 << size && size < 12) size++;
    }
    previous = code;
  }
  return out;
}

// Every frame of a GIF drawn over the ones before (the exporter's frames
// are never disposed), with the second it starts at.
export function readGifFrames(data) {
  const width = data.readUInt16LE(6), height = data.readUInt16LE(8);
  let at = 13;
  if (data[10] & 0x80) at += 3 << ((data[10] & 7) + 1);
  const canvas = Buffer.alloc(width * height * 3), frames = [];
  let delay = 0, time = 0;
  const blocks = () => {
    const parts = [];
    while (data[at] !== 0) { parts.push(data.subarray(at + 1, at + 1 + data[at])); at += 1 + data[at]; }
    at++;
    return Buffer.concat(parts);
  };
  while (at < data.length && data[at] !== 0x3b) {
    if (data[at] === 0x21) {
      const label = data[at + 1];
      at += 2;
      const body = blocks();
      if (label === 0xf9) delay = body.readUInt16LE(1) / 100;
      continue;
    }
    const left = data.readUInt16LE(at + 1), top = data.readUInt16LE(at + 3);
    const w = data.readUInt16LE(at + 5), h = data.readUInt16LE(at + 7), flags = data[at + 9];
    at += 10;
    const table = data.subarray(at, at + (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0));
    at += table.length;
    const minimum = data[at++];
    const indices = unpackLzw(blocks(), minimum, w * h);
    for (let y = 0; y < h; y++)
      for (let x = 0; x < w; x++) table.copy(canvas, ((top + y) * width + left + x) * 3, indices[y * w + x] * 3,
                                             indices[y * w + x] * 3 + 3);
    frames.push({at: time, image: {width, height, rgb: Buffer.from(canvas)}});
    time += delay;
  }
  return frames;
}
