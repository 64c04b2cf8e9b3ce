#!/usr/bin/python3
"""A bounded soak of one wcsd on loopback: CLIENTS threads, each on a keep-alive connection, send
the cluster test's mixed table (every operation and version, stored results) plus large cuts until
a request count or a time is reached. Every answer is compared with the answer the same wcsd gave
before the load, and every stored file with the reference bytes. Resident memory and open
descriptors of the process are sampled every few seconds; after the run no partial file may be
left, and every stored file must be gone once retention has passed. With --flat-within P, the
resident memory and the descriptors after warm-up (the first third of the samples taken while
every client is busy) must stay flat: the median of the later half of those samples within P %
of the median of the earlier half.

    soak_test.py --wcsd BIN --samples DIR [--requests N] [--seconds S] [--clients C] [--flat-within P]

Exits 77 (a skip for ctest) when wcsd or the sample data is missing."""
import argparse
import http.client
import json
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "conformance"))

import cluster_test  # noqa: E402
from cluster_test import REQUESTS, SERVICE, Expected, check, send  # noqa: E402
from loopback_http import KeepAliveClient, fetch, missing_prerequisite, drop_proxy_settings  # noqa: E402
from wcsd_process import Wcsd, WcsdError  # noqa: E402

SKIP = 77
RETENTION = 15      # seconds a stored result is kept in the soak's configuration
SAMPLE_EVERY = 3    # seconds between two samples of memory and descriptors
# Large cuts: the whole relief grid, and the DEM at ten times its size.
LARGE = [
    ("large 2.0.1 GeoTIFF", "VERSION=2.0.1&REQUEST=GetCoverage&COVERAGEID=etopo5&FORMAT=image/tiff",
     None, "answer"),
    ("large 1.0.0 GeoTIFF",
     "VERSION=1.0.0&REQUEST=GetCoverage&COVERAGE=elevation&CRS=EPSG:4326&BBOX=5.8,49.5,6.4,50.1"
     "&WIDTH=2000&HEIGHT=2000&FORMAT=GeoTIFF", None, "answer"),
]
TABLE = REQUESTS + LARGE


def soak_config(samples, scratch):
    """The samples' configuration with absolute raster paths, its own output root and a short
    retention."""
    with open(os.path.join(samples, "wcsd.json"), encoding="utf-8") as handle:
        config = json.load(handle)

    def absolute(node):
        if isinstance(node, dict):
            for key, value in node.items():
                if key in ("path", "folder", "multidimensional", "file") and isinstance(value, str) and not os.path.isabs(value):
                    node[key] = os.path.join(os.path.abspath(samples), value)
                else:
                    absolute(value)
        elif isinstance(node, list):
            for item in node:
                absolute(item)

    absolute(config["services"])
    config["output"] = {"root": os.path.join(scratch, "output"), "retention_seconds": RETENTION}
    config["log"] = {"level": "warning", "destination": os.path.join(scratch, "wcsd.log"), "format": "text"}
    path = os.path.join(scratch, "wcsd.json")
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(config, handle)
    return path


def drift(values):
    """How far (in %) the median of the later half of values lies from that of the earlier half."""
    half = len(values) // 2
    earlier, later = statistics.median(values[:half]), statistics.median(values[half:])
    return 100.0 * (later - earlier) / earlier


