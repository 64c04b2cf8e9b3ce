#!/usr/bin/env python3
"""The instances of a service share one catalog: wcsd with several instances per service,
answering many requests at once, gives every answer byte for byte as a wcsd with one instance
does. The requests ask for the same coverages in other reference systems and sizes at the same
time, so an instance that changed a raster of the shared catalog while answering would spoil
another instance's answer.

    shared_catalog.py --wcsd build/wcsd --samples samples/data
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

VERSIONS = ["1.0.0", "1.1.0", "1.1.1", "1.1.2", "2.0.1"]


def make_folder(folder, samples):
    """Copies of the sample rasters (a DEM, a paletted raster, six-band imagery in UTM) and small
    rasters in two reference systems."""
    for name in ["elev.tif", "classes.tif", "landsat.tif"]:
        shutil.copyfile(os.path.join(samples, name), os.path.join(folder, name))
    for i in range(8):
        srs, west, north, size = ("EPSG:4326", 5 + i * 0.1, 50, 0.1) if i % 2 else ("EPSG:32632", 300000 + i * 1000, 5500000, 1000)
        subprocess.run(["gdal_create", "-q", "-of", "GTiff", "-outsize", "16", "12", "-bands", str(1 + i % 3),
                        "-ot", "UInt16", "-burn", str(10 + i), "-a_srs", srs, "-a_ullr", str(west), str(north),
                        str(west + size), str(north - size), os.path.join(folder, f"small{i}.tif")], check=True)


def config(folder, output, instances):
    layers = [{"type": "raster", "name": name, "description": name, "path": os.path.join(folder, name + ".tif")}
              for name in ["elev", "classes", "landsat", "small1", "small2"]]
    return {
        "listen": {"address": "127.0.0.1", "port": 0},
        "output": {"root": output},
        "log": {"level": "warning", "destination": "stderr", "format": "text"},
        "services": [
            {"name": "folder", "kind": "geodata", "instances": instances, "folder": folder,
             "properties": {"Title": "Folder"}},
            {"name": "layers", "kind": "map", "instances": instances, "properties": {"Title": "Layers"},
             "map": {"name": "Layers", "description": "Layers", "epsg": 4326, "layer_access": "map_objects",
                     "layers": layers}},
        ],
    }


def start(wcsd, work, name, settings):
    path = os.path.join(work, name + ".json")
    with open(path, "w") as out:
        json.dump(settings, out)
    env = dict(os.environ, WCSD_REGISTRY=os.path.join(work, name + "-registry.json"), XDG_CACHE_HOME=work)
    log = open(os.path.join(work, name + ".log"), "w")
    process = subprocess.Popen([wcsd, "--config", path], stdout=subprocess.PIPE, stderr=log, text=True, env=env)
    line = process.stdout.readline()
    if not line.startswith("listening on "):
        process.kill()
        raise RuntimeError(f"wcsd ({name}) did not start: {line!r}")
    return process, line.split()[2]


def get(url):
    try:
        with urllib.request.urlopen(url, timeout=120) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def requests(base):
    """Every document of both services, and cuts of every coverage in its longitude/latitude
    box at two sizes and in another reference system."""
    listed = []
    for service in ["folder", "layers"]:
        query = f"wcs/{service}?SERVICE=WCS"
        listed += [f"{query}&VERSION={v}&REQUEST=GetCapabilities" for v in VERSIONS]
        status, body = get(f"{base}{query}&VERSION=1.0.0&REQUEST=GetCapabilities")
        text = body.decode()
        for brief in re.findall(r"<CoverageOfferingBrief>.*?</CoverageOfferingBrief>", text, re.S):
            name = re.search(r"<name>([^<]*)</name>", brief).group(1)
            corners = re.findall(r"<gml:pos[^>]*>([^<]*)</gml:pos>", brief)
            (west, south), (east, north) = (map(float, c.split()) for c in corners)
            listed += [f"{query}&VERSION=1.0.0&REQUEST=DescribeCoverage&COVERAGE={name}",
                       f"{query}&VERSION=1.1.2&REQUEST=DescribeCoverage&IDENTIFIERS={name}",
                       f"{query}&VERSION=2.0.1&REQUEST=DescribeCoverage&COVERAGEID={name}"]
            cut = f"{query}&VERSION=1.0.0&REQUEST=GetCoverage&COVERAGE={name}&CRS=EPSG:4326&FORMAT=GeoTIFF"
            mid = (west + east) / 2
            listed += [f"{cut}&BBOX={west},{south},{east},{north}&WIDTH=20&HEIGHT=16",
                       f"{cut}&BBOX={west},{south},{mid},{north}&WIDTH=7&HEIGHT=5",
                       f"{cut}&BBOX={west},{south},{east},{north}&WIDTH=9&HEIGHT=9&RESPONSE_CRS=EPSG:3857"]
    return listed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wcsd", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--instances", type=int, default=6)
    parser.add_argument("--rounds", type=int, default=4)
    args = parser.parse_args()
    if shutil.which("gdal_create") is None:
        print("gdal-bin is not installed")
        return 77
    if not os.path.exists(os.path.join(args.samples, "landsat.tif")):
        print("the sample data is not prepared")
        return 77
    work = tempfile.mkdtemp(prefix="wcsd-shared-catalog-")
    folder = os.path.join(work, "rasters")
    os.makedirs(folder)
    make_folder(folder, args.samples)
    processes = []
    failures = []
    try:
        single, single_base = start(args.wcsd, work, "single", config(folder, os.path.join(work, "out1"), 1))
        processes.append(single)
        many, many_base = start(args.wcsd, work, "many",
                                config(folder, os.path.join(work, "out2"), args.instances))
        processes.append(many)
        listed = requests(single_base)
        expected = {path: get(single_base + path) for path in listed}
        for path, (status, body) in expected.items():
            if status != 200 or not body:
                failures.append(f"one instance: {status} for {path}")
        work_list = listed * args.rounds
        random.Random(15).shuffle(work_list)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.instances * 2) as pool:
            answers = list(pool.map(lambda path: (path, get(many_base + path)), work_list))
        # The documents name the server they came from.
        answers = [(path, (status, body.replace(many_base.encode(), single_base.encode())))
                   for path, (status, body) in answers]
        differing = sorted({path for path, answer in answers if answer != expected[path]})
        for path in differing[:10]:
            failures.append(f"{args.instances} instances answer otherwise than one: {path}")
        if len(differing) > 10:
            failures.append(f"... {len(differing)} requests in all")
        print(f"{len(listed)} requests, {len(answers)} answered by {args.instances} instances at once")
    finally:
        for name, process in zip(["one instance", "several instances"], processes):
            process.terminate()
            try:
                # Under the sanitizers a fault found on the way out ends the process otherwise.
                if process.wait(timeout=60) != 0:
                    failures.append(f"wcsd with {name} ended with {process.returncode} (its log is in {work})")
            except subprocess.TimeoutExpired:
                process.kill()
                failures.append(f"wcsd with {name} did not stop")
    for failure in failures:
        print(failure)
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
