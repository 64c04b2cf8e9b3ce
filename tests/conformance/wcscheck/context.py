"""What the checks share: the endpoint, the documents fetched so far, the schemas and the table
of known deviations."""
import re

from . import grid as grids
from .http import require_answer
from .outcome import Fail, Known, Skip
from .xmldoc import NS, exception_kind, exceptions_of, local, parse

# A 1.1 VERSION alone does not select 1.1 capabilities everywhere (negotiation may leave the choice
# to ACCEPTVERSIONS), so 1.1 requests name their version in both.
ACCEPT_PARAM = {"1.1.0", "1.1.1", "1.1.2"}


class Context:
    def __init__(self, client, versions, coverage_ids, validator, deviations, sources=None,
                 options=None):
        self.client = client
        self.versions = versions
        self.wanted_ids = coverage_ids
        self.validator = validator
        self.deviations = deviations
        self.sources = sources or {}
        self.options = options or {}
        self._memo = {}

    # ---- requests -------------------------------------------------------------------------
    def kvp(self, version, request, *pairs, **params):
        query = [("SERVICE", "WCS"), ("REQUEST", request)]
        if version:
            query.append(("VERSION", version))
        query.extend(pairs)
        query.extend(params.items())
        return self.client.get(query)

    def capabilities_query(self, version, sections=None):
        pairs = [("ACCEPTVERSIONS", version)] if version in ACCEPT_PARAM else []
        if sections is not None:
            pairs.append(("SECTIONS" if version != "1.0.0" else "SECTION", sections))
        return pairs

    def memo(self, key, make):
        if key not in self._memo:
            try:
                self._memo[key] = ("ok", make())
            except Exception as error:  # remembered so that later checks see the same outcome
                self._memo[key] = ("error", error)
        kind, value = self._memo[key]
        if kind == "error":
            raise value
        return value

    # ---- documents ------------------------------------------------------------------------
    def document(self, resp, what, expect_report=False):
        """The parsed answer; a placeholder skips, an unexpected exception report fails."""
        require_answer(resp, what)
        root = parse(resp.body, what)
        if not expect_report and exception_kind(root):
            raise Fail(f"{what}: exception report {exceptions_of(root)} (HTTP {resp.status})")
        return root

    def capabilities(self, version):
        def make():
            resp = self.kvp(version, "GetCapabilities", *self.capabilities_query(version))
            root = self.document(resp, f"GetCapabilities {version}")
            got = root.get("version", "")
            if got != version:
                raise Fail(f"GetCapabilities {version} answered with version {got!r} "
                           f"({local(root.tag)})")
            return root
        return self.memo(("caps", version), make)

    def coverage_ids(self, version):
        def make():
            root = self.capabilities(version)
            if version == "1.0.0":
                ids = [t.strip() for t in (e.text or "" for e in root.iterfind(
                    "wcs10:ContentMetadata/wcs10:CoverageOfferingBrief/wcs10:name", NS))]
            elif version.startswith("1.1"):
                ids = [(e.text or "").strip() for e in root.iterfind(
                    "wcs11:Contents/wcs11:CoverageSummary/wcs11:Identifier", NS)]
            else:
                ids = [(e.text or "").strip() for e in root.iterfind(
                    "wcs20:Contents/wcs20:CoverageSummary/wcs20:CoverageId", NS)]
            if self.wanted_ids:
                chosen = [i for i in ids if any(_same_id(i, w) for w in self.wanted_ids)]
                if not chosen and not ids:
                    chosen = list(self.wanted_ids)
                ids = chosen
            if not ids:
                raise Skip(f"no coverages listed in the {version} capabilities")
            return ids
        return self.memo(("ids", version), make)

    def describe_root(self, version, cid):
        def make():
            if version == "1.0.0":
                resp = self.kvp(version, "DescribeCoverage", COVERAGE=cid)
            elif version.startswith("1.1"):
                resp = self.kvp(version, "DescribeCoverage", IDENTIFIERS=cid)
            else:
                resp = self.kvp(version, "DescribeCoverage", COVERAGEID=cid)
            return self.document(resp, f"DescribeCoverage {version} {cid}")
        return self.memo(("describe", version, cid), make)

    def grid(self, version, cid):
        def make():
            root = self.describe_root(version, cid)
            if version == "1.0.0":
                items = root.findall("wcs10:CoverageOffering", NS)
                parse_one = grids.grid10
            elif version.startswith("1.1"):
                items = root.findall("wcs11:CoverageDescription", NS)
                parse_one = lambda el: grids.grid11(el, version)  # noqa: E731
            else:
                items = root.findall("wcs20:CoverageDescription", NS)
                parse_one = grids.grid20
            if len(items) != 1:
                raise Fail(f"DescribeCoverage {version} {cid} holds {len(items)} descriptions")
            g = parse_one(items[0])
            if g.cols <= 0 or g.rows <= 0:
                raise Fail(f"coverage {cid}: grid size {g.cols} x {g.rows}")
            return g
        return self.memo(("grid", version, cid), make)

    def first_coverage(self, version):
        return self.coverage_ids(version)[0]

    # ---- schemas and deviations -----------------------------------------------------------
    def validate(self, root, kind, version, what):
        """Pass detail, or Known/Fail naming every invalidity; Skip without the schema folder."""
        if not self.validator.available:
            raise Skip(f"schema folder {self.validator.schema_dir} absent: not validated")
        schema, errors = self.validator.validate(root, version)
        if schema is None:
            raise Fail(f"{what}: no OGC schema for the document element {root.tag}")
        if not errors:
            return f"{what} valid against {schema}"
        known, unknown = [], []
        for error in errors:
            subject = error_subject(error)
            row = self.deviations.find(kind, version, subject) if subject else None
            (known if row else unknown).append((error, row))
        if unknown:
            shown = "; ".join(e for e, _ in unknown[:3])
            more = f" (+{len(unknown) - 3} more)" if len(unknown) > 3 else ""
            raise Fail(f"{what} invalid against {schema}: {shown}{more}")
        seen = []
        for error, row in known:
            label = f"{error_subject(error)}: {row.describe()}"
            if label not in seen:
                seen.append(label)
        raise Known(f"{what}: " + "; ".join(seen))


def error_subject(message):
    """The element (and attribute) a libxml2 validity error is about, e.g. "dimensionLimit";
    None when the message names no element (such errors are never matched with the table)."""
    m = re.search(r"Element '(?:\{[^}]*\})?([^']+)'(?:, attribute '(?:\{[^}]*\})?([^']+)')?",
                  message)
    if not m:
        return None
    return m.group(1) + (f" @{m.group(2)}" if m.group(2) else "")


def _same_id(found, wanted):
    f, w = found.lower(), wanted.lower()
    return f == w or f == "coverage" + w or w == "coverage" + f
