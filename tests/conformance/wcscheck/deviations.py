"""The table of known deviations (tests/known_deviations.tsv): bytes kept on purpose, with reasons.

The table's columns belong to its owners; this reader looks them up by name and accepts a few
spellings, so that a renamed column does not silently hide a row."""
import csv
import os
import re
from dataclasses import dataclass

COLUMN_NAMES = {
    "id": ("id", "name", "key"),
    "kind": ("kind", "document", "document kind", "document_kind", "doc", "documents", "docs"),
    "version": ("version", "versions"),
    "element": ("element", "location", "xpath", "element/xpath", "where", "target", "what", "node",
                "path"),
    "reason": ("reason", "why", "because", "rationale", "note", "notes"),
    "kept": ("kept", "text", "value", "bytes"),
}

XML_PREFIXES = {"gml", "gmlcov", "swe", "wcs", "wcs11", "wcs20", "ows", "ows11", "ows20", "owcs",
                "wcseo", "eop", "om", "xlink", "xsi", "crs", "int", "ogc"}

# Words a row's kind column may use, and the document kinds of the checker each stands for.
KIND_WORDS = [
    ("eometadata", {"describe", "getcoverage", "eo"}),
    ("eocoverageset", {"eo"}), ("describeeo", {"eo"}),
    ("capabilities", {"capabilities"}),
    ("describe", {"describe", "eo"}), ("description", {"describe", "eo"}),
    ("getcoverage", {"getcoverage"}), ("gml", {"getcoverage"}), ("multipart", {"getcoverage"}),
    ("manifest", {"getcoverage"}), ("coverages", {"getcoverage"}), ("rangeset", {"getcoverage"}),
    ("exception", {"exception"}), ("report", {"exception"}),
    ("http", {"http"}), ("status", {"http"}),
]


@dataclass
class Deviation:
    id: str
    kind: str
    version: str
    element: str
    reason: str
    raw: dict
    kept: str = ""

    def tokens(self):
        """Element names the row stands for: its location, and its kept text when that is
        itself a name or a tag ("ows:AnyValue", "<dimensionLimit>")."""
        found = _tokens(self.element)
        kept = self.kept.strip().strip("<>/").split(" ")[0] if self.kept else ""
        if kept and re.fullmatch(r"[\w.-]+(:[\w.-]+)?", kept):
            found += _tokens(kept)
        # Qualified names anywhere in the kept text ("gml:rangeSet ... after gmlcov:rangeType").
        for prefix, name in re.findall(r"\b([a-z][a-z0-9]*):([A-Za-z_][\w.-]*)", self.kept or ""):
            if prefix in XML_PREFIXES and name not in found:
                found.append(name)
        return found

    def describe(self):
        return f"known deviation {self.id or self.element}: {self.reason or '(no reason given)'}"


def _column(header, role):
    for i, name in enumerate(header):
        if name in COLUMN_NAMES[role]:
            return i
    return None


def _tokens(element):
    """Element names a row stands for: "wcs:dimensionLimit", "/a/b/gml:rangeSet", "a, b"."""
    found = []
    for piece in re.split(r"[,;|]", element):
        piece = piece.strip()
        if not piece:
            continue
        piece = re.sub(r"\[.*?\]", "", piece).rstrip("/")
        piece = piece.split("/")[-1].lstrip("@")
        piece = piece.split(":")[-1].strip().strip('"')
        if piece:
            found.append(piece)
    return found


def _version_matches(row_version, version):
    text = row_version.strip().lower()
    if not text or text in ("*", "all", "any") or not version:
        return True
    for item in re.split(r"[,;\s]+", text):
        if not item:
            continue
        pattern = re.escape(item).replace(r"x", r"\d+").replace(r"\*", r"\d+")
        if re.fullmatch(pattern, version):
            return True
    return False


def _kind_matches(row_kind, kind):
    text = re.sub(r"[\s_-]", "", row_kind.lower())
    if not text or text in ("*", "all", "any"):
        return True
    mentioned = set()
    for word, kinds in KIND_WORDS:
        if word in text:
            mentioned |= kinds
    if not mentioned:
        return True
    return kind in mentioned


class Deviations:
    def __init__(self, path):
        self.path = path
        self.rows = []
        self.note = ""
        if not path or not os.path.isfile(path):
            self.note = f"no table of known deviations at {path}: treated as empty"
            return
        with open(path, newline="", encoding="utf-8") as handle:
            lines = [line for line in handle if line.strip()]
        header, body = None, []
        for line in lines:
            if header is None:
                stripped = line.lstrip("#").strip()
                if line.startswith("#") and "\t" not in stripped:
                    continue
                header = [h.strip().lower() for h in stripped.split("\t")]
                continue
            if line.startswith("#"):
                continue
            body.append(line)
        if header is None:
            self.note = f"{path} has no header line: treated as empty"
            return
        cols = {role: _column(header, role) for role in COLUMN_NAMES}
        for record in csv.reader(body, delimiter="\t", quoting=csv.QUOTE_NONE):
            def get(role, record=record):
                i = cols[role]
                return record[i].strip() if i is not None and i < len(record) else ""
            raw = dict(zip(header, record))
            element = get("element") or " ".join(record)
            self.rows.append(Deviation(get("id"), get("kind"), get("version"), element,
                                       get("reason"), raw, get("kept")))

    def find_status(self, version, status):
        """The row that keeps an HTTP status of exception reports (any row naming the status
        number and "status", "http" or "report")."""
        for row in self.rows:
            if not _version_matches(row.version, version):
                continue
            whole = " ".join(row.raw.values()) if row.raw else row.element
            if _token_in(str(status), whole) and re.search(r"status|http|report", whole, re.I):
                return row
        return None

    def mentioning(self, word):
        """The first row that mentions a word anywhere (for client limits the table explains)."""
        for row in self.rows:
            whole = " ".join(row.raw.values()) if row.raw else row.element
            if re.search(re.escape(word), whole, re.I):
                return row
        return None

    def find(self, kind, version, text):
        """The first row whose element token occurs in text, for this document kind and version."""
        for row in self.rows:
            if not _kind_matches(row.kind, kind) or not _version_matches(row.version, version):
                continue
            for token in row.tokens():
                if _token_in(token, text):
                    return row
        return None


def _token_in(token, text):
    if token.isdigit():
        return re.search(rf"(?<!\d){token}(?!\d)", text) is not None
    return re.search(rf"(?<![\w]){re.escape(token)}(?![\w])", text) is not None
