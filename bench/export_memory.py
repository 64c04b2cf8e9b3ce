#!/usr/bin/python3
"""Peak resident memory of one large GetCoverage export against its answer size, in 1.0.0, 1.1.2
and 2.0.1: for each request a fresh wcsd over the samples answers one small cut (the baseline),
then the large one; the growth of its peak resident set (VmHWM) over the baseline is set against
the answer's length.

    bench/export_memory.py --wcsd build/wcsd [--megabytes 400]

The cut is the whole 5-minute relief grid (Int16) resampled to about MEGABYTES of pixels."""
import argparse
import json
import math
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "cluster"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "conformance"))

from loopback_http import drop_proxy_settings, fetch  # noqa: E402
from wcsd_process import Wcsd  # noqa: E402
from soak_test import soak_config  # noqa: E402


def requests(megabytes):
    # Twice as wide as high, two bytes a pixel.
    h = int(math.sqrt(megabytes * 2**20 / 4))
    w = 2 * h
    dx, dy = 360 / w, 180 / h
    return [
        ("1.0.0 GeoTIFF", f"VERSION=1.0.0&REQUEST=GetCoverage&COVERAGE=etopo5&CRS=EPSG:4326"
                          f"&BBOX=-180,-90,180,90&WIDTH={w}&HEIGHT={h}&FORMAT=GeoTIFF"),
        ("1.1.2 multipart", f"VERSION=1.1.2&REQUEST=GetCoverage&IDENTIFIER=etopo5&FORMAT=image/tiff"
                            f"&BOUNDINGBOX=-90,-180,90,180,urn:ogc:def:crs:EPSG::4326"
                            f"&GridBaseCRS=urn:ogc:def:crs:EPSG::4326&GridOffsets={dy},{dx}"),
        ("2.0.1 multipart", f"VERSION=2.0.1&REQUEST=GetCoverage&COVERAGEID=etopo5&FORMAT=image/tiff"
                            f"&SCALESIZE=x({w}),y({h})"),
        ("2.0.1 GML", f"VERSION=2.0.1&REQUEST=GetCoverage&COVERAGEID=etopo5&FORMAT=application/gml%2Bxml"
                      f"&SCALESIZE=x({w // 4}),y({h // 4})"),
    ]


def peak_mib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:")) / 1024


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--wcsd", required=True)
    p.add_argument("--samples", default=os.path.join(HERE, "..", "samples"))
    p.add_argument("--megabytes", type=float, default=400)
    args = p.parse_args()
    drop_proxy_settings()
    scratch = tempfile.mkdtemp(prefix="wcsd-export-memory-")
    config = soak_config(args.samples, scratch)
    print("| request | answer MiB | peak growth MiB | growth / answer |")
    print("|---|---|---|---|")
    for name, query in requests(args.megabytes):
        with Wcsd(args.wcsd, config) as server:
            base = server.base + "/wcs/samples?SERVICE=WCS&"
            small = fetch(base + "VERSION=2.0.1&REQUEST=GetCoverage&COVERAGEID=etopo5&FORMAT=image/tiff"
                          "&SUBSET=x(-10,30)&SUBSET=y(35,60)")
            assert small.status == 200, small
            before = peak_mib(server.proc.pid)
            answer = fetch(base + query, timeout=600)
            after = peak_mib(server.proc.pid)
            size = len(answer.body) / 2**20
            if answer.status != 200 or size < 1:
                print(f"| {name} | failed: {answer.status} {answer.body[:300]!r} | | |")
                continue
            print(f"| {name} | {size:.0f} | {after - before:.0f} | {(after - before) / size:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
