#!/usr/bin/python3
"""The redaction passes written again in Python's re, independent of the C++ code.

  redaction_model.py --bench FILE       time each entry point on FILE (the comparator
                                        printed beside bench/redaction_bench)
  redaction_model.py --compare CLI F..  run the C++ redaction_cli on each valid UTF-8
                                        file and report any difference from this model
"""
import json
import re
import subprocess
import sys
import time

# Unicode White_Space, spelled out so that \s means the same as in the C++ engine.
WS = '\t\n\x0b\x0c\r \x85\xa0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000'
S = '[' + WS + ']'
NS = '[^' + WS + ']'
WS_SET = set('\t\n\x0b\x0c\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000') | {
    chr(c) for c in range(0x2000, 0x200B)}


def sp(p):
    return p.replace(r'\S', NS).replace(r'\s', S)


MARK = '[REDACTED]'

ROWS = [
    (r'-----BEGIN[^\n]*-----(?s:.*?)(?:-----END[^\n]*-----|\Z)', 'pem', 0),
    (sp(r'(api[_-]?key|secret|password|token|bearer|authorization|private[_-]?key)\s*[=:]\s*(?:(?:bearer|basic)\s+)?\S+'),
     'assign', re.I),
    (sp(r'\bbearer\s+[A-Za-z0-9._\-+/=]{8,}'), 'token', re.I),
    (r'sk-ant-[A-Za-z0-9_\-]{16,}', 'token', 0),
    (r'sk-[A-Za-z0-9_\-]{16,}', 'token', 0),
    (r'(?:sk|rk)_(?:live|test)_[A-Za-z0-9]{8,}', 'token', 0),
    (r'whsec_[A-Za-z0-9_\-]{8,}', 'token', 0),
    (r'gh[pousr]_[A-Za-z0-9]{16,}', 'token', 0),
    (r'github_pat_[A-Za-z0-9_]{16,}', 'token', 0),
    (r'dravw_[A-Za-z0-9._\-]{8,}', 'token', 0),
    (r'drav[kr]_[A-Za-z0-9]{8,}', 'token', 0),
    (r'xox[abprs]-[A-Za-z0-9\-]{8,}', 'token', 0),
    (r'glpat-[A-Za-z0-9_\-]{16,}', 'token', 0),
    (r'(?:gsk_|hf_|npm_)[A-Za-z0-9_\-]{16,}', 'token', 0),
    (r'xai-[A-Za-z0-9]{16,}', 'token', 0),
    (r'AIza[A-Za-z0-9_\-]{20,}', 'token', 0),
    (r'ya29\.[A-Za-z0-9_\-]{10,}', 'token', 0),
    (r'drav_[A-Za-z0-9._\-]{10,}', 'token', 0),
    (r'\b(?:AKIA|ASIA)[A-Z0-9]{16}\b', 'token', 0),
    (r'\beyJ[A-Za-z0-9_\-]{4,}\.[A-Za-z0-9_\-]{4,}\.[A-Za-z0-9_\-]{4,}', 'token', 0),
    (r'[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}', 'email', 0),
]
TABLE = [(re.compile(p, f), k) for p, k, f in ROWS]
LONG = re.compile(r'[A-Za-z0-9_\-+=]{32,}')
EXPORT = re.compile(sp(r'(^|\s)((?:export\s+)?[A-Z][A-Z0-9_]{2,}\s*=\s*)[^' + WS + r']{16,}'), re.M)
SETTINGS = re.compile(
    r'^(?P<head>[ \t]*(?:export[ \t]+)?["\']?(?P<name>[A-Za-z_][A-Za-z0-9_.\-]*)["\']?[ \t]*[=:][ \t]*)'
    r'(?P<value>.*?)(?P<tail>[ \t]*,?[ \t]*)$', re.M)

SECRET_WORDS = ['KEY', 'TOKEN', 'SECRET', 'PASS', 'PASSWD', 'PASSWORD', 'PWD', 'PW', 'AUTH',
                'CREDENTIAL', 'CRED', 'PRIVATE', 'SIGNING', 'SALT', 'COOKIE', 'SESSION', 'DSN',
                'CERT', 'WEBHOOK', 'BEARER', 'JWT', 'OTP', 'PIN', 'SEED', 'MNEMONIC', 'CONN',
                'CONNECTION_STRING']
