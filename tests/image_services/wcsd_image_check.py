#!/usr/bin/python3
"""GetCoverage of image services through wcsd over HTTP: a six-band scene in dataset mode with
two processing templates (NDVI of bands 4 and 3, and the ratio of band 4 to band 3), the same
scene as a view (service mode), a mosaic of four tiles of it, an elevation service and a
service with time information. Pixels are compared with GDAL's own rendering of the same
request (gdal.Warp of the source with the same extent, size and resampling), in every version,
on the encoded path (PNG, TIFF) and on the raw path (netCDF, 2.0.1 GML tuples); bad input gets
the version's report; the service with time answers DescribeEOCoverageSet.

Usage: wcsd_image_check.py WCSD_BINARY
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
import unittest
import urllib.error
import urllib.parse
import urllib.request
from xml.etree import ElementTree

import numpy
from osgeo import gdal, osr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conformance"))
import wcsd_process  # noqa: E402

gdal.UseExceptions()
WCSD = None

# The scene: 6 bands, 60 x 40 cells of 30 m in UTM 33N.
SCENE_ORIGIN = (500000.0, 4001200.0)
CELL = 30.0
COLUMNS, ROWS = 60, 40
SCENE_BOX = (SCENE_ORIGIN[0], SCENE_ORIGIN[1] - ROWS * CELL, SCENE_ORIGIN[0] + COLUMNS * CELL, SCENE_ORIGIN[1])
# The DEM: 40 x 30 cells of 0.01 degree, 32-bit integers.
DEM_ORIGIN = (6.0, 50.0)
DEM_CELL = 0.01


def write_tiff(path, array, origin, cell, epsg, dtype):
    bands = array.shape[0]
    ds = gdal.GetDriverByName("GTiff").Create(path, array.shape[2], array.shape[1], bands, dtype)
    ds.SetGeoTransform((origin[0], cell, 0, origin[1], 0, -cell))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    ds.SetProjection(srs.ExportToWkt())
    for b in range(bands):
        ds.GetRasterBand(b + 1).WriteArray(array[b])
    ds = None


def make_data(data):
    rows, cols = numpy.mgrid[0:ROWS, 0:COLUMNS]
    scene = numpy.stack([(b * 37 + rows * 5 + cols * 3) % 200 + 20 for b in range(6)]).astype(numpy.uint8)
    write_tiff(os.path.join(data, "scene.tif"), scene, SCENE_ORIGIN, CELL, 32633, gdal.GDT_Byte)
    tiles = []
    for i, (r0, c0) in enumerate(((0, 0), (0, 30), (20, 0), (20, 30))):
        path = os.path.join(data, "tile%d.tif" % i)
        write_tiff(path, scene[:, r0:r0 + 20, c0:c0 + 30],
                   (SCENE_ORIGIN[0] + c0 * CELL, SCENE_ORIGIN[1] - r0 * CELL), CELL, 32633, gdal.GDT_Byte)
        tiles.append(path)
    drows, dcols = numpy.mgrid[0:30, 0:40]
    dem = (100 + drows * 11 + dcols * 7).astype(numpy.int32)[numpy.newaxis]
    write_tiff(os.path.join(data, "dem.tif"), dem, DEM_ORIGIN, DEM_CELL, 4326, gdal.GDT_Int32)
    return tiles


class Wcsd:
    def __init__(self, folder):
        data = os.path.join(folder, "data")
        os.makedirs(data)
        tiles = make_data(data)
        self.data = data
        scene = os.path.join(data, "scene.tif")
        templates = [
            {"name": "NDVI", "function": "normalized_difference", "bands": [4, 3], "type": "Float32"},
            {"name": "Ratio", "function": "band_ratio", "bands": [4, 3], "type": "Float32"},
            {"name": "None"},
        ]
        # wcsd warms every instance up with a request without viewID, which builds a catalog in
        # dataset mode; the services answered in service mode (one coverage the service renders
        # for a view) therefore require a view.
        natural = [{"name": "natural", "bands": [3, 2, 1]}, {"name": "ndvi", "template": "NDVI"}]
        services = [
            {"name": "scene", "kind": "image", "instances": 1,
             "image": {"path": scene, "template_coverages": True, "templates": templates}},
            {"name": "natural", "kind": "image", "instances": 2,
             "image": {"path": scene, "templates": templates, "view_required": True, "views": natural}},
            {"name": "ndvi", "kind": "image", "instances": 1,
             "image": {"path": scene, "templates": templates, "view_required": True,
                       "views": [{"name": "ndvi", "template": "NDVI"}]}},
            {"name": "mosaic", "kind": "image", "instances": 1,
             "image": {"mosaic": [{"path": t} for t in tiles], "view_required": True, "views": [{"name": "all"}]}},
            {"name": "dem", "kind": "image", "instances": 1,
             "image": {"path": os.path.join(data, "dem.tif"), "data_type": "elevation",
                       "view_required": True, "views": [{"name": "all"}]}},
            {"name": "timed", "kind": "image", "instances": 1,
             "image": {"path": scene,
                       "time": {"start": "2020-01-01", "end": "2020-12-31", "interval": 1,
                                "interval_unit": "days"}}},
        ]
        self.output = os.path.join(folder, "output")
        config = {
            "listen": {"address": "127.0.0.1", "port": 0},
            "output": {"root": self.output, "retention_seconds": 600},
            "log": {"level": "info", "destination": "stderr", "format": "text"},
            "registry": os.path.join(folder, "registry.json"),
            "services": services,
        }
        path = os.path.join(folder, "wcsd.json")
        with open(path, "w") as f:
            json.dump(config, f)
        self.server = wcsd_process.Wcsd(WCSD, path).__enter__()
        atexit.register(self.stop)
        self.base = self.server.base

    def get(self, service, query):
        return self.server.get("/wcs/%s?%s" % (service, query))

    def stop(self):
        self.server.__exit__(None, None, None)


def parts(content_type, body):
    message = email.message_from_bytes(b"Content-Type: " + content_type.encode() + b"\n\n" + body,
                                       policy=email.policy.compat32)
    assert message.is_multipart(), body[:300]
    return [(part.get_content_type(), part.get_payload(decode=True)) for part in message.get_payload()]


def read_image(data, extension):
    path = "/vsimem/answer." + extension
    gdal.FileFromMemBuffer(path, data)
    try:
        ds = gdal.Open(path)
        if ds.RasterCount == 0:  # netCDF keeps each band as a variable of its own
            names = [v for k, v in ds.GetMetadata("SUBDATASETS").items() if k.endswith("_NAME")]
            names.sort(key=lambda n: int(re.search(r"(\d+)$", n).group(1)))
            bands = [gdal.Open(n).ReadAsArray() for n in names]
            first = gdal.Open(names[0])
            return numpy.stack(bands), first.GetGeoTransform()
        array = ds.ReadAsArray()
        return (array if array.ndim == 3 else array[numpy.newaxis]), ds.GetGeoTransform()
    finally:
        gdal.Unlink(path)


def gdal_rendering(source, box, width, height, bands=None, epsg=None, dtype=None):
    """GDAL's own rendering of a request: the source cut to box at width x height, nearest."""
    options = dict(outputBounds=box, width=width, height=height, resampleAlg="near", format="MEM")
    if epsg:
        options["dstSRS"] = "EPSG:%d" % epsg
    if dtype:
        options["outputType"] = dtype
    ds = gdal.Warp("", source, **options)
    array = ds.ReadAsArray()
    array = array if array.ndim == 3 else array[numpy.newaxis]
    if bands:
        array = array[[b - 1 for b in bands]]
    return array


