#!/usr/bin/env python3
"""The landing pages as a browser shows them: wcsd on the sample data, headless Chromium driven over
its DevTools pipe, GDAL for the copied GetCoverage URL and prometheus_client for /metrics."""

import argparse
import base64
import json
import shlex
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from osgeo import gdal
from prometheus_client.parser import text_string_to_metric_families

TITLE = 'Samples <script>alert("x")</script> & \'quoted\''
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        FAILURES.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fetch(url):
    with urllib.request.urlopen(url, timeout=30) as answer:
        return answer.status, answer.headers.get("Content-Type"), answer.read()


class Browser:
    """Chromium with --remote-debugging-pipe: NUL-terminated JSON messages on fds 3 and 4."""

    def __init__(self, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The browser reads commands on fd 3 and writes answers on fd 4.
        self.process = subprocess.Popen(
            ["sh", "-c", f'exec "$0" "$@" 3<&{to_browser_r} 4>&{from_browser_w}',
             "chromium", "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
             "--user-data-dir=" + profile, "--no-first-run", "--hide-scrollbars", "about:blank"],
            pass_fds=(to_browser_r, from_browser_w), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.call("Page.enable", session=True)

    def read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("no answer from the browser")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=False, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            answer = self.read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            self.events.append(answer)

    def wait_event(self, method, timeout=30):
        deadline = time.time() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method:
                    del self.events[i]
                    return event
            self.events.append(self.read_message(deadline))

    def open(self, url, width, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600}, session=True)
        self.events.clear()
        self.call("Page.navigate", {"url": url}, session=True)
        self.wait_event("Page.loadEventFired")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, session=True)
        if "exceptionDetails" in result:
            raise RuntimeError(json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True}, session=True)
        with open(path, "wb") as f:
            f.write(base64.b64decode(data["data"]))

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


# Scrolls every lazy preview into view, then waits for each to load or fail.
LOAD_IMAGES = """(async () => {
  for (const img of document.images) { img.scrollIntoView(); await new Promise(r => setTimeout(r, 30)); }
  await Promise.all([...document.images].map(i => i.complete ? 0 :
      new Promise(r => { i.addEventListener('load', r); i.addEventListener('error', r); })));
  window.scrollTo(0, 0);
  return [...document.querySelectorAll('article.coverage')].map(a => {
    const i = a.querySelector('img');
    return {service: a.dataset.service, id: a.dataset.id, lazy: i.loading, natural: [i.naturalWidth, i.naturalHeight],
            declared: [+i.getAttribute('width'), +i.getAttribute('height')]};
  });
})()"""


def write_config(work, samples, port):
    with open(os.path.join(samples, "wcsd.json")) as f:
        config = json.load(f)
    data = os.path.join(samples, "data")

    def absolute(layers):
        for layer in layers:
            if "path" in layer:
                layer["path"] = os.path.join(samples, layer["path"])
            absolute(layer.get("layers", []))

    for service in config["services"]:
        if "map" in service:
            absolute(service["map"]["layers"])
        if "image" in service:
            image = service["image"]
            for key in ("path", "multidimensional"):
                if key in image:
                    image[key] = os.path.join(samples, image[key])
            absolute(image.get("mosaic", []))
        if "folder" in service:
            service["folder"] = data
        if service["name"] == "samples":
            service["properties"]["Title"] = TITLE
    config["listen"] = {"address": "127.0.0.1", "port": port}
    config["output"]["root"] = os.path.join(work, "output")
    config["log"]["level"] = "warning"
    path = os.path.join(work, "wcsd.json")
    with open(path, "w") as f:
        json.dump(config, f)
    return path


def expected_coverages(base, services):
    """Every coverage the services list in their 1.0.0 capabilities."""
    import xml.etree.ElementTree as ET
    found = set()
    for service in services:
        try:
            _, _, body = fetch(f"{base}/wcs/{service}?SERVICE=WCS&REQUEST=GetCapabilities&VERSION=1.0.0")
        except urllib.error.HTTPError:  # a service that is answered only for a view
            continue
        for brief in ET.fromstring(body).iter("{http://www.opengis.net/wcs}CoverageOfferingBrief"):
            found.add((service, brief.find("{http://www.opengis.net/wcs}name").text))
    return found


