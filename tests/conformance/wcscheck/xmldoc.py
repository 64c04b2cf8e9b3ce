"""Parsing of answers as XML (no network, no entities) and the namespaces of WCS documents."""
from lxml import etree

from .outcome import Fail

NS = {
    "wcs10": "http://www.opengis.net/wcs",
    "wcs11": "http://www.opengis.net/wcs/1.1",
    "wcs20": "http://www.opengis.net/wcs/2.0",
    "ows": "http://www.opengis.net/ows",
    "owcs": "http://www.opengis.net/wcs/1.1/ows",
    "ows11": "http://www.opengis.net/ows/1.1",
    "ows20": "http://www.opengis.net/ows/2.0",
    "ogc": "http://www.opengis.net/ogc",
    "gml": "http://www.opengis.net/gml",
    "gml32": "http://www.opengis.net/gml/3.2",
    "gmlcov": "http://www.opengis.net/gmlcov/1.0",
    "swe": "http://www.opengis.net/swe/2.0",
    "wcseo": "http://www.opengis.net/wcs/wcseo/1.0",
    "eop": "http://www.opengis.net/eop/2.0",
    "xlink": "http://www.w3.org/1999/xlink",
    "crs": "http://www.opengis.net/wcs/service-extension/crs/1.0",
    "int": "http://www.opengis.net/WCS_service-extension_interpolation/1.0",
}

EXCEPTION_ROOTS = {
    f"{{{NS['ogc']}}}ServiceExceptionReport": "1.0.0",
    f"{{{NS['ows11']}}}ExceptionReport": "1.1",
    f"{{{NS['ows20']}}}ExceptionReport": "2.0",
    f"{{{NS['ows']}}}ExceptionReport": "1.1.0",
}


def _parser():
    return etree.XMLParser(resolve_entities=False, no_network=True, load_dtd=False,
                           huge_tree=False, remove_blank_text=False)


def parse(body, what="answer"):
    """The document element of an XML answer; a parse error ends the check as failed."""
    try:
        return etree.fromstring(body, _parser())
    except etree.XMLSyntaxError as error:
        raise Fail(f"{what} is not well-formed XML: {error}")
    except ValueError as error:
        raise Fail(f"{what} is not XML: {error}")


def try_parse(body):
    try:
        return etree.fromstring(body, _parser())
    except (etree.XMLSyntaxError, ValueError):
        return None


def local(tag):
    return etree.QName(tag).localname if isinstance(tag, str) else ""


def exception_kind(root):
    return EXCEPTION_ROOTS.get(root.tag) if root is not None else None


def exceptions_of(root):
    """(code, locator) pairs of an exception report, in document order."""
    found = []
    for el in root.iter():
        if local(el.tag) in ("Exception", "ServiceException"):
            code = el.get("exceptionCode", el.get("code", ""))
            locator = el.get("locator", "")
            if local(el.tag) == "ServiceException" and not locator:
                locator = (el.text or "").strip()
            found.append((code, locator))
    return found


def text(root, path):
    el = root.find(path, NS)
    return (el.text or "").strip() if el is not None else None


def texts(root, path):
    return [(el.text or "").strip() for el in root.findall(path, NS)]


def numbers(value):
    return [float(v) for v in value.replace(",", " ").split()] if value else []
