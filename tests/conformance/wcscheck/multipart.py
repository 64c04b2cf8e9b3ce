"""Splitting multipart/related answers with Python's MIME parser."""
import email.parser
import email.policy
from dataclasses import dataclass

from .outcome import Fail


@dataclass
class Part:
    headers: dict
    body: bytes

    @property
    def content_id(self):
        return self.headers.get("content-id", "").strip().strip("<>")

    @property
    def media_type(self):
        return self.headers.get("content-type", "").split(";")[0].strip().lower()


def split(resp):
    """The parts of a multipart answer, in order; anything else ends the check as failed."""
    if not resp.media_type.startswith("multipart/"):
        raise Fail(f"Content-Type {resp.content_type!r} is not multipart")
    head = f"Content-Type: {resp.content_type}\r\nMIME-Version: 1.0\r\n\r\n".encode("latin-1")
    message = email.parser.BytesParser(policy=email.policy.compat32).parsebytes(head + resp.body)
    if not message.is_multipart():
        raise Fail("the MIME parser finds no parts in the multipart answer")
    if message.defects:
        raise Fail(f"MIME defects: {[type(d).__name__ for d in message.defects]}")
    parts = []
    for sub in message.get_payload():
        headers = {k.lower(): v for k, v in sub.items()}
        body = sub.get_payload(decode=True)
        parts.append(Part(headers, body if body is not None else b""))
    if not parts:
        raise Fail("the multipart answer has no parts")
    return parts


def find(parts, content_id):
    wanted = content_id.strip().strip("<>")
    if wanted.startswith("cid:"):
        wanted = wanted[4:]
    for part in parts:
        if part.content_id == wanted:
            return part
    return None