def check_pagination(wcsd, work):
    """A folder of 205 small rasters: 200 coverages on the first page, 5 on the second."""
    folder = os.path.join(work, "many")
    os.makedirs(folder)
    driver = gdal.GetDriverByName("GTiff")
    for i in range(205):
        dataset = driver.Create(os.path.join(folder, f"r{i:03d}.tif"), 8, 4, 1, gdal.GDT_Float32)
        dataset.SetGeoTransform((i % 30, 0.25, 0, 10, 0, -0.25))
        dataset.SetProjection('GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],'
                              'PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]]')
        dataset.GetRasterBand(1).Fill(float(i))
        dataset = None
    port = free_port()
    config = {"listen": {"address": "127.0.0.1", "port": port}, "output": {"root": os.path.join(work, "out2")},
              "log": {"level": "warning"},
              "services": [{"name": "many", "kind": "geodata", "instances": 2, "folder": folder,
                            "properties": {"Title": "Many", "DoSwapAxis": False, "SupportEOProfile": False}}]}
    path = os.path.join(work, "many.json")
    with open(path, "w") as f:
        json.dump(config, f)
    server = subprocess.Popen([wcsd, "--config", path], cwd=work, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    base = f"http://127.0.0.1:{port}"
    try:
        for _ in range(100):
            try:
                if fetch(base + "/health")[0] == 200:
                    break
            except OSError:
                time.sleep(0.1)
        started = time.time()
        first = fetch(base + "/")[2].decode()
        elapsed = time.time() - started
        second = fetch(base + "/?page=2")[2].decode()
        check(first.count("<article") == 200 and second.count("<article") == 5 and 'href="/?page=2"' in first,
              f"205 coverages over two pages ({first.count('<article')} and {second.count('<article')}, "
              f"first page in {elapsed:.2f} s)")
        status, content_type, body = fetch(base + "/preview/many/r204.png")
        check(status == 200 and content_type == "image/png" and body.startswith(b"\x89PNG"),
              "a Float32 coverage's preview is a PNG")
    finally:
        server.terminate()
        server.wait(timeout=30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wcsd", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    if not shutil.which("chromium"):
        print("chromium is not installed (scripts/install-deps.sh)")
        return 1
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="wcsd-landing-")
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    config = write_config(work, args.samples, port)
    with open(config) as f:
        services = [service["name"] for service in json.load(f)["services"]]
    server = subprocess.Popen([args.wcsd, "--config", config], cwd=work,
                              stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "wcsd.log"), "w"))
    browser = None
    try:
        for _ in range(100):
            try:
                if fetch(base + "/health")[0] == 200:
                    break
            except OSError:
                time.sleep(0.1)
        wanted = expected_coverages(base, services)
        check(len(wanted) >= 8, f"the samples publish {len(wanted)} coverages")

        browser = Browser(os.path.join(work, "profile"))
        started = time.time()
        browser.open(base + "/", 1280, 900)
        listed = browser.evaluate(LOAD_IMAGES)
        print(f"     root page with its previews in {time.time() - started:.2f} s")
        browser.screenshot(os.path.join(args.out, "root.png"))
        check({(c["service"], c["id"]) for c in listed} == wanted, "every coverage is listed on the root page")
        check(all(c["lazy"] == "lazy" for c in listed), "previews are lazy-loaded")
        for c in listed:
            check(c["natural"] == c["declared"] and max(c["natural"]) == 160,
                  f"preview of {c['service']}/{c['id']} loaded at {c['natural']} (declared {c['declared']})")
        page = browser.evaluate("""({
            title: document.querySelector('#service-samples h2').textContent,
            scripts: document.querySelectorAll('script').length,
            endpoint: document.querySelector('#service-samples .copy input').value,
            links: [...document.querySelectorAll('#service-samples a')].map(a => a.href)})""")
        check(page["title"] == TITLE, "a title with markup and quotes shows as text")
        check(page["scripts"] == 1, "no script but the page's own")
        check(page["endpoint"] == base + "/wcs/samples", "the endpoint URL is in the copy field")
        for version in ("1.0.0", "1.1.0", "1.1.1", "1.1.2", "2.0.1"):
            check(any("REQUEST=GetCapabilities&VERSION=" + version in link for link in page["links"]) and
                  any("REQUEST=DescribeCoverage&VERSION=" + version in link for link in page["links"]),
                  f"GetCapabilities and DescribeCoverage links in {version}")

        browser.open(base + "/", 390, 800)
        browser.evaluate(LOAD_IMAGES)
        width = browser.evaluate("document.documentElement.scrollWidth")
        browser.screenshot(os.path.join(args.out, "root-phone.png"))
        check(width <= 390, f"the root page fits a phone's width ({width} px)")

        browser.open(base + "/coverage/samples/landsat", 1280, 900)
        browser.evaluate(LOAD_IMAGES)
        browser.screenshot(os.path.join(args.out, "coverage.png"))
        detail = browser.evaluate("""({
            large: [document.querySelector('img.large').naturalWidth, document.querySelector('img.large').naturalHeight],
            footprint: !!document.querySelector('svg.footprint rect.box'),
            bands: document.querySelectorAll('table.bands tbody tr').length,
            fields: Object.fromEntries([...document.querySelectorAll('.copy input, .copy textarea')]
                                       .map(f => [f.getAttribute('aria-label'), f.value]))})""")
        check(max(detail["large"]) == 512, f"the larger preview loaded at {detail['large']}")
        check(detail["footprint"], "the footprint is drawn")
        check(detail["bands"] == 6, f"six bands with their statistics ({detail['bands']})")
        fields = detail["fields"]
        check("gdal_translate \"WCS:" in fields.get("gdal_translate", ""), "the gdal_translate command")
        check("identifier=landsat" in fields.get("QGIS data source", ""), "the QGIS data source")
        check("WebCoverageService" in fields.get("OWSLib", ""), "the OWSLib lines")
        for version in ("1.0.0", "2.0.1"):
            status, content_type, body = fetch(fields["GetCoverage " + version])
            if content_type.startswith("multipart/related"):
                # The 2.0.1 answer: the GML part, then the image.
                start = body.find(b"II*\0")
                body = body[start:body.find(b"\r\n--wcs", start)] if start >= 0 else b""
            tiff = os.path.join(work, f"copied-{version}.tif")
            with open(tiff, "wb") as f:
                f.write(body)
            dataset = gdal.Open(tiff)
            check(status == 200 and dataset is not None and dataset.GetDriver().ShortName == "GTiff" and
                  (dataset.RasterXSize, dataset.RasterYSize, dataset.RasterCount) == (349, 352, 6),
                  f"the copied {version} GetCoverage URL gives the whole coverage as GeoTIFF ({content_type})")
            dataset = None

        try:
            fetch(base + "/coverage/samples/no-such")
            check(False, "an unknown coverage page is 404")
        except urllib.error.HTTPError as error:
            check(error.code == 404, "an unknown coverage page is 404")

        for _ in range(3):
            fetch(base + "/wcs/rasters?SERVICE=WCS&REQUEST=GetCapabilities&VERSION=2.0.1")
        for made_up in ("Bogus1", "Bogus2"):
            try:
                fetch(f"{base}/wcs/rasters?SERVICE=WCS&REQUEST={made_up}&VERSION=9.{made_up}")
            except urllib.error.HTTPError:
                pass
        _, content_type, body = fetch(base + "/metrics")
        families = {f.name: f for f in text_string_to_metric_families(body.decode())}
        check(content_type.startswith("text/plain; version=0.0.4"), "metrics in the text format")

        def value(family, suffix="", **labels):
            return sum(s.value for s in families[family].samples
                       if s.name == family + suffix and all(s.labels.get(k) == v for k, v in labels.items()))

        check(value("wcsd_requests", "_total", service="rasters", operation="GetCapabilities", version="2.0.1",
                    status="200") == 3, "three GetCapabilities counted")
        check(value("wcsd_requests", "_total", service="samples", operation="GetCoverage", status="200") == 2,
              "two GetCoverage counted")
        check(value("wcsd_exports", "_total", service="samples", format="GeoTIFF") == 1 and
              value("wcsd_exports", "_total", service="samples", format="image/tiff") == 1, "exports by format")
        check(value("wcsd_request_duration_seconds", "_count", service="rasters") == 6, "latency histogram counts")
        check(value("wcsd_requests", "_total", service="rasters", operation="other", version="other") == 2 and
              "Bogus" not in body.decode(), "made-up operations and versions count as other")
        check(value("wcsd_pool_wait_seconds", "_count", service="samples") == 3, "pool waits counted")
        check(value("wcsd_response_bytes", "_total", service="samples") > 2 * 349 * 352 * 6, "bytes sent")
        check(value("wcsd_busy_responses", "_total", service="samples") == 0, "no 503")
        check(value("wcsd_catalog_coverages", service="samples") == 4, "catalog size")
        # The GDAL command and the OWSLib lines, as copied.
        command = shlex.split(fields["gdal_translate"])
        translated = subprocess.run(command, cwd=work, capture_output=True, timeout=60,
                                    env=dict(os.environ, GDAL_ENABLE_WMS_CACHE="NO"))
        dataset = gdal.Open(os.path.join(work, command[-1])) if translated.returncode == 0 else None
        check(dataset is not None and (dataset.RasterXSize, dataset.RasterYSize) == (349, 352),
              "the copied gdal_translate command writes the coverage")
        dataset = None
        owslib = subprocess.run([sys.executable, "-c", fields["OWSLib"] + "\nimport sys; sys.stdout.buffer.write(data)"],
                                capture_output=True, timeout=60)
        check(owslib.returncode == 0 and owslib.stdout[:4] == b"II*\0", "the copied OWSLib lines fetch a GeoTIFF")
        check_pagination(args.wcsd, work)
    finally:
        if browser:
            browser.close()
        server.terminate()
        server.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(FAILURES)} failed" if FAILURES else "all passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