PLAIN = {'true', 'false', 'yes', 'no', 'on', 'off', 'trace', 'debug', 'info', 'notice', 'warn',
         'warning', 'error', 'fatal', 'critical', 'silent', 'verbose'}


def adigit(c): return '0' <= c <= '9'
def alower(c): return 'a' <= c <= 'z'
def aupper(c): return 'A' <= c <= 'Z'
def aalnum(c): return adigit(c) or alower(c) or aupper(c)
def ahex(c): return adigit(c) or 'a' <= c <= 'f' or 'A' <= c <= 'F'


def looks_mixed(s):
    return any(adigit(c) for c in s) or (any(aupper(c) for c in s) and any(alower(c) for c in s))


def ws_strip(s):
    a, b = 0, len(s)
    while a < b and s[a] in WS_SET:
        a += 1
    while b > a and s[b - 1] in WS_SET:
        b -= 1
    return s[a:b]


def trim_quotes(s):
    return s.strip('"\'')


def is_hash(s):
    return len(s) == 40 and all(ahex(c) for c in s)


def identifier_prefix(s):
    if not s or not (aupper(s[0]) or alower(s[0]) or s[0] in '_$'):
        return None
    n = 0
    while n < len(s) and (aalnum(s[n]) or s[n] in '_$'):
        n += 1
    if n <= 7:
        return n
    ident = s[:n]
    if any(adigit(c) for c in ident) and any(alower(c) for c in ident):
        return None
    return n if n < 25 else None


def quoted_literal(s):
    if not s or s[0] not in '"\'`':
        return False, len(s)
    close = s.find(s[0], 1)
    if close < 0:
        inner, used = s[1:], len(s)
    else:
        inner, used = s[1:close], close + 1
    return (len(inner) < 16 or not value_looks_secret(inner)), used


def code_reference(s):
    first = identifier_prefix(s)
    if first is None:
        return False, 0
    if first == len(s):
        return False, first
    pos, dotted, groups = first, 0, 0
    while pos < len(s):
        c = s[pos]
        if c == '.':
            n = identifier_prefix(s[pos + 1:])
            if n is None:
                return False, pos
            pos += 1 + n
            dotted += 1
        elif c in '([':
            rest = s[pos + 1:]
            if groups == 0 and dotted == 0:
                ok = False
                if rest and rest[0] in '"\'`)]':
                    ok = True
                else:
                    a = identifier_prefix(rest)
                    if a is not None and a < len(rest) and rest[a] == '.' and \
                            identifier_prefix(rest[a + 1:]) is not None:
                        ok = True
                if not ok:
                    return False, pos
            depth, i, closed = 1, pos + 1, False
            while i < len(s) and not closed:
                ch = s[i]
                if ch in '"\'`':
                    ok, used = quoted_literal(s[i:])
                    if not ok:
                        return False, i
                    i += used
                elif ch in '([':
                    depth += 1
                    i += 1
                elif ch in ')]':
                    if depth == 1:
                        closed = True
                    else:
                        depth -= 1
                    i += 1
                elif ch in ',.':
                    i += 1
                else:
                    run = 0
                    while i + run < len(s) and (aalnum(s[i + run]) or s[i + run] in '_$'):
                        run += 1
                    if run == 0:
                        return False, i
                    word = s[i:i + run]
                    if not all(adigit(x) or x == '_' for x in word):
                        if identifier_prefix(s[i:]) != run:
                            return False, i
                    i += run
            pos = i
            groups += 1
        else:
            break
    if groups > 0:
        return True, pos
    if dotted == 0:
        return False, pos
    return alower(s[0]), pos


