// Checks psdkvx-export --as-shown against ag-psd, a PSD reader we did not write: for each
// document, the exporter writes its PNGs with and without the option; ag-psd reads the same
// file (layers, groups, masks and their parameters, clipping, fill opacity, pixels), and the
// rule is worked out here from what ag-psd read. Every PNG of the shown export must hold the
// colour samples of the plain export's PNG and the alpha the rule gives, RGBA exactly where
// some alpha is below 255; the layers left out and each Alpha= must be the rule's too.
//
//   node check-as-shown-agpsd.mjs AG_PSD_FOLDER EXPORTER FILE.psd...
//
// Documents whose layer names repeat are exported from a copy whose repeated names are made
// unique (their last character changed in the Pascal name and the Unicode name, byte for byte,
// so nothing else of the file moves).
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const [agPsdFolder, exporter, ...documents] = process.argv.slice(2);
const require = createRequire(path.join(agPsdFolder, 'node_modules', 'index.js'));
const { readPsd, initializeCanvas } = require('ag-psd');
// Pixels as plain arrays (useImageData): no canvas is ever drawn on.
initializeCanvas(
  () => { throw new Error('no canvas here'); },
  (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }),
);

const round = (a, f) => Math.floor((a * f) / 255 + 0.5);
const byte = (fraction) => Math.round(fraction * 255);

// ---- PNG: 8-bit RGB or RGBA, not interlaced (what the exporter writes) ----
function decodePng(file) {
  const bytes = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, colourType = 0;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error(`${file.toString()}: not an 8-bit plain PNG`);
      colourType = data[9];
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const channels = colourType === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[y * stride + i - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? out[(y - 1) * stride + i - channels] : 0;
      let p = row[i];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + i] = p & 0xff;
    }
  }
  return { width, height, alpha: channels === 4, samples: out };
}

// ---- Where each record's rectangle and names lie in the file, to patch copies ----
function recordPlaces(bytes) {
  let at = 26;
  const u32 = () => { const v = bytes.readUInt32BE(at); at += 4; return v; };
  at += 4 + bytes.readUInt32BE(at);
  at += 4 + bytes.readUInt32BE(at);
  if (u32() === 0 || u32() === 0) return [];
  const count = Math.abs(bytes.readInt16BE(at));
  at += 2;
  const places = [];
  for (let r = 0; r < count; ++r) {
    const rect = at;
    at += 16;
    const channels = bytes.readUInt16BE(at);
    at += 2 + 6 * channels + 12;
    at += 4; // extra length
    at += 4 + bytes.readUInt32BE(at); // mask data
    at += 4 + bytes.readUInt32BE(at); // blending ranges
    const pascal = at;
    const length = bytes[at];
    at += Math.ceil((length + 1) / 4) * 4;
    let unicode = -1;
    while (at + 12 <= bytes.length && bytes.toString('latin1', at, at + 4) === '8BIM') {
      const key = bytes.toString('latin1', at + 4, at + 8);
      const blockLength = bytes.readUInt32BE(at + 8);
      if (key === 'luni') unicode = at + 12;
      at += 12 + blockLength;
    }
    places.push({ rect, pascal, unicode });
  }
  return places;
}

function uniqueNames(bytes, repeated) {
  const copy = Buffer.from(bytes);
  const places = recordPlaces(copy);
  repeated.forEach((index, k) => {
    const mark = 0x41 + (k % 26); // A, B, ...
    const { pascal, unicode } = places[index - 1];
    if (copy[pascal] > 0) copy[pascal + copy[pascal]] = mark;
    if (unicode >= 0) {
      // Unit j lies at unicode + 4 + 2 j; trailing U+0000 units are no part of the name.
      let units = copy.readUInt32BE(unicode);
      while (units > 0 && copy.readUInt16BE(unicode + 2 + 2 * units) === 0) --units;
      if (units > 0) copy.writeUInt16BE(mark, unicode + 2 + 2 * units);
    }
  });
  return copy;
}

// ag-psd refuses a whole file for a record whose bottom lies above its top (or right left of
// its left); the exporter takes such a layer as empty. ag-psd reads a copy with those edges
// raised to the top and left, which is the same empty layer.
function forAgPsd(bytes) {
  const copy = Buffer.from(bytes);
  for (const { rect } of recordPlaces(copy)) {
    const top = copy.readInt32BE(rect), left = copy.readInt32BE(rect + 4);
    if (copy.readInt32BE(rect + 8) < top) copy.writeInt32BE(top, rect + 8);
    if (copy.readInt32BE(rect + 12) < left) copy.writeInt32BE(left, rect + 12);
  }
  return copy;
}

