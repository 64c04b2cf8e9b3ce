"""GetCoverage requests of each version for a window of a described grid, and their answers."""
import re

from .. import multipart
from ..http import require_answer
from ..outcome import Fail, Skip
from ..rasters import read_image
from ..xmldoc import NS, exception_kind, exceptions_of, local, try_parse

AXIS_URI = "http://www.opengis.net/def/axis/OGC/1/"
INTERPOLATION_URI = "http://www.opengis.net/def/interpolation/OGC/1/"


def full(g):
    return (0, 0, g.cols, g.rows)


def middle(g):
    """A window of about half the grid in each direction, at least one cell."""
    c0, r0 = g.cols // 4, g.rows // 4
    c1, r1 = max(c0 + 1, g.cols - g.cols // 4), max(r0 + 1, g.rows - g.rows // 4)
    if (c0, r0, c1, r1) == full(g) and g.cols > 1 and g.rows > 1:
        c1, r1 = g.cols - 1, g.rows - 1
    return (c0, r0, c1, r1)


def window_box(g, window):
    """Edges (xmin, ymin, xmax, ymax) of a cell window of a north-up grid."""
    c0, r0, c1, r1 = window
    x0, cx, _, y0, _, cy = g.gt
    return (x0 + c0 * cx, y0 + r1 * cy, x0 + c1 * cx, y0 + r0 * cy)


def window_gt(g, window):
    c0, r0, _, _ = window
    x0, cx, rx, y0, ry, cy = g.gt
    return (x0 + c0 * cx, cx, rx, y0 + r0 * cy, ry, cy)


def pick_format(formats, pattern=r"tif", default=None):
    for f in formats:
        if re.search(pattern, f, re.I):
            return f
    if default:
        return default
    if formats:
        return formats[0]
    raise Skip("the description lists no formats")


def num(v):
    return f"{v:.17g}"


def gc10(g, window=None, size=None, fmt=None, extra=()):
    window = window or full(g)
    box = window_box(g, window)
    w, h = size or (window[2] - window[0], window[3] - window[1])
    query = [("COVERAGE", g.id), ("CRS", f"EPSG:{g.epsg}"),
             ("BBOX", ",".join(num(v) for v in box)), ("WIDTH", w), ("HEIGHT", h),
             ("FORMAT", fmt or pick_format(g.formats, default="GeoTIFF"))]
    return _merge(query, extra)


def gc11(g, window=None, fmt=None, extra=()):
    """A 1.1 BoundingBox names the centres of the first and last cells (GridCRS convention)."""
    window = window or full(g)
    c0, r0, c1, r1 = window
    x0, cx, _, y0, _, cy = g.gt
    xmin, xmax = x0 + (c0 + 0.5) * cx, x0 + (c1 - 0.5) * cx
    ymax, ymin = y0 + (r0 + 0.5) * cy, y0 + (r1 - 0.5) * cy
    corners = (ymin, xmin, ymax, xmax) if g.lat_first else (xmin, ymin, xmax, ymax)
    query = [("IDENTIFIER", g.id),
             ("BOUNDINGBOX", ",".join(num(v) for v in corners) +
              f",urn:ogc:def:crs:EPSG::{g.epsg}"),
             ("FORMAT", fmt or pick_format(g.formats, default="image/tiff"))]
    return _merge(query, extra)


def axis_names(g):
    """(x label, y label) of a 2.0.1 description."""
    labels = g.axis_labels or ["x", "y"]
    if len(labels) != 2:
        raise Fail(f"axis labels {labels} are not two")
    return (labels[1], labels[0]) if g.lat_first else (labels[0], labels[1])


def gc20(g, window=None, trims=("x", "y"), fmt="image/tiff", extra=()):
    query = [("COVERAGEID", g.id)]
    if window:
        xmin, ymin, xmax, ymax = window_box(g, window)
        xl, yl = axis_names(g)
        if "x" in trims:
            query.append(("SUBSET", f"{xl}({num(xmin)},{num(xmax)})"))
        if "y" in trims:
            query.append(("SUBSET", f"{yl}({num(ymin)},{num(ymax)})"))
    query += [("FORMAT", fmt), ("MEDIATYPE", "multipart/related")]
    return _merge(query, extra)


def _merge(query, extra):
    extra = list(extra)
    names = {k.upper() for k, _ in extra if k.upper() != "SUBSET"}
    return [(k, v) for k, v in query if k.upper() not in names] + [(k, v) for k, v in extra
                                                                   if v is not None]


class Answer:
    """A GetCoverage answer taken apart: the image, and the XML part that describes it."""

    def __init__(self, resp, image, xml=None, parts=None):
        self.resp, self.image, self.xml, self.parts = resp, image, xml, parts or []


def coverage_answer(ctx, version, query, what):
    resp = ctx.kvp(version, "GetCoverage", *query)
    return ctx.memo(("answer", resp.url), lambda: take_apart(ctx, version, resp, what))


def take_apart(ctx, version, resp, what):
    require_answer(resp, what)
    root = try_parse(resp.body) if resp.body.lstrip()[:1] == b"<" else None
    if root is not None and exception_kind(root):
        raise Fail(f"{what}: exception report {exceptions_of(root)} (HTTP {resp.status})")
    if resp.status != 200:
        raise Fail(f"{what}: HTTP {resp.status}")
    if version == "1.0.0" or not resp.media_type.startswith("multipart/"):
        if version != "1.0.0" and root is not None:
            return Answer(resp, None, root)
        return Answer(resp, read_image(resp.body, f"{what} image"))
    parts = multipart.split(resp)
    xml_part = parts[0]
    xml = try_parse(xml_part.body)
    if xml is None:
        raise Fail(f"{what}: the first part ({xml_part.media_type}) is not XML")
    ref = coverage_reference(xml)
    if ref is None:
        raise Fail(f"{what}: the XML part names no coverage file ({local(xml.tag)})")
    part = multipart.find(parts, ref)
    if part is None:
        ids = [p.content_id for p in parts]
        raise Fail(f"{what}: no part with Content-ID {ref!r} (parts: {ids})")
    return Answer(resp, read_image(part.body, f"{what} image part"), xml, parts)


def coverage_reference(xml):
    """The reference an XML part makes to its image: a 1.1 manifest or a 2.0.1 gml:File."""
    for path in ("wcs11:Coverage/ows11:Reference", "wcs11:Coverage/wcs11:Reference",
                 "wcs11:Coverage/ows:Reference"):
        el = xml.find(path, NS)
        if el is not None:
            return el.get(f"{{{NS['xlink']}}}href")
    el = xml.find(".//gml32:rangeSet/gml32:File/gml32:fileReference", NS)
    if el is not None:
        return (el.text or "").strip()
    el = xml.find(".//gml32:rangeSet/gml32:File/gml32:rangeParameters", NS)
    if el is not None:
        return el.get(f"{{{NS['xlink']}}}href")
    return None