def value_looks_secret(value):
    v = trim_quotes(value)
    if v.startswith(('/', '~/', './', '$')):
        return False
    sep = v.find('://')
    if sep >= 0:
        if all(aalnum(c) or c in '+-.' for c in v[:sep]) and '@' not in v:
            return False
    if not looks_mixed(v):
        return False
    ok, k = code_reference(v)
    if not ok:
        return True
    pos = k
    while pos < len(v):
        rest = v[pos:]
        if rest.startswith(('||', '??', 'or')):
            pos += 2
        elif rest[0] in '),;':
            pos += 1
        else:
            return True
        if pos >= len(v):
            break
        if adigit(v[pos]):
            while pos < len(v) and (adigit(v[pos]) or v[pos] in '._'):
                pos += 1
            continue
        qok, qused = quoted_literal(v[pos:])
        if qok:
            pos += qused
            continue
        cok, cused = code_reference(v[pos:])
        if cok:
            pos += cused
    return False


def is_plain_url(u):
    sep = u.find('://')
    if sep <= 0:
        return False
    scheme = u[:sep]
    if not alower(scheme[0]) or not all(alower(c) or adigit(c) or c in '+-.' for c in scheme):
        return False
    rest = u[sep + 3:]
    if any(c in '#?@' or c in WS_SET for c in rest):
        return False
    slash = rest.find('/')
    authority = rest if slash < 0 else rest[:slash]
    path = '' if slash < 0 else rest[slash:]
    if authority.startswith('['):
        i = 1
        while i < len(authority) and (ahex(authority[i]) or authority[i] in '.:'):
            i += 1
        if i == 1 or i >= len(authority) or authority[i] != ']':
            return False
        after = authority[i + 1:]
    else:
        colon = authority.find(':')
        host = authority if colon < 0 else authority[:colon]
        after = '' if colon < 0 else authority[colon:]
        parts = host.split('.')
        ipv4 = len(parts) == 4 and all(1 <= len(p) <= 3 and all(adigit(c) for c in p) for p in parts)
        labels = all(p and alower(p[0]) and all(alower(c) or c == '-' for c in p) for p in parts)
        if not ipv4 and not labels:
            return False
    if after:
        if after[0] != ':':
            return False
        port = after[1:]
        if len(port) > 5 or not all(adigit(c) for c in port):
            return False
    return all(alower(c) or c in '-./_' for c in path)


def settings_value_needs_mask(v):
    u = v
    if len(v) >= 2 and ((v[0] == "'" and v[-1] == "'") or (v[0] == '"' and v[-1] == '"')):
        u = v[1:-1]
    if u and len(u) <= 10 and all(adigit(c) for c in u):
        return False
    if u.lower() in PLAIN and u.isascii():
        return False
    if u and len(u) <= 16 and alower(u[0]) and all(alower(c) or c in '-_' for c in u):
        return False
    if u.startswith('/') or (len(u) >= 2 and u.startswith(('./', '~/'))):
        if any(c in WS_SET for c in u):
            return True
        return any(len(seg) > 15 and looks_mixed(seg) for seg in u.split('/'))
    if is_plain_url(u):
        return False
    return True


def normalise(name):
    return ''.join('_' if c in '-.' else (c.upper() if alower(c) else c) for c in name)


def path_word_secret(word):
    w = word.strip('"\'(),.;')
    if '/' not in w and not w.startswith('~'):
        return False
    if '/.ssh/' in w or '/.aws/' in w:
        return True
    last = w.rsplit('/', 1)[-1]
    if last == '.env' or (len(last) >= 5 and last.startswith('.env.')):
        return True
    return len(last) >= 4 and last.endswith(('.pem', '.p12', '.key'))


def path_pass(text, n):
    lines = []
    for line in text.split('\n'):
        words = []
        for word in line.split(' '):
            if word and path_word_secret(word):
                words.append(MARK)
                n[0] += 1
            else:
                words.append(word)
        lines.append(' '.join(words))
    return '\n'.join(lines)


def long_pass(text, n):
    def repl(m):
        s = m.group(0)
        if is_hash(s) or not looks_mixed(s):
            return s
        n[0] += 1
        return MARK
    return LONG.sub(repl, text)


def redact_report_text(text, paths):
    n = [0]
    for rx, _ in TABLE:
        text, k = rx.subn(MARK, text)
        n[0] += k
    text, k = EXPORT.subn(lambda m: m.group(1) + m.group(2) + MARK, text)
    n[0] += k
    if paths:
        text = path_pass(text, n)
    text = long_pass(text, n)
    return text, n[0]


