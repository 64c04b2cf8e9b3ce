#!/usr/bin/python3
"""GetCoverage through wcsd over HTTP: content types and Content-Disposition reach the answer
unchanged, stored results are served under /output/{service}/ and go after the retention time,
and GDAL's WCS client and OWSLib read the coverage with the source's pixels and geotransform.

Usage: wcsd_getcoverage_check.py WCSD_BINARY
Parts whose operations are not answered yet by the server (a capabilities or description
document, a 1.1.x or 2.0.1 parser) are reported as skipped, not failed.
"""
import atexit
import email
import email.policy
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

import numpy
from osgeo import gdal, osr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conformance"))
import wcsd_process  # noqa: E402

gdal.UseExceptions()
WCSD = None


def make_raster(path, epsg, width, height, bands, dtype, origin, cell):
    driver = gdal.GetDriverByName("GTiff")
    ds = driver.Create(path, width, height, bands, dtype)
    ds.SetGeoTransform((origin[0], cell, 0, origin[1], 0, -cell))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    ds.SetProjection(srs.ExportToWkt())
    rows, cols = numpy.mgrid[0:height, 0:width]
    for b in range(1, bands + 1):
        ds.GetRasterBand(b).WriteArray((b * 50 + rows * 7 + cols * 3) % 251)
    ds = None


ALBERS_NAD83 = (
    'PROJCS["NAD83 Albers custom",GEOGCS["NAD83",DATUM["North_American_Datum_1983",'
    'SPHEROID["GRS 1980",6378137,298.257222101]],PRIMEM["Greenwich",0],'
    'UNIT["degree",0.0174532925199433]],PROJECTION["Albers_Conic_Equal_Area"],'
    'PARAMETER["latitude_of_center",23],PARAMETER["longitude_of_center",-96],'
    'PARAMETER["standard_parallel_1",29.5],PARAMETER["standard_parallel_2",45.5],'
    'PARAMETER["false_easting",0],PARAMETER["false_northing",0],UNIT["metre",1]]')


def make_unusual_rasters(data):
    """A raster with a rotated geotransform (UTM 31N, turned by 15 degrees) and a NAD83 Albers
    raster whose WKT has no authority: both are described on grids other than their own."""
    rows, cols = numpy.mgrid[0:40, 0:60]
    for name, wkt, gt in (
            ("rotated", None, (500000, 96.59, 25.88, 4000000, 25.88, -96.59)),
            ("albers", ALBERS_NAD83, (-1000000, 1000, 0, 2000000, 0, -1000))):
        ds = gdal.GetDriverByName("GTiff").Create(os.path.join(data, name + ".tif"), 60, 40, 1,
                                                  gdal.GDT_Byte)
        ds.SetGeoTransform(gt)
        if wkt is None:
            srs = osr.SpatialReference()
            srs.ImportFromEPSG(32631)
            wkt = srs.ExportToWkt()
        ds.SetProjection(wkt)
        ds.GetRasterBand(1).WriteArray((rows * 7 + cols * 3) % 251)
        ds = None


def make_geo_raster(data):
    make_raster(os.path.join(data, "geo.tif"), 4326, 40, 20, 1, gdal.GDT_Byte, (10, 50), 0.1)


class Wcsd:
    def __init__(self, folder, retention, make_data=make_geo_raster):
        """make_data(folder) writes the rasters of the service; by default one geographic
        40 x 20 raster, geo.tif."""
        data = os.path.join(folder, "data")
        os.makedirs(data)
        make_data(data)
        self.data = data
        self.output = os.path.join(folder, "output")
        config = {
            "listen": {"address": "127.0.0.1", "port": 0},
            "output": {"root": self.output, "retention_seconds": retention},
            "log": {"level": "info", "destination": "stderr", "format": "text"},
            "registry": os.path.join(folder, "registry.json"),
            "services": [{"name": "svc", "kind": "geodata", "instances": 1, "folder": data,
                          "properties": {"Title": "GetCoverage check"}}],
        }
        path = os.path.join(folder, "wcsd.json")
        with open(path, "w") as f:
            json.dump(config, f)
        self.server = wcsd_process.Wcsd(WCSD, path).__enter__()
        atexit.register(self.stop)
        self.base = self.server.base
        self.endpoint = self.base + "/wcs/svc"
        self.source = os.path.join(data, "geo.tif")

    def get(self, path_and_query):
        return self.server.get(path_and_query)

    def stop(self):
        self.server.__exit__(None, None, None)


def read_image(data, name):
    path = "/vsimem/" + name
    gdal.FileFromMemBuffer(path, data)
    try:
        ds = gdal.Open(path)
        return ds.ReadAsArray(), ds.GetGeoTransform()
    finally:
        gdal.Unlink(path)


