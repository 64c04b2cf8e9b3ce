"""Version negotiation of GetCapabilities."""
from ..outcome import Fail
from ..registry import check, V20, VERSIONS_ALL
from ..xmldoc import local
from .exceptions import expect_report

SERVED = set(VERSIONS_ALL)


def _caps_version(ctx, resp, what):
    root = ctx.document(resp, what)
    version = root.get("version", "")
    if local(root.tag) not in ("WCS_Capabilities", "Capabilities"):
        raise Fail(f"{what}: document element {local(root.tag)}, not capabilities")
    return version


@check("negotiation.version")
def requested_version(ctx, v):
    ctx.capabilities(v)
    return f"VERSION={v} answered in {v}"


@check("negotiation.no-version", versions=V20)
def no_version(ctx, v):
    resp = ctx.client.get([("SERVICE", "WCS"), ("REQUEST", "GetCapabilities")])
    got = _caps_version(ctx, resp, "GetCapabilities without VERSION")
    if got not in SERVED:
        raise Fail(f"answered in version {got!r}, not one the endpoint lists")
    return f"answered in {got}"


# (query, versions allowed in the answer, what the standards say)
CASES = {
    "below-lowest": ([("VERSION", "0.9.0")], {"1.0.0"},
                     "a version below every served one gets the lowest"),
    "above-highest": ([("VERSION", "9.0.0")], {"2.0.1"},
                      "a version above every served one gets the highest"),
    "acceptversions-list": ([("ACCEPTVERSIONS", "1.0.0,2.0.1,1.1.1")], {"1.0.0", "2.0.1", "1.1.1"},
                            "one of the accepted versions"),
    "acceptversions-2.0.1": ([("ACCEPTVERSIONS", "2.0.1")], {"2.0.1"}, "the only accepted one"),
}


@check("negotiation.case", versions=V20, params=lambda ctx, v: list(CASES))
def negotiation_case(ctx, v, name):
    query, allowed, rule = CASES[name]
    resp = ctx.client.get([("SERVICE", "WCS"), ("REQUEST", "GetCapabilities")] + query)
    got = _caps_version(ctx, resp, f"GetCapabilities {query}")
    if got not in allowed:
        raise Fail(f"answered in {got}; expected {' or '.join(sorted(allowed))} ({rule})")
    return f"answered in {got} ({rule})"


@check("negotiation.acceptversions-unknown", versions=V20)
def unknown_accept(ctx, v):
    resp = ctx.client.get([("SERVICE", "WCS"), ("REQUEST", "GetCapabilities"),
                           ("ACCEPTVERSIONS", "3.0.0")])
    return expect_report(ctx, resp, None, {"VersionNegotiationFailed", "InvalidParameterValue"},
                         None, "GetCapabilities ACCEPTVERSIONS=3.0.0")