def sample(pid):
    """(resident MiB, open descriptors) of the process."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return rss / 1024.0, len(os.listdir(f"/proc/{pid}/fd"))


class Soak:
    def __init__(self, base, expected, requests, seconds):
        self.base, self.expected = base, expected
        self.lock = threading.Lock()
        self.sent, self.failures, self.stored = 0, [], 0
        self.limit, self.deadline = requests, time.monotonic() + seconds

    def worker(self, index):
        client = KeepAliveClient(self.base)
        position = index
        try:
            while time.monotonic() < self.deadline:
                with self.lock:
                    if self.sent >= self.limit:
                        return
                    self.sent += 1
                name, query, body, kind = TABLE[position % len(TABLE)]
                position += 1
                try:
                    answer = send(self.base, query, body, client)
                    failure, url = check(name, kind, answer, self.expected, self.base)
                    if url and not failure:
                        want_type, want_body = self.expected.files[name]
                        got = client.fetch(self.base + url[len(self.base):])
                        if got.status != 200 or got.content_type != want_type or got.body != want_body:
                            failure = f"stored file {url}: {got} instead of {len(want_body)} bytes"
                except (OSError, http.client.HTTPException) as error:
                    failure, url = f"no answer: {error}", None
                with self.lock:
                    if failure:
                        self.failures.append(f"{name}: {failure}")
                    if url:
                        self.stored += 1
        finally:
            client.close()


def run(args):
    scratch = tempfile.mkdtemp(prefix="wcsd-soak-")
    failures, samples, busy = [], [], []
    partial, left = [], []
    soak = None
    output = os.path.join(scratch, "output", SERVICE)
    try:
        config = soak_config(args.samples, scratch)
        with Wcsd(args.wcsd, config) as server:
            # The answers before the load are the reference (the cluster test's table and ours).
            cluster_test.REQUESTS = TABLE
            expected = Expected(server.base, server.base)
            soak = Soak(server.base, expected, args.requests, args.seconds)
            threads = [threading.Thread(target=soak.worker, args=(i,)) for i in range(args.clients)]
            started = time.monotonic()
            for thread in threads:
                thread.start()
            # busy: the samples taken while every client was still sending.
            while any(thread.is_alive() for thread in threads):
                samples.append((time.monotonic() - started, *sample(server.proc.pid)))
                if all(thread.is_alive() for thread in threads):
                    busy.append(samples[-1])
                for thread in threads:
                    thread.join(timeout=SAMPLE_EVERY / len(threads))
            elapsed = time.monotonic() - started
            samples.append((elapsed, *sample(server.proc.pid)))
            failures += soak.failures
            partial = [name for name in os.listdir(output) if name.endswith(".part")]
            if partial:
                failures.append(f"partial files left after the run: {partial[:5]}")
            # Every stored result goes once retention has passed (the sweep runs every second).
            time.sleep(RETENTION + 3)
            left = os.listdir(output)
            if left:
                failures.append(f"{len(left)} files left {RETENTION} s after the run: {left[:5]}")
            if server.proc.poll() is not None:
                failures.append(f"wcsd exited with {server.proc.returncode}")
        rss = [s[1] for s in samples]
        fds = [s[2] for s in samples]
        # Flat after warm-up: the last two thirds of the samples against their first.
        warm = samples[len(samples) // 3:] or samples
        print(f"{soak.sent} requests in {elapsed:.0f} s ({soak.sent / elapsed:.0f}/s) from {args.clients} "
              f"clients, {soak.stored} stored results, {len(soak.failures)} wrong or missing answers")
        print(f"resident MiB: min {min(rss):.0f}, max {max(rss):.0f}; after warm-up "
              f"{warm[0][1]:.0f} -> {warm[-1][1]:.0f} (max {max(s[1] for s in warm):.0f})")
        print(f"open descriptors: min {min(fds)}, max {max(fds)}; after warm-up "
              f"{warm[0][2]} -> {warm[-1][2]}")
        print(f"files left: {len(partial)} partial after the run, {len(left)} after retention")
        steady = busy[len(busy) // 3:]
        if len(steady) >= 4:
            rss_drift, fd_drift = drift([s[1] for s in steady]), drift([s[2] for s in steady])
            print(f"after warm-up, {len(steady)} samples with every client busy: resident memory "
                  f"{rss_drift:+.1f} %, descriptors {fd_drift:+.1f} % (median of the later half "
                  f"against the earlier half)")
            if args.flat_within > 0:
                for what, value in (("resident memory", rss_drift), ("open descriptors", fd_drift)):
                    if abs(value) > args.flat_within:
                        failures.append(f"{what} moved {value:+.1f} % after warm-up "
                                        f"(more than {args.flat_within:g} %)")
        elif args.flat_within > 0:
            failures.append(f"only {len(steady)} samples after warm-up: too short to judge flatness")
    except (AssertionError, WcsdError, OSError) as error:
        failures.append(str(error))
    finally:
        if failures and os.path.exists(os.path.join(scratch, "wcsd.log")):
            print("--- wcsd.log (tail)\n" + open(os.path.join(scratch, "wcsd.log"), errors="replace").read()[-1500:])
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures[:40]:
        print(f"FAIL {failure}")
    if len(failures) > 40:
        print(f"... and {len(failures) - 40} more")
    return 1 if failures else 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--wcsd", default="")
    p.add_argument("--samples", required=True)
    p.add_argument("--requests", type=int, default=100000)
    p.add_argument("--seconds", type=float, default=3600)
    p.add_argument("--clients", type=int, default=64)
    p.add_argument("--flat-within", type=float, default=0,
                   help="fail when memory or descriptors move more than this %% after warm-up (0: report only)")
    args = p.parse_args()
    missing = missing_prerequisite(args.wcsd, args.samples)
    if missing:
        print(f"skip: {missing}")
        return SKIP
    drop_proxy_settings()
    return run(args)


if __name__ == "__main__":
    sys.exit(main())
