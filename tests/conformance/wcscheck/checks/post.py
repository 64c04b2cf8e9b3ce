"""Every operation as an XML document sent by POST."""
from xml.sax.saxutils import escape

from ..grid import grid10, grid11, grid20
from ..http import require_answer
from ..outcome import Fail
from ..registry import check, V20
from ..xmldoc import NS, exception_kind, exceptions_of, local, parse
from . import requests as rq
from .getcoverage import expect_grid, grid_of

WCS11_HEAD = ('xmlns="http://www.opengis.net/wcs/1.1" xmlns:ows="http://www.opengis.net/ows/1.1"'
              ' service="WCS"')
WCS20_HEAD = ('xmlns:wcs="http://www.opengis.net/wcs/2.0" '
              'xmlns:ows="http://www.opengis.net/ows/2.0" service="WCS"')


def capabilities_xml(v):
    if v == "1.0.0":
        return '<GetCapabilities xmlns="http://www.opengis.net/wcs" service="WCS" version="1.0.0"/>'
    if v.startswith("1.1"):
        return (f'<GetCapabilities {WCS11_HEAD}><ows:AcceptVersions><ows:Version>{v}</ows:Version>'
                f'</ows:AcceptVersions></GetCapabilities>')
    return (f'<wcs:GetCapabilities {WCS20_HEAD}><ows:AcceptVersions><ows:Version>2.0.1'
            f'</ows:Version></ows:AcceptVersions></wcs:GetCapabilities>')


def describe_xml(v, cid):
    cid = escape(cid)
    if v == "1.0.0":
        return ('<DescribeCoverage xmlns="http://www.opengis.net/wcs" service="WCS" '
                f'version="1.0.0"><Coverage>{cid}</Coverage></DescribeCoverage>')
    if v.startswith("1.1"):
        return (f'<DescribeCoverage {WCS11_HEAD} version="{v}"><Identifier>{cid}</Identifier>'
                '</DescribeCoverage>')
    return (f'<wcs:DescribeCoverage {WCS20_HEAD} version="2.0.1"><wcs:CoverageId>{cid}'
            '</wcs:CoverageId></wcs:DescribeCoverage>')


def getcoverage_xml(v, g, win):
    c0, r0, c1, r1 = win
    xmin, ymin, xmax, ymax = rq.window_box(g, win)
    n = rq.num
    if v == "1.0.0":
        fmt = escape(rq.pick_format(g.formats, default="GeoTIFF"))
        return ('<GetCoverage xmlns="http://www.opengis.net/wcs" '
                'xmlns:gml="http://www.opengis.net/gml" service="WCS" version="1.0.0">'
                f'<sourceCoverage>{escape(g.id)}</sourceCoverage><domainSubset><spatialSubset>'
                f'<gml:Envelope srsName="EPSG:{g.epsg}"><gml:pos>{n(xmin)} {n(ymin)}</gml:pos>'
                f'<gml:pos>{n(xmax)} {n(ymax)}</gml:pos></gml:Envelope><gml:Grid dimension="2">'
                f'<gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low><gml:high>{c1 - c0 - 1} '
                f'{r1 - r0 - 1}</gml:high></gml:GridEnvelope></gml:limits><gml:axisName>x'
                '</gml:axisName><gml:axisName>y</gml:axisName></gml:Grid></spatialSubset>'
                f'</domainSubset><output><crs>EPSG:{g.epsg}</crs><format>{fmt}</format></output>'
                '</GetCoverage>')
    if v.startswith("1.1"):
        x0, cx, _, y0, _, cy = g.gt
        a, b = x0 + (c0 + 0.5) * cx, y0 + (r1 - 0.5) * cy
        c, d = x0 + (c1 - 0.5) * cx, y0 + (r0 + 0.5) * cy
        lower, upper = ((b, a), (d, c)) if g.lat_first else ((a, b), (c, d))
        fmt = escape(rq.pick_format(g.formats, default="image/tiff"))
        return (f'<GetCoverage {WCS11_HEAD} version="{v}"><ows:Identifier>{escape(g.id)}'
                f'</ows:Identifier><DomainSubset><ows:BoundingBox crs="urn:ogc:def:crs:EPSG::'
                f'{g.epsg}"><ows:LowerCorner>{n(lower[0])} {n(lower[1])}</ows:LowerCorner>'
                f'<ows:UpperCorner>{n(upper[0])} {n(upper[1])}</ows:UpperCorner>'
                f'</ows:BoundingBox></DomainSubset><Output format="{fmt}"/></GetCoverage>')
    xl, yl = rq.axis_names(g)
    trims = "".join(f'<wcs:DimensionTrim><wcs:Dimension>{escape(a)}</wcs:Dimension>'
                    f'<wcs:TrimLow>{n(lo)}</wcs:TrimLow><wcs:TrimHigh>{n(hi)}</wcs:TrimHigh>'
                    '</wcs:DimensionTrim>' for a, lo, hi in ((xl, xmin, xmax), (yl, ymin, ymax)))
    return (f'<wcs:GetCoverage {WCS20_HEAD} version="2.0.1"><wcs:CoverageId>{escape(g.id)}'
            f'</wcs:CoverageId>{trims}<wcs:format>image/tiff</wcs:format>'
            '<wcs:mediaType>multipart/related</wcs:mediaType></wcs:GetCoverage>')


