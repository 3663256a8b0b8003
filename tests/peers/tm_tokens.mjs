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

// Several GRAMMAR THEME_JSON FILE triples in one run share the start-up: each case's tokens
// then follow a line "= N" (N counts from 0).
const args = process.argv.slice(2);
if (args.length === 0 || args.length % 3 !== 0) {
  console.error('usage: tm_tokens.mjs GRAMMAR THEME_JSON FILE [GRAMMAR THEME_JSON FILE ...]');
  process.exit(2);
}

await onig.loadWASM(fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer);
const byScope = new Map();
const byName = new Map();
for (const name of embedded) {
  const raw = JSON.parse(fs.readFileSync(path.join(grammarDir, name + '.json'), 'utf8'));
  byScope.set(raw.scopeName, raw);
  byName.set(name, raw.scopeName);
  if (raw.name) byName.set(raw.name, raw.scopeName);
}
function scopeOf(grammarName) {
  if (grammarName.endsWith('.json')) {
    const raw = JSON.parse(fs.readFileSync(grammarName, 'utf8'));
    byScope.set(raw.scopeName, raw);
    return raw.scopeName;
  }
  const s = byName.get(grammarName);
  if (!s) {
    console.error(`no grammar ${grammarName}`);
    process.exit(2);
  }
  return s;
}

// One registry per theme, so each theme's colours come from a registry that never saw another.
const registries = new Map();
function registryFor(themePath) {
  if (registries.has(themePath)) return registries.get(themePath);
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
  registries.set(themePath, registry);
  return registry;
}

// The scopes of a file's tokens do not depend on the theme: worked out once per grammar and file.
const scopedTokens = new Map();
async function scopesOf(scope, grammar, file, lines) {
  const key = scope + '\n' + file;
  if (!scopedTokens.has(key)) {
    const all = [];
    let state = vsctm.INITIAL;
    for (const line of lines) {
      const r = grammar.tokenizeLine(line, state);
      state = r.ruleStack;
      all.push(r.tokens);
    }
    scopedTokens.set(key, all);
  }
  return scopedTokens.get(key);
}

const out = [];
for (let c = 0; c < args.length / 3; c++) {
  const [grammarName, themePath, file] = args.slice(3 * c, 3 * c + 3);
  const scope = scopeOf(grammarName);
  const registry = registryFor(themePath);
  const grammar = await registry.loadGrammar(scope);
  const colorMap = registry.getColorMap();
  const text = fs.readFileSync(file, 'utf8');
  const lines = text.split('\n');
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  const scoped = await scopesOf(scope, grammar, file, lines);
  if (args.length > 3) out.push(`= ${c}`);
  let state = vsctm.INITIAL;
  lines.forEach((line, n) => {
    // UTF-16 index to UTF-8 byte offset.
    const bytes = new Array(line.length + 1);
    let b = 0;
    for (let i = 0; i < line.length; i++) {
      bytes[i] = b;
      const ch = line.charCodeAt(i);
      if (ch < 0x80) b += 1;
      else if (ch < 0x800) b += 2;
      else if (ch >= 0xd800 && ch < 0xdc00) { b += 4; bytes[++i] = b; }
      else b += 3;
    }
    bytes[line.length] = b;
    const r2 = grammar.tokenizeLine2(line, state);
    state = r2.ruleStack;
    const bin = r2.tokens;
    // Tokens come in order, so the binary run that holds each start only moves forward.
    let k = 0;
    for (const t of scoped[n]) {
      const start = t.startIndex, end = Math.min(t.endIndex, line.length);
      if (end <= start) continue;
      while (k + 2 < bin.length && bin[k + 2] <= start) k += 2;
      const meta = bin[k] <= start ? bin[k + 1] : bin[1];
      const fg = colorMap[(meta & 0xff8000) >>> 15] || '#000000';
      const style = (meta & 0x7800) >>> 11;
      out.push(`${n} ${bytes[start]} ${bytes[end]} ${fg.toUpperCase().slice(0, 7)} ${style} ${t.scopes.join(' ')}`);
    }
  });
}
process.stdout.write(out.join('\n') + (out.length ? '\n' : ''));
