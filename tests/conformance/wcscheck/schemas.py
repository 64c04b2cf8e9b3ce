"""Validation of answers against the OGC schemas of a local folder, through its XML catalog."""
import os

from lxml import etree

from .xmldoc import NS

# Schema (relative to the schema folder) for each document element namespace; 1.1 documents
# also depend on the version, since 1.1.0 uses the OWS 1.0 namespaces.
SCHEMA_BY_NAMESPACE = {
    NS["wcs10"]: "wcs/1.0.0/wcsAll.xsd",
    NS["ogc"]: "wcs/1.0.0/OGC-exception.xsd",
    NS["ows"]: "ows/1.0.0/owsExceptionReport.xsd",
    NS["ows11"]: "ows/1.1.0/owsExceptionReport.xsd",
    NS["ows20"]: "ows/2.0/owsExceptionReport.xsd",
    NS["wcs20"]: "local/wcs20-all.xsd",
    NS["gmlcov"]: "local/wcs20-all.xsd",
    NS["wcseo"]: "local/wcs20-all.xsd",
}
WCS11_SCHEMA = {"1.1.0": "local/wcs-1.1.0-patched/wcsAll.xsd"}
WCS11_DEFAULT = "wcs/1.1/wcsAll.xsd"


class Validator:
    def __init__(self, schema_dir):
        self.schema_dir = schema_dir
        self._schemas = {}
        self.available = bool(schema_dir) and os.path.isfile(
            os.path.join(schema_dir, "catalog.xml"))

    def schema_for(self, root, version):
        namespace = etree.QName(root).namespace
        if namespace == NS["wcs11"]:
            return WCS11_SCHEMA.get(version or root.get("version", ""), WCS11_DEFAULT)
        return SCHEMA_BY_NAMESPACE.get(namespace)

    def _load(self, relative):
        if relative not in self._schemas:
            parser = etree.XMLParser(no_network=True, resolve_entities=False)
            path = os.path.join(self.schema_dir, relative)
            self._schemas[relative] = etree.XMLSchema(etree.parse(path, parser))
        return self._schemas[relative]

    def validate(self, root, version=None):
        """(schema path, [error texts]); the schema path is None when no schema applies."""
        relative = self.schema_for(root, version)
        if relative is None:
            return None, []
        schema = self._load(relative)
        # Validate a fresh copy so that the answer's own tree stays untouched.
        doc = etree.fromstring(etree.tostring(root))
        if schema.validate(doc):
            return relative, []
        errors, seen = [], set()
        for entry in schema.error_log:
            message = entry.message
            if message in seen:
                continue
            seen.add(message)
            errors.append(f"line {entry.line}: {message}")
        return relative, errors