def posted(ctx, body, what):
    resp = ctx.client.post(body)
    require_answer(resp, what)
    return resp, parse(resp.body, what) if resp.body.lstrip()[:1] == b"<" else None


@check("post.GetCapabilities")
def post_capabilities(ctx, v):
    resp, root = posted(ctx, capabilities_xml(v), f"POST GetCapabilities {v}")
    if root is None or exception_kind(root):
        raise Fail(f"answer {exceptions_of(root) if root is not None else resp.describe()}")
    get_root = ctx.capabilities(v)
    if (root.tag, root.get("version")) != (get_root.tag, get_root.get("version")):
        raise Fail(f"POST answered {local(root.tag)} {root.get('version')}, GET "
                   f"{local(get_root.tag)} {get_root.get('version')}")
    return f"{local(root.tag)} version {root.get('version')}, as by GET"


@check("post.DescribeCoverage")
def post_describe(ctx, v):
    cid = ctx.first_coverage(v)
    resp, root = posted(ctx, describe_xml(v, cid), f"POST DescribeCoverage {v}")
    if root is None or exception_kind(root):
        raise Fail(f"answer {exceptions_of(root) if root is not None else resp.describe()}")
    if v == "1.0.0":
        items, parse_one = root.findall("wcs10:CoverageOffering", NS), grid10
    elif v.startswith("1.1"):
        items, parse_one = root.findall("wcs11:CoverageDescription", NS), lambda e: grid11(e, v)
    else:
        items, parse_one = root.findall("wcs20:CoverageDescription", NS), grid20
    if len(items) != 1:
        raise Fail(f"{len(items)} descriptions for one identifier")
    g, by_get = parse_one(items[0]), ctx.grid(v, cid)
    if (g.id, g.cols, g.rows, g.gt) != (by_get.id, by_get.cols, by_get.rows, by_get.gt):
        raise Fail(f"POST describes {g.id} {g.cols} x {g.rows} {g.gt}, GET {by_get.id} "
                   f"{by_get.cols} x {by_get.rows} {by_get.gt}")
    return f"{cid}: same grid as by GET"


def posted_coverage(ctx, v):
    """The answer to a GetCoverage of the middle window sent as XML (posted once per run)."""
    g = grid_of(ctx, v)
    win = rq.middle(g)

    def make():
        resp = ctx.client.post(getcoverage_xml(v, g, win))
        return rq.take_apart(ctx, v, resp, f"POST GetCoverage {v}")
    return g, win, ctx.memo(("post-answer", v), make)


@check("post.GetCoverage")
def post_getcoverage(ctx, v):
    g, win, answer = posted_coverage(ctx, v)
    return expect_grid(answer, win[2] - win[0], win[3] - win[1], rq.window_gt(g, win),
                       f"POST window {win}", g.bands)


@check("post.GetCoverage-schema", versions=("1.1.0", "1.1.1", "1.1.2", "2.0.1"))
def post_getcoverage_schema(ctx, v):
    """The XML part of a GetCoverage sent by POST (with the EO profile on, its lineage holds the
    request body)."""
    _g, _win, answer = posted_coverage(ctx, v)
    if answer.xml is None:
        raise Fail("the answer has no XML part")
    return ctx.validate(answer.xml, "getcoverage", v, "XML part of the POST answer")


@check("post.malformed", versions=V20)
def post_malformed(ctx, v):
    resp = ctx.client.post(b"<GetCapabilities service='WCS'><unclosed>")
    require_answer(resp, "malformed POST body")
    root = parse(resp.body, "answer to a malformed POST body")
    if not exception_kind(root):
        raise Fail(f"answered {local(root.tag)} with HTTP {resp.status}")
    return f"exception report {exceptions_of(root)}, HTTP {resp.status}"
