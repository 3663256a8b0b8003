// Reads "HEX HEX" lines and prints, per line, SipHash-1-3 with zero keys of the first bytes,
// 0xFF, the second bytes, 0xFF: the reference for the application's pair keys.
use siphasher::sip::SipHasher13;
use std::hash::Hasher;
use std::io::{self, BufRead, Write};

fn unhex(s: &str) -> Vec<u8> {
    (0..s.len() / 2)
        .map(|i| u8::from_str_radix(&s[2 * i..2 * i + 2], 16).expect("hex"))
        .collect()
}

fn main() {
    let stdin = io::stdin();
    let stdout = io::stdout();
    let mut out = stdout.lock();
    for line in stdin.lock().lines() {
        let line = line.expect("line");
        let mut parts = line.splitn(2, ' ');
        let a = unhex(parts.next().unwrap_or(""));
        let b = unhex(parts.next().unwrap_or(""));
        let mut h = SipHasher13::new_with_keys(0, 0);
        h.write(&a);
        h.write(&[0xff]);
        h.write(&b);
        h.write(&[0xff]);
        writeln!(out, "{}", h.finish()).expect("write");
    }
}
