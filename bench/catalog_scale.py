#!/usr/bin/env python3
"""Catalog scale: wcsd --data on folders of 1,000 / 10,000 / 100,000 small GeoTIFFs.

For each folder: time from start to "listening", open descriptors, resident memory (and its
growth per raster above a one-raster baseline), GetCapabilities times per version,
DescribeCoverage and GetCoverage of one coverage. Writes the table into bench/README.md
(between the catalog-scale markers) and prints it.

    bench/catalog_scale.py [--wcsd build/wcsd] [--sizes 1000,10000,100000] [--work DIR]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VERSIONS = ["1.0.0", "1.1.0", "1.1.1", "1.1.2", "2.0.1"]
BEGIN, END = "<!-- catalog-scale begin -->", "<!-- catalog-scale end -->"


def make_template(path):
    # A 16 x 16 cut of the Luxembourg DEM (EPSG:4326), about 1 KiB.
    source = os.path.join(ROOT, "samples", "data", "elev.tif")
    subprocess.run(["gdal_translate", "-q", "-srcwin", "0", "0", "16", "16", source, path], check=True)


def make_folder(work, count, template):
    folder = os.path.join(work, f"rasters{count}")
    marker = os.path.join(folder, ".complete")
    if os.path.exists(marker):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i in range(count):
        shutil.copyfile(template, os.path.join(folder, f"r{i:06d}.tif"))
    open(marker, "w").close()
    return folder


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def metadata_read_seconds(log):
    # wcsd logs how long reading every raster's metadata took, before the catalogs are built.
    with open(log) as text:
        for line in text:
            match = re.search(r"read the metadata of \d+ raster files in (\d+) ms", line)
            if match:
                return int(match.group(1)) / 1000
    return float("nan")


def machine():
    model, memory = "", 0
    with open("/proc/cpuinfo") as text:
        for line in text:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as text:
        for line in text:
            if line.startswith("MemTotal:"):
                memory = int(line.split()[1]) / (1024 * 1024)
    return f"{os.cpu_count()} cores ({model}), {memory:.0f} GiB of RAM"


def load_average():
    with open("/proc/loadavg") as text:
        return " ".join(text.read().split()[:3])


def fetch(url):
    start = time.perf_counter()
    with urllib.request.urlopen(url, timeout=600) as answer:
        body = answer.read()
    return time.perf_counter() - start, body


def median_time(url, runs):
    fetch(url)  # the first answer after start is not the steady state
    return statistics.median(fetch(url)[0] for _ in range(runs))


class Server:
    def __init__(self, wcsd, folder, log):
        self.start = time.perf_counter()
        self.log = open(log, "w")
        # A registry of its own, so that this build's module is the one measured.
        env = dict(os.environ, WCSD_REGISTRY=os.path.join(os.path.dirname(log), "registry.json"))
        self.process = subprocess.Popen([wcsd, "--data", folder, "--port", "0"], env=env,
                                        stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.process.stdout.readline()
        self.startup = time.perf_counter() - self.start
        if not line.startswith("listening on "):
            raise RuntimeError(f"wcsd did not start: {line!r}")
        self.base = line.split()[2]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=120)
        self.log.close()


def measure(wcsd, folder, count, runs, work):
    server = Server(wcsd, folder, os.path.join(work, f"wcsd{count}.log"))
    try:
        pid = server.process.pid
        row = {"count": count, "startup": server.startup, "fds": descriptors(pid), "rss": rss_kib(pid),
               "read": metadata_read_seconds(os.path.join(work, f"wcsd{count}.log"))}
        service = os.path.basename(folder)
        endpoint = f"{server.base}wcs/{service}?SERVICE=WCS"
        runs_for = max(3, runs if count <= 10000 else 3)
        for version in VERSIONS:
            row[version] = median_time(f"{endpoint}&VERSION={version}&REQUEST=GetCapabilities", runs_for)
        row["describe"] = median_time(f"{endpoint}&VERSION=2.0.1&REQUEST=DescribeCoverage&COVERAGEID=r000000", runs)
        row["getcoverage"] = median_time(
            f"{endpoint}&VERSION=2.0.1&REQUEST=GetCoverage&COVERAGEID=r000000&FORMAT=image/tiff", runs)
        row["fds_after"] = descriptors(pid)
        row["rss_after"] = rss_kib(pid)
        return row
    finally:
        server.close()


def table(rows, baseline):
    # The growth from the row before counts what each further raster costs, without what the
    # process holds whatever the count beyond the baseline's one raster (caches of the reading
    # threads, warm-up answers).
    lines = ["| Rasters | Start to listening (metadata read) | Descriptors (start / after requests) | RSS | Above baseline per raster | "
             "Growth per raster from the row before | "
             + " | ".join(f"GetCapabilities {v}" for v in VERSIONS) + " | DescribeCoverage | GetCoverage |",
             "|---" * (8 + len(VERSIONS)) + "|"]
    previous = None
    for row in rows:
        per_raster = (row["rss"] - baseline["rss"]) * 1024 / max(1, row["count"] - baseline["count"])
        growth = "–" if previous is None else \
            f"{(row['rss'] - previous['rss']) * 1024 / max(1, row['count'] - previous['count']):.0f} B"
        previous = row
        lines.append(
            f"| {row['count']:,} | {row['startup']:.2f} s ({row['read']:.2f} s) | {row['fds']} / {row['fds_after']} | {row['rss'] / 1024:.0f} MiB | "
            f"{per_raster:.0f} B | {growth} | " + " | ".join(f"{row[v] * 1000:.1f} ms" for v in VERSIONS)
            + f" | {row['describe'] * 1000:.1f} ms | {row['getcoverage'] * 1000:.1f} ms |")
    return "\n".join(lines)


def write_readme(text):
    path = os.path.join(ROOT, "bench", "README.md")
    with open(path) as readme:
        content = readme.read()
    block = f"{BEGIN}\n{text}\n{END}"
    if BEGIN in content and END in content:
        content = content[:content.index(BEGIN)] + block + content[content.index(END) + len(END):]
    else:
        content = content.rstrip("\n") + "\n\n" + block + "\n"
    with open(path, "w") as readme:
        readme.write(content)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--wcsd", default=os.path.join(ROOT, "build", "wcsd"))
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "wcsd-catalog-scale"))
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--no-readme", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    template = os.path.join(args.work, "template.tif")
    if not os.path.exists(template):
        make_template(template)
    sizes = [int(size) for size in args.sizes.split(",")]
    load_before = load_average()
    baseline = measure(args.wcsd, make_folder(args.work, 1, template), 1, 3, args.work)
    rows = []
    for size in sizes:
        folder = make_folder(args.work, size, template)
        rows.append(measure(args.wcsd, folder, size, args.runs, args.work))
        print(table(rows, baseline), flush=True)
    text = (f"Machine: {machine()}. "
            f"Instances: the default (one per core, {os.cpu_count()} cores here); baseline: one raster "
            f"({baseline['rss'] / 1024:.0f} MiB, {baseline['fds']} descriptors). Times are medians. "
            f"Load average before {load_before}, after {load_average()}.\n\n" + table(rows, baseline))
    if not args.no_readme:
        write_readme(text)
    print(text)


if __name__ == "__main__":
    sys.exit(main())
