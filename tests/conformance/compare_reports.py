#!/usr/bin/python3
"""Sets the Markdown tables of two or more checker runs side by side, one column per endpoint and
version, so that endpoints can be compared check by check.

    compare_reports.py ours.md other.md [...] > comparison.md"""
import os
import sys


def read_table(path):
    """(title, versions, {check: [cells]}) of a table written by wcs_conformance.py --markdown."""
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().splitlines()
    title = next((line[2:] for line in lines if line.startswith("# ")), os.path.basename(path))
    rows, versions = {}, []
    for line in lines:
        if not line.startswith("|") or line.startswith("|---"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
        if cells[0] == "check":
            versions = cells[1:]
            continue
        rows[cells[0]] = cells[1:]
    return title, versions, rows


def main(paths):
    if len(paths) < 2:
        print(__doc__.split("\n\n")[1].strip(), file=sys.stderr)
        return 2
    tables = [read_table(p) for p in paths]
    checks = []
    for _, _, rows in tables:
        checks += [c for c in rows if c not in checks]
    header = ["check"] + [f"{chr(65 + i)} {v}" for i, (_, versions, _) in enumerate(tables)
                          for v in versions]
    print("# Comparison of WCS endpoints\n")
    for i, (title, _, _) in enumerate(tables):
        print(f"- {chr(65 + i)}: {title}")
    print("\n| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for check in checks:
        cells = [check]
        for _, versions, rows in tables:
            found = rows.get(check, [""] * len(versions))
            cells += (found + [""] * len(versions))[:len(versions)]
        print("| " + " | ".join(cells) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
