"""Schema validity of every document kind the endpoint writes."""
from ..outcome import Fail, Skip
from ..registry import check, VERSIONS_ALL, V11, V20
from ..xmldoc import exception_kind, exceptions_of
from . import exceptions
from . import requests as rq

XML_TYPES = {"text/xml", "application/xml"}

SECTIONS = {
    "1.0.0": [None, "/WCS_Capabilities/Service", "/WCS_Capabilities/Capability",
              "/WCS_Capabilities/ContentMetadata"],
    "1.1": [None, "All", "ServiceIdentification", "ServiceProvider", "OperationsMetadata",
            "Contents"],
    "2.0.1": [None, "All", "ServiceIdentification", "ServiceProvider", "OperationsMetadata",
              "ServiceMetadata", "Contents", "CoverageSummary"],
}


def _sections(ctx, v):
    return [s or "(none)" for s in SECTIONS.get(v, SECTIONS["1.1"])]


@check("schema.capabilities", params=_sections)
def capabilities_schema(ctx, v, section):
    if section == "(none)":
        root = ctx.capabilities(v)
    else:
        resp = ctx.kvp(v, "GetCapabilities", *ctx.capabilities_query(v, section))
        root = ctx.document(resp, f"GetCapabilities {v} sections={section}")
    return ctx.validate(root, "capabilities", v, f"capabilities sections={section}")


def _coverages_and_all(ctx, v):
    return ctx.coverage_ids(v) + ["(all)"]


@check("schema.describe", params=_coverages_and_all)
def describe_schema(ctx, v, cid):
    if cid == "(all)":
        if v.startswith("1.1") or v == "2.0.1":
            ids = ",".join(ctx.coverage_ids(v))
            param = "IDENTIFIERS" if v.startswith("1.1") else "COVERAGEID"
            resp = ctx.kvp(v, "DescribeCoverage", (param, ids))
        else:
            resp = ctx.kvp(v, "DescribeCoverage")
        root = ctx.document(resp, f"DescribeCoverage {v} of every coverage")
    else:
        root = ctx.describe_root(v, cid)
    return ctx.validate(root, "describe", v, f"description of {cid}")


@check("schema.exception", versions=VERSIONS_ALL)
def exception_schema(ctx, v):
    resp = exceptions.scenario_answer(ctx, v, "unknown REQUEST")
    root = ctx.document(resp, f"{v} exception report", expect_report=True)
    return ctx.validate(root, "exception", v, "exception report")


@check("schema.manifest", versions=V11)
def manifest_schema(ctx, v):
    g = ctx.grid(v, ctx.first_coverage(v))
    answer = rq.coverage_answer(ctx, v, rq.gc11(g), f"GetCoverage {v} of {g.id}")
    if answer.xml is None:
        raise Skip("the answer has no XML part")
    return ctx.validate(answer.xml, "getcoverage", v, "Coverages manifest of a multipart answer")


@check("schema.stored-manifest", versions=V11)
def stored_manifest_schema(ctx, v):
    g = ctx.grid(v, ctx.first_coverage(v))
    resp = ctx.kvp(v, "GetCoverage", *rq.gc11(g, extra=[("STORE", "true")]))
    root = ctx.document(resp, f"GetCoverage {v} store=true")
    return ctx.validate(root, "getcoverage", v, "Coverages manifest of a stored answer")


@check("schema.gml", versions=V20)
def gml_schema(ctx, v):
    g = ctx.grid(v, ctx.first_coverage(v))
    answer = rq.coverage_answer(ctx, v, rq.gc20(g), f"GetCoverage {v} of {g.id}")
    if answer.xml is None:
        raise Skip("the answer has no GML part")
    return ctx.validate(answer.xml, "getcoverage", v, "GML part of the multipart answer")


@check("schema.gml-bip", versions=V20)
def bip_schema(ctx, v):
    g = ctx.grid(v, ctx.first_coverage(v))
    window = (0, 0, min(g.cols, 2), min(g.rows, 2))
    resp = ctx.kvp(v, "GetCoverage", *rq.gc20(g, window, fmt="BIP"))
    root = ctx.document(resp, f"GetCoverage {v} format=BIP", expect_report=True)
    if exception_kind(root):
        raise Skip(f"the endpoint does not offer the BIP tuple list: {exceptions_of(root)}")
    if resp.media_type not in XML_TYPES:
        raise Fail(f"the BIP document (one GML document) is labelled {resp.content_type!r}")
    return ctx.validate(root, "getcoverage", v, "BIP tuple-list document")


def _document_answers(ctx, v):
    return ["GetCapabilities", "DescribeCoverage"]


@check("document.content-type", params=_document_answers)
def document_content_type(ctx, v, operation):
    if operation == "GetCapabilities":
        ctx.capabilities(v)
        resp = ctx.kvp(v, "GetCapabilities", *ctx.capabilities_query(v))
    else:
        cid = ctx.first_coverage(v)
        ctx.describe_root(v, cid)
        param = {"1.0.0": "COVERAGE", "2.0.1": "COVERAGEID"}.get(v, "IDENTIFIERS")
        resp = ctx.kvp(v, "DescribeCoverage", (param, cid))
    if resp.media_type not in XML_TYPES:
        raise Fail(f"{operation} answered as {resp.content_type!r}, expected text/xml")
    if resp.status != 200:
        raise Fail(f"{operation} answered with HTTP {resp.status}")
    return f"{resp.content_type}, HTTP 200"