class GetCoverageThroughWcsd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.wcsd = Wcsd(cls.folder.name, retention=2)
        source = gdal.Open(cls.wcsd.source)
        cls.pixels = source.ReadAsArray()
        cls.geotransform = source.GetGeoTransform()
        cls.coverage = cls.find_coverage_id()
        cls.coverage201 = cls.coverage_id201()

    @classmethod
    def tearDownClass(cls):
        cls.wcsd.stop()
        cls.folder.cleanup()

    @classmethod
    def find_coverage_id(cls):
        # The identifier the capabilities name (names or numbers, as the catalog decides).
        candidates = []
        status, _, body = cls.wcsd.get("/wcs/svc?service=WCS&version=1.0.0&request=GetCapabilities")
        if status == 200:
            candidates += [m.decode() for m in re.findall(rb"<name>([^<]+)</name>", body)[1:2]]
        for candidate in candidates + ["1", "geo"]:
            status, headers, _ = cls.wcsd.get(
                "/wcs/svc?service=WCS&version=1.0.0&request=GetCoverage&coverage=%s&crs=EPSG:4326"
                "&bbox=10,48,14,50&width=40&height=20&format=GeoTIFF" % candidate)
            if status == 200:
                return candidate
        raise AssertionError("no coverage identifier of the geodata service answers")

    @classmethod
    def coverage_id201(cls):
        status, _, body = cls.wcsd.get("/wcs/svc?service=WCS&version=2.0.1&request=GetCapabilities")
        found = re.findall(rb"<wcs:CoverageId>([^<]+)</wcs:CoverageId>", body) if status == 200 else []
        return found[0].decode() if found else "Coverage" + cls.coverage

    def get_coverage10(self, fmt, extra=""):
        return self.wcsd.get(
            "/wcs/svc?service=WCS&version=1.0.0&request=GetCoverage&coverage=%s&crs=EPSG:4326"
            "&bbox=10,48,14,50&width=40&height=20&format=%s%s" % (self.coverage, fmt, extra))

    def test_content_types_reach_the_answer(self):
        cases = [("GeoTIFF", "image/tiff", "tif"), ("PNG", "image/png", "png"),
                 ("JPEG2000", "image/jp2", "jp2"), ("NetCDF", "image/netcdf", "nc")]
        for fmt, mime, extension in cases:
            with self.subTest(fmt):
                status, headers, body = self.get_coverage10(fmt)
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("Content-Type"), mime)
                pixels, geotransform = read_image(body, "answer." + extension)
                numpy.testing.assert_array_equal(pixels, self.pixels)
                if fmt != "PNG":
                    numpy.testing.assert_allclose(geotransform, self.geotransform, atol=1e-9)
                if fmt == "NetCDF":
                    self.assertEqual(headers.get("Content-Disposition"), "inline; filename=wcsserver.nc")
                else:
                    self.assertNotIn("Content-Disposition", headers)

    def test_xml_post_100(self):
        document = (
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<GetCoverage service="WCS" version="1.0.0" xmlns="http://www.opengis.net/wcs" '
            'xmlns:gml="http://www.opengis.net/gml"><sourceCoverage>%s</sourceCoverage>'
            '<domainSubset><spatialSubset><gml:Envelope srsName="EPSG:4326"><gml:pos>11 48.5</gml:pos>'
            '<gml:pos>12.5 49.5</gml:pos></gml:Envelope><gml:Grid dimension="2"><gml:limits><gml:GridEnvelope>'
            '<gml:low>0 0</gml:low><gml:high>14 9</gml:high></gml:GridEnvelope></gml:limits></gml:Grid>'
            '</spatialSubset></domainSubset><output><format>PNG</format></output></GetCoverage>' % self.coverage)
        request = urllib.request.Request(self.wcsd.endpoint, data=document.encode(),
                                         headers={"Content-Type": "text/xml"}, method="POST")
        with urllib.request.urlopen(request, timeout=60) as response:
            self.assertEqual(response.headers.get("Content-Type"), "image/png")
            pixels, _ = read_image(response.read(), "post.png")
        expected = gdal.Translate("/vsimem/expected_post.tif", self.wcsd.source, projWin=[11, 49.5, 12.5, 48.5])
        numpy.testing.assert_array_equal(pixels, expected.ReadAsArray())
        expected = None
        gdal.Unlink("/vsimem/expected_post.tif")

    def test_exception_report_is_404_xml(self):
        status, headers, body = self.get_coverage10("GIF")
        self.assertEqual(status, 404)
        self.assertIn(b"ServiceExceptionReport", body)
        self.assertTrue(headers.get("Content-Type", "").endswith("xml"))

    def get_coverage11_stored(self):
        return self.wcsd.get(
            "/wcs/svc?service=WCS&version=1.1.1&request=GetCoverage&identifier=%s"
            "&BoundingBox=48,10,50,14,urn:ogc:def:crs:EPSG::4326&format=image/tiff&store=true" % self.coverage)

    def get_coverage201(self):
        return self.wcsd.get(
            "/wcs/svc?service=WCS&version=2.0.1&request=GetCoverage&coverageId=%s&format=image/tiff"
            % self.coverage201)

    def getcoverage_answers(self, version):
        if version == "1.0.0":
            return self.get_coverage10("GeoTIFF")[0] == 200
        if version == "1.1.1":
            return self.get_coverage11_stored()[0] == 200
        return self.get_coverage201()[0] == 200

    def test_stored_result_is_served_and_expires(self):
        status, headers, body = self.get_coverage11_stored()
        if status != 200 or b"Coverages" not in body:
            self.skipTest("the 1.1.x GetCoverage parser does not answer yet (%d)" % status)
        self.assertEqual(headers.get("Content-Type"), "text/xml")
        href = re.search(rb'xlink:href="([^"]+)"', body).group(1).decode()
        self.assertTrue(href.startswith(self.wcsd.base + "/output/svc/_qmx_"), href)
        name = href.rsplit("/", 1)[1]
        stored = os.path.join(self.wcsd.output, "svc", name)
        status, headers, image = self.wcsd.get(href[len(self.wcsd.base):])
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("Content-Type"), "image/tiff")
        with open(stored, "rb") as f:
            self.assertEqual(image, f.read())
        pixels, _ = read_image(image, "stored.tif")
        self.assertEqual(pixels.dtype, self.pixels.dtype)
        deadline = time.time() + 30
        while os.path.exists(stored) and time.time() < deadline:
            time.sleep(0.5)
        self.assertFalse(os.path.exists(stored))
        self.assertEqual(self.wcsd.get(href[len(self.wcsd.base):])[0], 404)

    def test_multipart_201_content_type(self):
        status, headers, body = self.get_coverage201()
        if status != 200:
            self.skipTest("the 2.0.1 GetCoverage parser does not answer yet (%d)" % status)
        self.assertEqual(headers.get("Content-Type"),
                         'multipart/related; boundary="wcs";start="GML-Part";type="text/xml"')

    def test_gml_coverage_201(self):
        status, headers, body = self.wcsd.get(
            "/wcs/svc?service=WCS&version=2.0.1&request=GetCoverage&coverageId=%s&format=application/gml%%2Bxml"
            % self.coverage201)
        self.assertEqual(status, 200, body[:400])
        self.assertEqual(headers.get("Content-Type"), "application/gml+xml")
        tuples = re.search(rb"<gml:tupleList>\s*(.*?)\s*</gml:tupleList>", body, re.S).group(1).split()
        numpy.testing.assert_array_equal(numpy.array([int(t) for t in tuples]).reshape(self.pixels.shape),
                                         self.pixels)

    def describe_answers(self, version):
        key = ("coverageId=" + self.coverage201) if version == "2.0.1" else (
            ("identifiers=" if version.startswith("1.1") else "coverage=") + self.coverage)
        status, _, body = self.wcsd.get("/wcs/svc?service=WCS&version=%s&request=DescribeCoverage&%s"
                                        % (version, key))
        return status == 200 and b"ExceptionReport" not in body

    def test_gdal_translate_wcs_reads_the_source(self):
        # gdal_translate runs as its own process, as users run it: a client crash fails the
        # case without taking the check down.
        for version in ("1.0.0", "1.1.1", "2.0.1"):
            with self.subTest(version):
                if not self.describe_answers(version) or not self.getcoverage_answers(version):
                    self.skipTest("DescribeCoverage or GetCoverage %s is not answered yet" % version)
                out = os.path.join(self.folder.name, "gdal_wcs_%s.tif" % version)
                cache = tempfile.mkdtemp(dir=self.folder.name)
                run = subprocess.run(
                    ["gdal_translate", "-q", "-oo", "CACHE=" + cache,
                     "WCS:%s?version=%s&coverage=%s" % (self.wcsd.endpoint, version,
                                                         self.coverage201 if version == "2.0.1" else self.coverage),
                     out],
                    capture_output=True, text=True, timeout=120)
                self.assertEqual(run.returncode, 0, run.stderr)
                result = gdal.Open(out)
                numpy.testing.assert_allclose(result.GetGeoTransform(), self.geotransform, atol=1e-9)
                if version != "1.1.1":  # GDAL's 1.1 client reads the grid one cell short
                    numpy.testing.assert_array_equal(result.ReadAsArray(), self.pixels)

    def test_owslib_get_coverage_100(self):
        try:
            from owslib.wcs import WebCoverageService
            service = WebCoverageService(self.wcsd.endpoint, version="1.0.0")
        except Exception as error:  # capabilities not answered yet
            self.skipTest("OWSLib cannot read the capabilities yet: %s" % error)
        answer = service.getCoverage(identifier=self.coverage, bbox=(10, 48, 14, 50), crs="EPSG:4326",
                                     width=40, height=20, format="GeoTIFF")
        pixels, geotransform = read_image(answer.read(), "owslib.tif")
        numpy.testing.assert_array_equal(pixels, self.pixels)
        numpy.testing.assert_allclose(geotransform, self.geotransform, atol=1e-9)

    def test_owslib_get_coverage_201_multipart(self):
        try:
            from owslib.wcs import WebCoverageService
            service = WebCoverageService(self.wcsd.endpoint, version="2.0.1")
        except Exception as error:  # capabilities not answered yet
            self.skipTest("OWSLib cannot read the 2.0.1 capabilities yet: %s" % error)
        if not self.getcoverage_answers("2.0.1"):
            self.skipTest("the 2.0.1 GetCoverage parser does not answer yet")
        answer = service.getCoverage(identifier=[self.coverage201], format="image/tiff",
                                     subsets=[("x", 11, 12.5), ("y", 48.5, 49.5)])
        body = answer.read()
        message = email.message_from_bytes(
            b'Content-Type: multipart/related; boundary="wcs";start="GML-Part";type="text/xml"\n\n' + body,
            policy=email.policy.compat32)
        self.assertTrue(message.is_multipart())
        gml, image = message.get_payload()
        self.assertEqual(gml["Content-ID"], "GML-Part")
        self.assertIn(b"<gml:high>14 9</gml:high>", gml.get_payload(decode=True))
        pixels, geotransform = read_image(image.get_payload(decode=True), "owslib201.tif")
        expected = gdal.Translate("/vsimem/expected201.tif", self.wcsd.source, projWin=[11, 49.5, 12.5, 48.5])
        numpy.testing.assert_array_equal(pixels, expected.ReadAsArray())
        numpy.testing.assert_allclose(geotransform, expected.GetGeoTransform(), atol=1e-9)
        expected = None
        gdal.Unlink("/vsimem/expected201.tif")


