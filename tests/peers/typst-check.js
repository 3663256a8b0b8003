#!/usr/bin/env node
// Test oracle: compiles a markup file with the seven fonts of the built-in PDF maker and the
// images of a folder mapped in memory as /<name>; prints errors and warnings, exits 1 on error.
// Usage: typst-check.js MARKUP_FILE [IMAGE_DIR]
'use strict';
const fs = require('fs');
const path = require('path');
const { NodeCompiler } = require('@myriaddreamin/typst-ts-node-compiler');

const fonts = [
  '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf',
  '/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf',
  '/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf',
  '/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf',
  '/usr/share/fonts/truetype/hack/Hack-Regular.ttf',
  '/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf',
  '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
];

const [markupFile, imageDir] = process.argv.slice(2);
if (!markupFile) {
  console.error('usage: typst-check.js MARKUP_FILE [IMAGE_DIR]');
  process.exit(2);
}
const workspace = '/drav-typst-check';
const compiler = NodeCompiler.create({
  workspace,
  fontArgs: [{ fontBlobs: fonts.map((f) => fs.readFileSync(f)) }],
});
if (imageDir) {
  for (const name of fs.readdirSync(imageDir)) {
    compiler.mapShadow(path.join(workspace, name), fs.readFileSync(path.join(imageDir, name)));
  }
}
const result = compiler.compile({ mainFileContent: fs.readFileSync(markupFile, 'utf8') });
const show = (label, err) => {
  if (!err) return;
  for (const d of err.shortDiagnostics) console.log(`${label}: ${JSON.stringify(d)}`);
};
show('warning', result.takeWarnings());
const err = result.takeError();
if (err || result.hasError()) {
  show('error', err);
  process.exit(1);
}
console.log(`pages: ${result.result ? result.result.numOfPages : 0}`);
