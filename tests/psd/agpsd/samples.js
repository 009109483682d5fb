// Reads PSD and PSB files with ag-psd, a PSD library written apart from this program, and prints
// what each layer's PNG must hold, as JSON: per layer with pixels the SHA-256 of the PNG's samples
// (pixel after pixel, grey or red, green, blue, then alpha when the layer keeps it; 16-bit samples
// two bytes each, the most significant first) at 8 bits (a 16-bit sample v made the nearest 8-bit
// value, (v * 255 + 32767) / 65535 in integers) and, for a 16-bit document, at 16 bits. A layer
// keeps its alpha when some alpha sample is 0 at that depth.
//
// usage: node samples.js AG_PSD_FOLDER FILE...
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const agpsd = require(path.resolve(process.argv[2]));

// 8-bit layers come as canvas image data: plain arrays stand in for a canvas.
agpsd.initializeCanvas(() => { throw new Error('no canvas is needed'); },
                       (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }));

const nearest8 = (v) => Math.floor((v * 255 + 32767) / 65535);

// The PNG's samples of one layer: ag-psd gives RGBA (grey copied into R, G and B; alpha 255
// where the layer has no transparency channel).
function pngSamples(image, grey, sixteen, narrow) {
    const pixels = image.width * image.height;
    const value = (i) => (narrow ? nearest8(image.data[i]) : image.data[i]);
    let alpha = false;
    for (let p = 0; p < pixels && !alpha; p++) alpha = value(p * 4 + 3) === 0;
    const channels = (grey ? [0] : [0, 1, 2]).concat(alpha ? [3] : []);
    const bytes = sixteen && !narrow ? 2 : 1;
    const out = Buffer.alloc(pixels * channels.length * bytes);
    let o = 0;
    for (let p = 0; p < pixels; p++)
        for (const c of channels) {
            const v = value(p * 4 + c);
            if (bytes === 2) out[o++] = v >> 8;
            out[o++] = v & 255;
        }
    const type = (grey ? 'Grey' : 'RGB') + (alpha ? (grey ? 'A' : 'A') : '');
    return { colour_type: type, sha256: crypto.createHash('sha256').update(out).digest('hex') };
}

// The records in file order: a group is its closing marker, its members, then its folder.
function flatten(children, out) {
    for (const layer of children || []) {
        if (layer.children) {
            out.push(null); // the closing marker, which ag-psd keeps no object for
            flatten(layer.children, out);
        }
        out.push(layer);
    }
    return out;
}

const result = [];
for (const file of process.argv.slice(3)) {
    const bytes = fs.readFileSync(file);
    const psd = agpsd.readPsd(bytes, { skipCompositeImageData: true, skipThumbnail: true, useImageData: true });
    const grey = psd.colorMode === 1;
    const sixteen = psd.bitsPerChannel === 16;
    const layers = flatten(psd.children, []).map((layer, i) => {
        if (layer === null) return { index: i + 1, group_end: true };
        const entry = { index: i + 1, name: layer.name, top: layer.top, left: layer.left, bottom: layer.bottom,
                        right: layer.right, png8: null, png16: null };
        const image = layer.imageData;
        if (image && image.width > 0 && image.height > 0) {
            entry.png8 = pngSamples(image, grey, sixteen, sixteen);
            if (sixteen) entry.png16 = pngSamples(image, grey, sixteen, false);
        }
        return entry;
    });
    result.push({ file: path.basename(file), sha256: crypto.createHash('sha256').update(bytes).digest('hex'),
                  header: { version: bytes.readUInt16BE(4), colour_mode: psd.colorMode, depth: psd.bitsPerChannel },
                  layers });
}
process.stdout.write(JSON.stringify(result, null, 1) + '\n');
