"""The Earth-observation profile: DescribeEOCoverageSet and the EO documents, where offered."""
from ..outcome import Fail, Skip
from ..registry import check, V20
from ..xmldoc import NS, local
from .exceptions import expect_report


def _eo_offered(ctx, v):
    caps = ctx.capabilities(v)
    names = {op.get("name") for op in caps.iterfind(
        "ows20:OperationsMetadata/ows20:Operation", NS)}
    if "DescribeEOCoverageSet" not in names:
        raise Skip("the endpoint does not offer DescribeEOCoverageSet (EO profile off)")


def _eo_set(ctx, v, eoid):
    return ctx.kvp(v, "DescribeEOCoverageSet", EOID=eoid)


@check("eo.describe-set", versions=V20)
def describe_set(ctx, v):
    _eo_offered(ctx, v)
    cid = ctx.first_coverage(v)
    resp = _eo_set(ctx, v, cid)
    root = ctx.document(resp, f"DescribeEOCoverageSet eoId={cid}")
    if local(root.tag) != "EOCoverageSetDescription":
        raise Fail(f"answered {local(root.tag)}")
    matched = root.get("numberMatched")
    described = root.findall(".//wcs20:CoverageDescription", NS)
    if matched != "1" or len(described) != 1:
        raise Fail(f"numberMatched {matched!r} and {len(described)} descriptions for one id")
    return ctx.validate(root, "eo", v, "EOCoverageSetDescription")


@check("eo.unknown-id", versions=V20)
def unknown_id(ctx, v):
    _eo_offered(ctx, v)
    return expect_report(ctx, _eo_set(ctx, v, "nosuchcoverage"), v,
                         {"NoSuchDatasetSeriesOrCoverage"}, {"nosuchcoverage"},
                         "DescribeEOCoverageSet of an unknown id")


@check("eo.describe-coverage", versions=V20)
def eo_description(ctx, v):
    _eo_offered(ctx, v)
    root = ctx.describe_root(v, ctx.first_coverage(v))
    if root.find(".//wcseo:EOMetadata", NS) is None:
        raise Skip("the description carries no EO metadata")
    return ctx.validate(root, "describe", v, "description with EO metadata")
