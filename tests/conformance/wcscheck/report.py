"""Result lines, the summary, the exit code and the Markdown table."""
from collections import Counter, OrderedDict

from .outcome import FAIL, KNOWN, PASS, SKIP

SYMBOL = {PASS: "pass", FAIL: "**fail**", SKIP: "skip", KNOWN: "known"}


def apply_policy(results, strict):
    """In a strict run an operation the endpoint does not implement is a failure."""
    if strict:
        for r in results:
            if r.status == SKIP and r.not_implemented:
                r.status = FAIL
                r.detail = f"{r.detail} (strict)"
    return results


def summary(results):
    counts = Counter(r.status for r in results)
    not_impl = sum(1 for r in results if r.status == SKIP and r.not_implemented)
    text = (f"summary: {len(results)} checks: {counts[PASS]} pass, {counts[FAIL]} fail, "
            f"{counts[KNOWN]} known deviation, {counts[SKIP]} skip")
    if not_impl:
        text += f" ({not_impl} of them not implemented by the endpoint)"
    return text


def exit_code(results):
    return 1 if any(r.status == FAIL for r in results) else 0


def markdown(results, versions, title):
    rows = OrderedDict()
    for r in results:
        rows.setdefault(r.check, {})[r.version] = r
    out = [f"# {title}", "", "| check | " + " | ".join(versions) + " |",
           "|---|" + "---|" * len(versions)]
    for name, by_version in rows.items():
        cells = []
        for v in versions:
            r = by_version.get(v)
            if r is None:
                cells.append("")
                continue
            cell = SYMBOL[r.status]
            if r.status != PASS and r.detail:
                cell += ": " + _cell(r.detail)
            cells.append(cell)
        out.append(f"| {_cell(name)} | " + " | ".join(cells) + " |")
    out += ["", summary(results), ""]
    return "\n".join(out)


def _cell(text, limit=160):
    text = text.replace("|", "\\|").replace("\n", " ")
    return text if len(text) <= limit else text[:limit - 1] + "…"
