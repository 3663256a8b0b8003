#!/usr/bin/python3
"""Checks the conversation uploads in a fake relay log, decoding them on its own.

Usage: check_put.py LOG [--files DIR]

Each PUT to /v1/conversations/<id> must carry a JSON object whose members are, in this order,
body_gz_b64, raw_len, title and updated_at; body_gz_b64 must be strict Base64 of a gzip stream
whose content is raw_len bytes of JSON. With --files, the content must equal DIR/<id>.json
byte for byte. Prints "ok N" (N uploads checked) or the first fault, exiting 1.
"""
import argparse
import base64
import binascii
import gzip
import json
import os
import sys
import urllib.parse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("log")
    ap.add_argument("--files")
    args = ap.parse_args()
    n = 0
    with open(args.log, encoding="utf-8") as f:
        for line in f:
            e = json.loads(line)
            if e.get("event") != "body" or e.get("method") != "PUT":
                continue
            path = urllib.parse.unquote(e["path"].split("?")[0])
            if not path.startswith("/v1/conversations/"):
                continue
            cid = path[len("/v1/conversations/"):]
            body = json.loads(e["body"], object_pairs_hook=lambda pairs: pairs)
            keys = [k for k, _ in body]
            if keys != ["body_gz_b64", "raw_len", "title", "updated_at"]:
                return fault("%s: members %s" % (cid, keys))
            body = dict(body)
            try:
                raw = gzip.decompress(base64.b64decode(body["body_gz_b64"], validate=True))
            except (binascii.Error, OSError, EOFError) as err:
                return fault("%s: body does not decode: %s" % (cid, err))
            if len(raw) != body["raw_len"]:
                return fault("%s: raw_len %s, content %d bytes" % (cid, body["raw_len"], len(raw)))
            json.loads(raw)
            if args.files:
                with open(os.path.join(args.files, cid + ".json"), "rb") as g:
                    if g.read() != raw:
                        return fault("%s: content differs from the file" % cid)
            n += 1
    print("ok %d" % n)
    return 0


def fault(text):
    print(text)
    return 1


if __name__ == "__main__":
    sys.exit(main())
