#!/usr/bin/python3
"""GDAL's WCS driver and OWSLib read the image service documents of tests/golden/image.

    image_documents_clients.py GOLDEN_FOLDER

The documents are served from 127.0.0.1 as an endpoint would answer them (each set answers
GetCapabilities and DescribeCoverage of one service); the clients must find the coverages with
the grid and reference system the descriptions state. Exit code 77 when a client is not installed."""
import json
import os
import subprocess
import sys
import tempfile
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DOCUMENT_URL = "http://example.org/wcs/image?"
FILES = {("getcapabilities", "1.0.0"): "capabilities100", ("getcapabilities", "1.1.2"): "capabilities112",
         ("getcapabilities", "2.0.1"): "capabilities201", ("describecoverage", "1.0.0"): "describe100",
         ("describecoverage", "1.1.2"): "describe112", ("describecoverage", "2.0.1"): "describe201"}

# The services of one coverage each: (golden set, coverage, columns, rows, EPSG code, origin).
SINGLE = [
    ("host_scene_view", "landsat", 70, 70, 31985, (288776.3, 9112730.3)),
    ("host_time_view", "landsat_time", 70, 70, 31985, (288776.3, 9112730.3)),
    ("host_mosaic_view", "landsat_mosaic", 70, 70, 31985, (288776.3, 9112730.3)),
    ("host_elevation_view", "elevation", 35, 40, 4326, (5.75, 50.2)),
]
# A service of several coverages: the capabilities list them all.
LISTED = [("host_scene_dataset", ["landsat", "landsat_NDVI", "landsat_SWIR_ratio"])]


def serve(folder):
    state = {"set": None}

    class Handler(BaseHTTPRequestHandler):
        def do_GET(self):
            query = {k.lower(): v[0] for k, v in urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).items()}
            name = FILES.get((query.get("request", "").lower(), query.get("version", "")))
            path = os.path.join(folder, f"{state['set']}_{name}.xml") if name else None
            if path is None or not os.path.exists(path):
                self.send_response(404)
                self.end_headers()
                return
            with open(path, "rb") as document:
                body = document.read().replace(DOCUMENT_URL.encode(), state["url"].encode())
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    state["url"] = f"http://127.0.0.1:{server.server_address[1]}/wcs?"
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, state


def gdal_reads(url, version, coverage):
    with tempfile.TemporaryDirectory(prefix="wcs-gdal-") as cache:
        env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        env.update({"HOME": cache, "GDAL_HTTP_MAX_RETRY": "0", "CPL_DEBUG": "OFF"})
        proc = subprocess.run(["gdalinfo", "-json", "-oo", "SKIP_GETCOVERAGE=YES", "-oo", f"CACHE={cache}",
                               f"WCS:{url}version={version}&coverage={coverage}"],
                              capture_output=True, text=True, timeout=120, env=env)
    if proc.returncode != 0:
        raise AssertionError(f"gdalinfo {version} {coverage}: {proc.stderr.strip()[-300:]}")
    return json.loads(proc.stdout)


def main():
    folder = sys.argv[1]
    try:
        from owslib.wcs import WebCoverageService
    except ImportError as error:
        print(f"OWSLib is not installed: {error}")
        return 77
    if subprocess.run(["gdalinfo", "--version"], capture_output=True).returncode != 0:
        print("gdalinfo is not installed")
        return 77
    os.environ["NO_PROXY"] = "127.0.0.1,localhost"
    server, state = serve(folder)
    problems = []
    try:
        for golden, coverage, columns, rows, epsg, origin in SINGLE:
            state["set"] = golden
            for version in ("1.0.0", "2.0.1"):
                what = f"{golden} {version}"
                try:
                    info = gdal_reads(state["url"], version, coverage)
                    gt = info.get("geoTransform", [])
                    if info["size"] != [columns, rows]:
                        problems.append(f"{what}: GDAL reads {info['size']}, the description {[columns, rows]}")
                    if len(gt) != 6 or abs(gt[0] - origin[0]) > 1e-6 or abs(gt[3] - origin[1]) > 1e-6:
                        problems.append(f"{what}: GDAL reads the origin {gt[:1] + gt[3:4]}, described {origin}")
                    if f'"EPSG",{epsg}]]' not in info.get("coordinateSystem", {}).get("wkt", "").replace(" ", "").replace("\n", ""):
                        problems.append(f"{what}: GDAL reads another reference system than EPSG:{epsg}")
                except AssertionError as error:
                    problems.append(str(error))
                try:
                    wcs = WebCoverageService(state["url"], version=version, timeout=60)
                    if list(wcs.contents) != [coverage]:
                        problems.append(f"{what}: OWSLib lists {list(wcs.contents)}")
                        continue
                    grid = wcs.contents[coverage].grid
                    high = [int(value) for value in grid.highlimits]
                    if high != [columns - 1, rows - 1]:
                        problems.append(f"{what}: OWSLib reads the grid high {high}")
                except Exception as error:  # OWSLib raises whatever its parser meets
                    problems.append(f"{what}: OWSLib: {type(error).__name__}: {error}")
        for golden, coverages in LISTED:
            state["set"] = golden
            for version in ("1.0.0", "2.0.1"):
                wcs = WebCoverageService(state["url"], version=version, timeout=60)
                if sorted(wcs.contents) != sorted(coverages):
                    problems.append(f"{golden} {version}: OWSLib lists {sorted(wcs.contents)}")
    finally:
        server.shutdown()
    for problem in problems:
        print(problem)
    print("image documents read by GDAL and OWSLib" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