// ---- The rule, from what ag-psd read ----
// Records in file order: a group's closing marker (no object in ag-psd), its members, its folder.
function flatten(children, groups, out) {
  for (const child of children) {
    if (child.children) {
      out.push({ marker: true, groups: [child, ...groups] });
      flatten(child.children, [child, ...groups], out);
      out.push({ layer: child, folder: true, groups, siblings: children });
    } else {
      out.push({ layer: child, groups, siblings: children });
    }
  }
  return out;
}

function maskValue(mask, density, x, y) {
  let m = mask.defaultColor ?? 0;
  const data = mask.imageData;
  if (data && x >= mask.left && x < mask.right && y >= mask.top && y < mask.bottom)
    m = data.data[((y - mask.top) * data.width + (x - mask.left)) * 4];
  return 255 - round(255 - m, density);
}

// Alpha a at a document pixel after the record's own enabled masks: -2, then -3 (the pixel
// mask of a layer that has both; the rasterised vector mask is then -2).
function masked(layer, a, x, y) {
  const both = !!layer.realMask;
  const mask = layer.mask;
  const userDensity = mask?.userMaskDensity !== undefined ? byte(mask.userMaskDensity) : 255;
  const vectorDensity = mask?.vectorMaskDensity !== undefined ? byte(mask.vectorMaskDensity) : 255;
  if (mask && !mask.disabled) a = round(a, maskValue(mask, both ? vectorDensity : userDensity, x, y));
  if (both && !layer.realMask.disabled) a = round(a, maskValue(layer.realMask, userDensity, x, y));
  return a;
}

function storedAlpha(layer, x, y) {
  if (x < layer.left || x >= layer.right || y < layer.top || y >= layer.bottom) return 0;
  const data = layer.imageData;
  return data.data[((y - layer.top) * data.width + (x - layer.left)) * 4 + 3];
}

// The layer a clipped layer takes: the nearest below it among its siblings that is not clipped.
function clipBase(entry) {
  if (!entry.layer.clipping) return { kind: 'none' };
  const siblings = entry.siblings;
  for (let i = siblings.indexOf(entry.layer) - 1; i >= 0; --i) {
    if (siblings[i].clipping) continue;
    return { kind: siblings[i].children ? 'group' : 'layer', base: siblings[i] };
  }
  return { kind: 'none' };
}

function shownAlpha(entry) {
  const layer = entry.layer;
  const clip = clipBase(entry);
  const fill = layer.fillOpacity !== undefined ? byte(layer.fillOpacity) : 255;
  const alpha = [];
  for (let y = layer.top; y < layer.bottom; ++y)
    for (let x = layer.left; x < layer.right; ++x) {
      let a = masked(layer, storedAlpha(layer, x, y), x, y);
      for (const group of entry.groups) a = masked(group, a, x, y);
      if (clip.kind === 'layer') {
        const base = clip.base;
        a = round(a, base.imageData ? masked(base, storedAlpha(base, x, y), x, y) : 0);
      }
      alpha.push(round(a, fill));
    }
  return alpha;
}

function shownOpacity(entry) {
  let o = byte(entry.layer.opacity ?? 1);
  for (const group of entry.groups) o = round(o, byte(group.opacity ?? 1));
  const clip = clipBase(entry);
  if (clip.kind === 'layer') o = round(o, byte(clip.base.opacity ?? 1));
  return o;
}

// ---- One document ----
function exportCopy(bytes, name, options) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'psdkvx-agpsd-'));
  const psd = path.join(folder, name);
  fs.writeFileSync(psd, bytes);
  const report = path.join(folder, 'report.json');
  try {
    execFileSync(exporter, ['--yes', '--quiet', '--report', report, ...options, psd], { stdio: 'pipe' });
  } catch (error) {
    // The report says what became of the document.
  }
  return { folder, report: JSON.parse(fs.readFileSync(report, 'utf8')).documents[0] };
}

let failures = 0, checkedPngs = 0, changedPngs = 0, checkedDocuments = 0;
const fail = (text) => { ++failures; console.log(`FAIL ${text}`); };