def last_word(s):
    words = re.split(S + '+', s)
    words = [w for w in words if w]
    return words[-1] if words else ''


def redact_secrets(text, full):
    n = [0]
    if full:
        def settings(m):
            v = ws_strip(m.group('value'))
            if v == '' or v in ('[', '{'):
                return m.group(0)
            name = normalise(m.group('name'))
            if any(w in name for w in SECRET_WORDS) or settings_value_needs_mask(v):
                n[0] += 1
                return m.group('head') + MARK + m.group('tail')
            return m.group(0)
        text = SETTINGS.sub(settings, text)
    for rx, kind in TABLE:
        if kind in ('assign', 'email'):
            continue
        if kind == 'pem':
            text, k = rx.subn(MARK, text)
            n[0] += k
            continue

        def tok(m, t=text):
            s = m.start()
            if s > 0 and aalnum(t[s - 1]):
                return m.group(0)
            if not looks_mixed(last_word(m.group(0))):
                return m.group(0)
            n[0] += 1
            return MARK
        text = rx.sub(tok, text)

    def exp(m):
        value = m.group(0)[m.end(2) - m.start(0):]
        if not value_looks_secret(value):
            return m.group(0)
        n[0] += 1
        return m.group(1) + m.group(2) + MARK
    text = EXPORT.sub(exp, text)
    if full:
        text = long_pass(text, n)
    return text, n[0]


def looks_secret(text):
    for rx, kind in TABLE:
        if kind != 'email' and rx.search(text):
            return True
    return any(not is_hash(m.group(0)) and looks_mixed(m.group(0)) for m in LONG.finditer(text))


def bench(path):
    text = open(path, encoding='utf-8').read()
    size = len(text.encode())
    runs = [
        ('model/redact_report_text/paths_on', lambda: redact_report_text(text, True)),
        ('model/redact_report_text/paths_off', lambda: redact_report_text(text, False)),
        ('model/redact_secrets/full_on', lambda: redact_secrets(text, True)),
        ('model/redact_secrets/full_off', lambda: redact_secrets(text, False)),
        ('model/looks_secret', lambda: looks_secret(text)),
    ]
    clean = 'The render of the pane is done and the worker waits.\n' * (10 * 2 ** 20 // 53 + 1)
    for name, fn in runs:
        t0 = time.perf_counter()
        fn()
        dt = time.perf_counter() - t0
        print(f'{name}/{size}  {dt * 1000:10.1f} ms  {size / dt / 1e6:8.1f} MB/s', flush=True)
    t0 = time.perf_counter()
    looks_secret(clean)
    dt = time.perf_counter() - t0
    print(f'model/looks_secret/clean/{len(clean)}  {dt * 1000:10.1f} ms  {len(clean) / dt / 1e6:8.1f} MB/s')


def compare(cli, files):
    bad = 0
    checked = 0
    for f in files:
        raw = open(f, 'rb').read()
        try:
            text = raw.decode('utf-8')
        except UnicodeDecodeError:
            continue
        out = json.loads(subprocess.run([cli, f], check=True, capture_output=True).stdout)
        want = {
            'report_paths': list(redact_report_text(text, True)),
            'report_no_paths': list(redact_report_text(text, False)),
            'secrets_full': list(redact_secrets(text, True)),
            'secrets': list(redact_secrets(text, False)),
            'looks_secret': looks_secret(text),
        }
        checked += 1
        for key, value in want.items():
            if out[key] != value:
                bad += 1
                print(f'{f}: {key} differs\n  ours:  {out[key]!r}\n  model: {value!r}')
    print(f'{checked} files compared, {bad} differences')
    return 1 if bad or checked == 0 else 0


if __name__ == '__main__':
    if len(sys.argv) >= 3 and sys.argv[1] == '--bench':
        bench(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == '--compare':
        sys.exit(compare(sys.argv[2], sys.argv[3:]))
    else:
        print(__doc__)
        sys.exit(2)