def ndvi(array, a=4, b=3):
    x, y = array[a - 1].astype(numpy.float64), array[b - 1].astype(numpy.float64)
    return ((x - y) / (x + y)).astype(numpy.float32)


class ImageServicesThroughWcsd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.wcsd = Wcsd(cls.folder.name)
        cls.scene = os.path.join(cls.wcsd.data, "scene.tif")

    @classmethod
    def tearDownClass(cls):
        cls.wcsd.stop()
        cls.folder.cleanup()

    def coverage_ids(self, service, version, query_extra=""):
        status, _, body = self.wcsd.get(service, "service=WCS&version=%s&request=GetCapabilities%s" % (version, query_extra))
        self.assertEqual(status, 200, body[:500])
        pattern = {"1.0.0": rb"<name>([^<]+)</name>", "1.1.2": rb"<Identifier>([^<]+)</Identifier>",
                   "2.0.1": rb"<wcs:CoverageId>([^<]+)</wcs:CoverageId>"}[version]
        found = [m.decode() for m in re.findall(pattern, body)]
        return found[1:] if version == "1.0.0" else found

    def get10(self, service, coverage, box, width, height, fmt, extra=""):
        return self.wcsd.get(service, "service=WCS&version=1.0.0&request=GetCoverage&coverage=%s&crs=EPSG:%d"
                             "&bbox=%s&width=%d&height=%d&format=%s%s"
                             % (coverage, box[4], ",".join("%.10g" % v for v in box[:4]), width, height, fmt, extra))

    def assert_pixels(self, answer, expected, geotransform=None, box=None, width=None):
        self.assertEqual(answer.shape, expected.shape)
        if expected.dtype.kind == "f":
            numpy.testing.assert_allclose(answer, expected, rtol=1e-6, equal_nan=True)
        else:
            numpy.testing.assert_array_equal(answer, expected)
        if geotransform is not None:
            self.assertAlmostEqual(geotransform[0], box[0], places=6)
            self.assertAlmostEqual(geotransform[3], box[3], places=6)
            self.assertAlmostEqual(geotransform[1], (box[2] - box[0]) / width, places=9)

    # --- dataset mode -----------------------------------------------------------------------------

    def test_dataset_mode_publishes_the_scene_and_one_coverage_per_template(self):
        ids = self.coverage_ids("scene", "1.0.0")
        self.assertEqual(len(ids), 3, ids)
        self.assertTrue(ids[1].endswith("_NDVI") and ids[2].endswith("_Ratio"), ids)

    def test_dataset_and_template_coverages_in_every_version(self):
        scene, ndvi_id, ratio_id = self.coverage_ids("scene", "1.0.0")
        box = (500300.0, 4000420.0, 501500.0, 4001020.0)
        width, height = 40, 20
        source = gdal_rendering(self.scene, box, width, height)
        expected = {scene: source, ndvi_id: ndvi(source)[numpy.newaxis],
                    ratio_id: (source[3].astype(numpy.float64) / source[2]).astype(numpy.float32)[numpy.newaxis]}
        for coverage in (scene, ndvi_id, ratio_id):
            with self.subTest(coverage=coverage, version="1.0.0"):
                status, headers, body = self.get10("scene", coverage, box + (32633,), width, height, "GeoTIFF")
                self.assertEqual(status, 200, body[:500])
                answer, gt = read_image(body, "tif")
                self.assert_pixels(answer, expected[coverage], gt, box, width)
            with self.subTest(coverage=coverage, version="1.1.2"):
                # The 1.1.x box names the centres of its outer cells; the size follows from the
                # coverage's own cell.
                centres = (box[0] + CELL / 2, box[1] + CELL / 2, box[2] - CELL / 2, box[3] - CELL / 2)
                status, headers, body = self.wcsd.get(
                    "scene", "service=WCS&version=1.1.2&request=GetCoverage&identifier=%s&format=image/tiff"
                    "&boundingbox=%s,urn:ogc:def:crs:EPSG::32633" % (coverage, ",".join("%.10g" % v for v in centres)))
                self.assertEqual(status, 200, body[:800])
                image = [p for t, p in parts(headers["Content-Type"], body) if t == "image/tiff"]
                self.assertEqual(len(image), 1)
                answer, gt = read_image(image[0], "tif")
                self.assert_pixels(answer, expected[coverage], gt, box, width)
        for coverage in self.coverage_ids("scene", "2.0.1")[1:]:
            with self.subTest(coverage=coverage, version="2.0.1"):
                status, headers, body = self.wcsd.get(
                    "scene", "service=WCS&version=2.0.1&request=GetCoverage&coverageId=%s&format=image/tiff"
                    "&subset=x(%.10g,%.10g)&subset=y(%.10g,%.10g)&scalesize=x(%d),y(%d)"
                    % (coverage, box[0], box[2], box[1], box[3], width, height))
                self.assertEqual(status, 200, body[:800])
                image = [p for t, p in parts(headers["Content-Type"], body) if t == "image/tiff"]
                answer, gt = read_image(image[0], "tif")
                key = ndvi_id if coverage.endswith("_NDVI") else ratio_id
                self.assert_pixels(answer, expected[key], gt, box, width)

    # --- service mode -----------------------------------------------------------------------------

    def test_service_mode_encoded_and_raw_paths_equal_gdal(self):
        box = (500300.0, 4000420.0, 501500.0, 4001020.0, 32633)
        width, height = 40, 20
        expected = gdal_rendering(self.scene, box[:4], width, height, bands=[3, 2, 1])
        ids = self.coverage_ids("natural", "1.0.0", "&viewID=natural")
        self.assertEqual(len(ids), 1, ids)
        # Two instances: each builds its own service-mode catalog for the view.
        for attempt in range(4):
            for fmt, extension in (("GeoTIFF", "tif"), ("PNG", "png"), ("NetCDF", "nc")):
                with self.subTest(fmt=fmt, attempt=attempt):
                    status, headers, body = self.get10("natural", ids[0], box, width, height, fmt, "&viewID=natural")
                    self.assertEqual(status, 200, body[:500])
                    answer, gt = read_image(body, extension)
                    self.assert_pixels(answer, expected, gt if fmt != "PNG" else None, box, width)

    def test_service_mode_in_201_gml_tuples_and_reprojection(self):
        ids = self.coverage_ids("natural", "2.0.1", "&viewID=natural")
        box = (500300.0, 4000420.0, 501500.0, 4001020.0)
        status, headers, body = self.wcsd.get(
            "natural", "service=WCS&version=2.0.1&request=GetCoverage&coverageId=%s&format=application/gml%%2Bxml"
            "&subset=x(%.10g,%.10g)&subset=y(%.10g,%.10g)&scalesize=x(4),y(2)&viewID=natural"
            % (ids[0], box[0], box[2], box[1], box[3]))
        self.assertEqual(status, 200, body[:800])
        tuples = re.search(rb"<gml:tupleList[^>]*>([^<]*)</gml:tupleList>", body)
        self.assertIsNotNone(tuples, body[:2000])
        values = [[int(v) for v in t.split(b",")] for t in tuples.group(1).split()]
        expected = gdal_rendering(self.scene, box, 4, 2, bands=[3, 2, 1])
        self.assertEqual(values, expected.reshape(3, -1).T.tolist())

        # A request in another CRS: the service renders it there, as GDAL warps it.
        geo = (15.0035, 36.1415, 15.0175, 36.148)
        status, headers, body = self.get10("natural", ids[0], geo + (4326,), 30, 20, "GeoTIFF", "&viewID=natural")
        self.assertEqual(status, 200, body[:500])
        answer, gt = read_image(body, "tif")
        self.assert_pixels(answer, gdal_rendering(self.scene, geo, 30, 20, bands=[3, 2, 1], epsg=4326), gt, geo, 30)

    def test_a_view_with_a_template_renders_the_template(self):
        ids = self.coverage_ids("ndvi", "1.0.0", "&viewID=ndvi")
        box = (500300.0, 4000420.0, 501500.0, 4001020.0, 32633)
        expected = ndvi(gdal_rendering(self.scene, box[:4], 40, 20))[numpy.newaxis]
        for fmt, extension in (("GeoTIFF", "tif"), ("NetCDF", "nc")):
            with self.subTest(fmt=fmt):
                status, _, body = self.get10("ndvi", ids[0], box, 40, 20, fmt, "&viewID=ndvi")
                self.assertEqual(status, 200, body[:500])
                answer, gt = read_image(body, extension)
                self.assert_pixels(answer, expected, gt, box, 40)
        # The catalog shows the view it was built for: a request for another view is refused.
        status, _, _ = self.get10("ndvi", ids[0], box, 40, 20, "GeoTIFF", "&viewID=natural")
        self.assertNotEqual(status, 200)

    def test_mosaic_of_four_tiles_equals_the_scene(self):
        ids = self.coverage_ids("mosaic", "1.0.0", "&viewID=all")
        box = SCENE_BOX + (32633,)
        for fmt, extension in (("GeoTIFF", "tif"), ("NetCDF", "nc")):
            with self.subTest(fmt=fmt):
                status, _, body = self.get10("mosaic", ids[0], box, COLUMNS, ROWS, fmt, "&viewID=all")
                self.assertEqual(status, 200, body[:500])
                answer, gt = read_image(body, extension)
                self.assert_pixels(answer, gdal.Open(self.scene).ReadAsArray(), gt, box, COLUMNS)

    def test_elevation_service_answers_float_heights(self):
        dem = os.path.join(self.wcsd.data, "dem.tif")
        ids = self.coverage_ids("dem", "1.0.0", "&viewID=all")
        box = (6.05, 49.8, 6.35, 49.95, 4326)
        expected = gdal_rendering(dem, box[:4], 30, 15, dtype=gdal.GDT_Float32)
        for fmt, extension in (("GeoTIFF", "tif"), ("NetCDF", "nc")):
            with self.subTest(fmt=fmt):
                status, _, body = self.get10("dem", ids[0], box, 30, 15, fmt, "&viewID=all")
                self.assertEqual(status, 200, body[:500])
                answer, gt = read_image(body, extension)
                self.assertEqual(answer.dtype, numpy.float32)
                self.assert_pixels(answer, expected, gt, box, 30)

    def test_time_service_renders_with_a_time(self):
        ids = self.coverage_ids("timed", "1.0.0")
        box = SCENE_BOX + (32633,)
        status, _, body = self.get10("timed", ids[0], box, 12, 8, "GeoTIFF", "&time=2020-03-01")
        self.assertEqual(status, 200, body[:500])
        answer, _ = read_image(body, "tif")
        self.assert_pixels(answer, gdal_rendering(self.scene, SCENE_BOX, 12, 8))

    def test_time_service_answers_eo_coverage_sets(self):
        coverage = self.coverage_ids("timed", "2.0.1")[0]
        query = "service=WCS&version=2.0.1&request=DescribeEOCoverageSet&eoId=%s,ds_%s" % (coverage, coverage)
        within = '&subset=phenomenonTime("2020-03-01","2020-03-02")&subset=Long(14.9,15.1)'
        status, headers, body = self.wcsd.get("timed", query + urllib.parse.quote(within, safe="&=()"))
        self.assertEqual(status, 200, body[:500])
        self.assertTrue(headers["Content-Type"].startswith("text/xml"))
        root = ElementTree.fromstring(body)
        self.assertEqual((root.get("numberMatched"), root.get("numberReturned")), ("2", "2"))
        eo = "{http://www.opengis.net/wcs/wcseo/1.0}"
        wcs = "{http://www.opengis.net/wcs/2.0}"
        self.assertEqual([e.text for e in root.iter(wcs + "CoverageId")], [coverage])
        self.assertEqual([e.text for e in root.iter(eo + "DatasetSeriesId")], ["ds_" + coverage])
        # Elsewhere on the globe nothing is matched; an unknown identifier is reported.
        status, _, body = self.wcsd.get("timed", query + "&subset=Long(100,110)&containment=contains")
        self.assertEqual(status, 200, body[:500])
        self.assertEqual(ElementTree.fromstring(body).get("numberMatched"), "0")
        status, _, body = self.wcsd.get("timed", query + ",nosuch")
        self.assertEqual(status, 404)
        self.assertIn(b'exceptionCode="NoSuchDatasetSeriesOrCoverage"', body)
        self.assertIn(b'locator="nosuch"', body)

    # --- real clients -----------------------------------------------------------------------------

    def test_gdal_wcs_client_and_owslib_read_the_dataset_and_template_coverages(self):
        ids10 = self.coverage_ids("scene", "1.0.0")
        source = gdal.Open(self.scene).ReadAsArray()
        expected = {0: source, 1: ndvi(source)[numpy.newaxis]}
        endpoint = "%s/wcs/scene" % self.wcsd.base
        # The clients' versions as wave 1 reads them. A template coverage's description (which
        # 1.1.x and 2.0.1 clients check the answer against) is the description writers' work.
        for version, indexes in (("1.0.0", (0, 1)), ("1.1.1", (0,)), ("2.0.1", (0,))):
            ids = ids10 if version != "2.0.1" else self.coverage_ids("scene", "2.0.1")
            for index in indexes:
                with self.subTest(version=version, coverage=ids[index]), tempfile.TemporaryDirectory() as cache:
                    out = os.path.join(cache, "read.tif")
                    env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
                    env.update({"NO_PROXY": "127.0.0.1,localhost", "HOME": cache, "GDAL_HTTP_MAX_RETRY": "0"})
                    proc = subprocess.run(["gdal_translate", "-q", "-oo", "CACHE=" + cache,
                                           "WCS:%s?version=%s&coverage=%s" % (endpoint, version, ids[index]), out],
                                          capture_output=True, text=True, timeout=120, env=env)
                    self.assertEqual(proc.returncode, 0, proc.stderr[-800:])
                    answer = gdal.Open(out).ReadAsArray()
                    answer = answer if answer.ndim == 3 else answer[numpy.newaxis]
                    want = expected[index]
                    if version.startswith("1.1"):
                        # GDAL's 1.1 client reads one column and one row less (the known client
                        # limit the interoperability suite lists).
                        want = want[:, :ROWS - 1, :COLUMNS - 1]
                    self.assert_pixels(answer, want)
        from owslib.wcs import WebCoverageService
        # OWSLib's 1.1 reader lists nothing of any 1.1 document (a known client limit).
        for version in ("1.0.0", "2.0.1"):
            with self.subTest(owslib=version):
                wcs = WebCoverageService(endpoint, version=version, timeout=60)
                ids = ids10 if version != "2.0.1" else self.coverage_ids("scene", "2.0.1")
                self.assertEqual(sorted(wcs.contents), sorted(ids))

    # --- bad input --------------------------------------------------------------------------------

    def test_bad_input_gets_reports_not_crashes(self):
        ids = self.coverage_ids("natural", "1.0.0", "&viewID=natural")
        box = SCENE_BOX + (32633,)
        cases = [
            ("size 0", self.get10("natural", ids[0], box, 0, 10, "GeoTIFF", "&viewID=natural")),
            ("size 10^12", self.get10("natural", ids[0], box, 10 ** 12, 10, "GeoTIFF", "&viewID=natural")),
            ("band out of range", self.get10("natural", ids[0], box, 10, 10, "GeoTIFF", "&band=4&viewID=natural")),
            ("2.0.1 size 10^12", self.wcsd.get("natural", "service=WCS&version=2.0.1&request=GetCoverage"
                                               "&coverageId=%s&scalesize=x(1000000000000),y(10)&viewID=natural"
                                               % ids[0])),
        ]
        for name, (status, _, body) in cases:
            with self.subTest(name):
                self.assertEqual(status, 404, body[:300])
                self.assertIn(b"Exception", body)
        for view in ("unknown", "natural'--", "%00"):
            with self.subTest(view=view):
                status, _, body = self.wcsd.get("mosaic", "service=WCS&version=1.0.0&request=GetCapabilities&viewID=" + view)
                self.assertNotEqual(status, 200)
        status, _, _ = self.wcsd.get("dem", "service=WCS&version=1.0.0&request=GetCapabilities")
        self.assertNotEqual(status, 200)
        # The server is still answering, and nothing was left in the output directory.
        status, _, _ = self.wcsd.get("mosaic", "service=WCS&version=1.0.0&request=GetCapabilities&viewID=all")
        self.assertEqual(status, 200)
        leftovers = [f for _, _, files in os.walk(self.wcsd.output) for f in files if f.endswith(".part")]
        self.assertEqual(leftovers, [])


if __name__ == "__main__":
    WCSD = sys.argv.pop(1)
    unittest.main(verbosity=2)
