#!/usr/bin/python3
"""Splits a multipart/related GetCoverage answer with Python's email package.

Usage: split_multipart.py BODY_FILE CONTENT_TYPE OUT_DIR
Writes each part's payload to OUT_DIR/part<N> and prints one JSON document: the parts with their
headers and payload sizes, and whether the parser found defects.
"""
import email
import email.policy
import json
import os
import sys


def main():
    body_file, content_type, out_dir = sys.argv[1:4]
    with open(body_file, "rb") as f:
        body = f.read()
    message = email.message_from_bytes(
        b"Content-Type: " + content_type.encode("ascii") + b"\n\n" + body,
        policy=email.policy.compat32)
    result = {"multipart": message.is_multipart(),
              "boundary": message.get_boundary(),
              "defects": [type(d).__name__ for d in message.defects],
              "parts": []}
    if message.is_multipart():
        for index, part in enumerate(message.get_payload()):
            payload = part.get_payload(decode=True) or b""
            path = os.path.join(out_dir, "part%d" % index)
            with open(path, "wb") as f:
                f.write(payload)
            result["parts"].append({
                "headers": {k: v for k, v in part.items()},
                "size": len(payload),
                "path": path,
                "defects": [type(d).__name__ for d in part.defects],
            })
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