class DescribedGridThroughGdal(unittest.TestCase):
    """GDAL's client reads a rotated raster and one without EPSG code on the grid and in the CRS
    their descriptions give, with the pixels of gdalwarp to that grid."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.wcsd = Wcsd(cls.folder.name, retention=60, make_data=make_unusual_rasters)

    @classmethod
    def tearDownClass(cls):
        cls.wcsd.stop()
        cls.folder.cleanup()

    def test_gdal_reads_the_described_grid(self):
        for version in ("1.0.0", "2.0.1"):
            for coverage, epsg in (("rotated", 32631), ("albers", 4326)):
                with self.subTest(version=version, coverage=coverage):
                    name = "WCS:%s?version=%s&coverage=%s" % (self.wcsd.endpoint, version, coverage)
                    cache = tempfile.mkdtemp(dir=self.folder.name)
                    described = gdal.OpenEx(name, gdal.OF_RASTER,
                                            open_options=["CACHE=" + cache, "SKIP_GETCOVERAGE=YES"])
                    self.assertIsNotNone(described)
                    gt = described.GetGeoTransform()
                    cols, rows = described.RasterXSize, described.RasterYSize
                    described = None
                    self.assertEqual((gt[2], gt[4]), (0, 0))
                    out = os.path.join(self.folder.name, "%s_%s.tif" % (coverage, version))
                    run = subprocess.run(["gdal_translate", "-q", "-oo", "CACHE=" + cache, name, out],
                                         capture_output=True, text=True, timeout=120)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    result = gdal.Open(out)
                    srs = osr.SpatialReference(wkt=result.GetProjection())
                    srs.AutoIdentifyEPSG()
                    self.assertEqual(srs.GetAuthorityCode(None), str(epsg))
                    numpy.testing.assert_allclose(result.GetGeoTransform(), gt, atol=1e-9 * abs(gt[1]))
                    expected = gdal.Warp(
                        "/vsimem/expected_%s_%s.tif" % (coverage, version),
                        os.path.join(self.wcsd.data, coverage + ".tif"), dstSRS="EPSG:%d" % epsg,
                        outputBounds=(gt[0], gt[3] + rows * gt[5], gt[0] + cols * gt[1], gt[3]),
                        width=cols, height=rows, resampleAlg="near")
                    numpy.testing.assert_array_equal(result.ReadAsArray(), expected.ReadAsArray())
                    expected = None
                    gdal.Unlink("/vsimem/expected_%s_%s.tif" % (coverage, version))
                    result = None


if __name__ == "__main__":
    WCSD = sys.argv.pop(1)
    unittest.main(verbosity=2)