for (const file of documents) {
  const name = path.basename(file);
  let bytes = fs.readFileSync(file);
  let plain = exportCopy(bytes, name, []);
  if (plain.report.outcome === 'repeated-names') {
    bytes = uniqueNames(bytes, plain.report.repeated_names.map((r) => r.index));
    plain = exportCopy(bytes, name, []);
  }
  if (plain.report.outcome !== 'exported') continue;
  const shown = exportCopy(bytes, name, ['--as-shown']);
  if (shown.report.outcome !== 'exported') {
    fail(`${name}: the shown export ended ${shown.report.outcome} (${shown.report.error ?? ''})`);
    continue;
  }
  let psd;
  try {
    psd = readPsd(forAgPsd(bytes), { useImageData: true, skipCompositeImageData: true, skipThumbnail: true, skipLinkedFilesData: true });
  } catch (error) {
    console.log(`skip ${name}: ag-psd cannot read it (${error.message})`);
    continue;
  }
  const records = flatten(psd.children ?? [], [], []);
  if (records.length !== shown.report.layers.length) {
    fail(`${name}: ag-psd has ${records.length} records, the report ${shown.report.layers.length}`);
    continue;
  }
  ++checkedDocuments;
  const kvx = fs.readFileSync(path.join(shown.folder, name.replace(/\.psd$/, '.KVX')));
  records.forEach((entry, i) => {
    const layer = shown.report.layers[i];
    const where = `${name} layer ${i + 1}`;
    if (entry.marker || entry.folder || !layer) return;
    const out = entry.layer;
    const empty = !(out.right > out.left && out.bottom > out.top);
    const inHiddenGroup = entry.groups.some((g) => g.hidden);
    const clip = clipBase(entry);
    const baseHidden = clip.kind !== 'none' && clip.base.hidden;
    if (out.hidden || empty) return;
    if (inHiddenGroup || baseHidden) {
      const reason = inHiddenGroup ? 'hidden-group' : 'hidden-base';
      if (layer.skipped?.reason !== reason) fail(`${where}: skipped for ${layer.skipped?.reason}, not ${reason}`);
      return;
    }
    if (!layer.exported) return fail(`${where}: not exported`);
    // The report gives a name's bytes in hex where they are not UTF-8.
    const fileName = layer.exported.file_hex !== undefined ? Buffer.from(layer.exported.file_hex, 'hex')
                                                           : Buffer.from(layer.exported.file, 'utf8');
    const inFolder = (folder) => Buffer.concat([Buffer.from(folder + path.sep), fileName]);
    const png = decodePng(inFolder(shown.folder));
    const before = decodePng(inFolder(plain.folder));
    const alpha = shownAlpha(entry);
    const below = alpha.some((a) => a < 255);
    if (png.alpha !== below) return fail(`${where}: ${png.alpha ? 'RGBA' : 'RGB'}, the rule gives ${below ? 'RGBA' : 'RGB'}`);
    const n = png.alpha ? 4 : 3, m = before.alpha ? 4 : 3;
    let same = png.alpha === before.alpha;
    for (let p = 0; p < alpha.length; ++p) {
      for (let k = 0; k < 3; ++k)
        if (png.samples[p * n + k] !== before.samples[p * m + k]) return fail(`${where}: colour of pixel ${p} differs`);
      if (png.alpha && png.samples[p * 4 + 3] !== alpha[p])
        return fail(`${where}: alpha of pixel ${p} is ${png.samples[p * 4 + 3]}, the rule gives ${alpha[p]}`);
      if (png.alpha && before.alpha && before.samples[p * 4 + 3] !== alpha[p]) same = false;
    }
    const at = kvx.indexOf(Buffer.concat([Buffer.from('FileName='), fileName]));
    const alphaLine = at < 0 ? null : /Alpha=(\d+)/.exec(kvx.subarray(at).toString('latin1'));
    if (!alphaLine || Number(alphaLine[1]) !== shownOpacity(entry))
      fail(`${where}: ${alphaLine?.[0]}, the rule gives Alpha=${shownOpacity(entry)}`);
    ++checkedPngs;
    if (!same) ++changedPngs;
  });
  fs.rmSync(plain.folder, { recursive: true });
  fs.rmSync(shown.folder, { recursive: true });
}

console.log(`${checkedDocuments} documents, ${checkedPngs} PNGs checked against ag-psd (${changedPngs} differ from the plain export's), ${failures} failures`);
process.exit(failures === 0 && checkedPngs > 0 ? 0 : 1);
