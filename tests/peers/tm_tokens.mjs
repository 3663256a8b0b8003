// Prints each token of FILE as vscode-textmate sees it, for comparing with tests/tools/tm-tokens:
//   node tm_tokens.mjs GRAMMAR THEME_JSON FILE    (GRAMMAR: a built-in name or a grammar .json)
// One line per non-empty token: "LINE START END #RRGGBB STYLE SCOPE..." with byte offsets.
// The grammar set is the one compiled into Drav (every file in the tm-grammars folder we embed).
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const vsctm = require('vscode-textmate');
const onig = require('vscode-oniguruma');

const here = path.dirname(fileURLToPath(import.meta.url));
const grammarDir = path.join(here, '../../libs/core/textmate/node_modules/tm-grammars/grammars');
const embedded = ['rust', 'python', 'javascript', 'typescript', 'tsx', 'jsx', 'json', 'shellscript', 'yaml', 'toml',
  'markdown', 'c', 'cpp', 'cpp-macro', 'regexp', 'go', 'java', 'html', 'css', 'sql', 'diff'];

const [grammarName, themePath, file] = process.argv.slice(2);
if (!file) {
  console.error('usage: tm_tokens.mjs GRAMMAR THEME_JSON FILE');
  process.exit(2);
}

await onig.loadWASM(fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer);
const byScope = new Map();
let wanted = null;
for (const name of embedded) {
  const raw = JSON.parse(fs.readFileSync(path.join(grammarDir, name + '.json'), 'utf8'));
  byScope.set(raw.scopeName, raw);
  if (name === grammarName || raw.name === grammarName) wanted = raw.scopeName;
}
if (grammarName.endsWith('.json')) {
  const raw = JSON.parse(fs.readFileSync(grammarName, 'utf8'));
  byScope.set(raw.scopeName, raw);
  wanted = raw.scopeName;
}
if (!wanted) {
  console.error(`no grammar ${grammarName}`);
  process.exit(2);
}
const themeRaw = JSON.parse(fs.readFileSync(themePath, 'utf8'));
const settings = [];
const colors = themeRaw.colors || {};
if (colors['editor.foreground'] || colors['editor.background'])
  settings.push({ settings: { foreground: colors['editor.foreground'], background: colors['editor.background'] } });
for (const r of themeRaw.tokenColors || themeRaw.settings || []) settings.push(r);

const registry = new vsctm.Registry({
  onigLib: Promise.resolve({
    createOnigScanner: (p) => new onig.OnigScanner(p),
    createOnigString: (s) => new onig.OnigString(s),
  }),
  loadGrammar: async (scope) => byScope.get(scope) || null,
  theme: { name: 'oracle', settings },
});
const grammar = await registry.loadGrammar(wanted);
const colorMap = registry.getColorMap();

const text = fs.readFileSync(file, 'utf8');
const lines = text.split('\n');
if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();

const out = [];
let state = vsctm.INITIAL;
lines.forEach((line, n) => {
  // UTF-16 index to UTF-8 byte offset.
  const bytes = new Array(line.length + 1);
  let b = 0;
  for (let i = 0; i < line.length; i++) {
    bytes[i] = b;
    const c = line.charCodeAt(i);
    if (c < 0x80) b += 1;
    else if (c < 0x800) b += 2;
    else if (c >= 0xd800 && c < 0xdc00) { b += 4; bytes[++i] = b; }
    else b += 3;
  }
  bytes[line.length] = b;
  const r1 = grammar.tokenizeLine(line, state);
  const r2 = grammar.tokenizeLine2(line, state);
  state = r1.ruleStack;
  const bin = r2.tokens;
  for (const t of r1.tokens) {
    const start = t.startIndex, end = Math.min(t.endIndex, line.length);
    if (end <= start) continue;
    let meta = bin[1];
    for (let k = 0; k < bin.length; k += 2) if (bin[k] <= start) meta = bin[k + 1];
    const fg = colorMap[(meta & 0xff8000) >>> 15] || '#000000';
    const style = (meta & 0x7800) >>> 11;
    out.push(`${n} ${bytes[start]} ${bytes[end]} ${fg.toUpperCase().slice(0, 7)} ${style} ${t.scopes.join(' ')}`);
  }
});
process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
