#!/usr/bin/python3
"""Starts the built wcsd with the sample configuration on a free loopback port, runs the checker
against each of its services, and stops it. Exits 77 (a skip for ctest) when wcsd or the sample
data does not exist yet.

    run_against_wcsd.py --wcsd BIN [--samples DIR | --config FILE] [checker options ...]"""
import argparse
import glob
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from wcsd_process import Wcsd, WcsdError, cube_services_of_config, eo_variant, rasters_of_config  # noqa: E402

SKIP = 77


def find_config(samples):
    for name in ("wcsd.json", "samples.json", "config.json"):
        path = os.path.join(samples, name)
        if os.path.isfile(path):
            return path
    found = sorted(glob.glob(os.path.join(samples, "*.json")))
    return found[0] if found else None


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--wcsd", default="", help="the built wcsd (empty: not built)")
    p.add_argument("--samples", help="the samples folder (configuration and data/)")
    p.add_argument("--config", help="a wcsd configuration file (wins over --samples)")
    p.add_argument("--eo", action="store_true",
                   help="switch the Earth-observation profile on in a copy of the configuration")
    p.add_argument("--schemas", help="the OGC schema folder; the run fails when it is absent")
    args, checker_args = p.parse_known_args()
    if args.schemas is not None:
        if not os.path.isfile(os.path.join(args.schemas, "catalog.xml")):
            print(f"fail: OGC schema folder {args.schemas} is absent")
            return 1
        checker_args += ["--schemas", args.schemas]

    if not args.wcsd or not os.access(args.wcsd, os.X_OK):
        print(f"skip: wcsd is not built yet ({args.wcsd or 'no wcsd target'})")
        return SKIP
    config = args.config or (find_config(args.samples) if args.samples else None)
    if args.samples and not os.path.isdir(os.path.join(args.samples, "data")):
        print(f"skip: no sample data in {args.samples}/data (run scripts/samples.sh)")
        return SKIP
    if args.config and not os.path.isfile(args.config):
        print(f"skip: no configuration {args.config}")
        return SKIP

    import wcs_conformance
    scratch = tempfile.TemporaryDirectory(prefix="wcsd-eo-")
    if args.eo:
        if not config:
            print("skip: the EO run needs a configuration file")
            return SKIP
        config = eo_variant(config, scratch.name)
    sources = []
    for stem, path in rasters_of_config(config) if config else []:
        sources += ["--source", f"{stem}={path}"]
    worst = 0
    try:
        with Wcsd(args.wcsd, config) as server:
            services = server.services()
            if not services:
                print(f"fail: wcsd at {server.base} lists no services")
                return 1
            cubes = cube_services_of_config(config) if config else []
            for name in services:
                if name in cubes:
                    # The checks here read every coverage as a two-dimensional grid; a cube's
                    # extra axes, fields and slices have tests of their own (test_integration).
                    print(f"== service {name}: a multidimensional cube, not checked here", flush=True)
                    continue
                url = f"{server.base}/wcs/{name}"
                print(f"== service {name}", flush=True)
                rc = wcs_conformance.main([url] + sources + checker_args)
                worst = max(worst, rc)
            if server.proc.poll() is not None:
                print(f"fail: wcsd ended during the run: {server.stderr_tail()}")
                worst = 1
    except WcsdError as error:
        print(f"fail: {error}")
        return 1
    finally:
        scratch.cleanup()
    return worst


if __name__ == "__main__":
    sys.exit(main())
