// Lines per second of vscode-textmate over FILE (the benchmark's comparator):
//   node tm_speed.mjs GRAMMAR FILE     prints "LINES SECONDS"
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const vsctm = require('vscode-textmate');
const onig = require('vscode-oniguruma');
const here = path.dirname(fileURLToPath(import.meta.url));
const grammarDir = path.join(here, '../../libs/core/textmate/node_modules/tm-grammars/grammars');
const [name, file] = process.argv.slice(2);
await onig.loadWASM(fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer);
const byScope = new Map();
let wanted = null;
for (const f of fs.readdirSync(grammarDir)) {
  if (!f.endsWith('.json')) continue;
  const raw = JSON.parse(fs.readFileSync(path.join(grammarDir, f), 'utf8'));
  byScope.set(raw.scopeName, raw);
  if (f === name + '.json') wanted = raw.scopeName;
}
const registry = new vsctm.Registry({
  onigLib: Promise.resolve({ createOnigScanner: (p) => new onig.OnigScanner(p), createOnigString: (s) => new onig.OnigString(s) }),
  loadGrammar: async (scope) => byScope.get(scope) || null,
});
const grammar = await registry.loadGrammar(wanted);
const lines = fs.readFileSync(file, 'utf8').split('\n');
// One warm-up pass compiles the patterns, as ours does on first use.
let state = vsctm.INITIAL;
for (const l of lines.slice(0, 200)) state = grammar.tokenizeLine2(l, state).ruleStack;
const t0 = process.hrtime.bigint();
state = vsctm.INITIAL;
for (const l of lines) state = grammar.tokenizeLine2(l, state).ruleStack;
const secs = Number(process.hrtime.bigint() - t0) / 1e9;
console.log(`${lines.length} ${secs}`);
