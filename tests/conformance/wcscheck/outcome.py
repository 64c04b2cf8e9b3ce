"""Outcomes of one check: exceptions a check raises and the result records the runner keeps."""
from dataclasses import dataclass, field

PASS, FAIL, SKIP, KNOWN = "pass", "fail", "skip", "known"


class CheckEnded(Exception):
    """Ends a check with an outcome other than pass."""

    status = FAIL

    def __init__(self, reason):
        super().__init__(reason)
        self.reason = reason


class Fail(CheckEnded):
    status = FAIL


class Skip(CheckEnded):
    status = SKIP


class NotImplementedByEndpoint(Skip):
    """The endpoint answered the operation with a placeholder (HTTP 500/501 or an empty body).

    Counted as a skip unless the run is strict; see wcs_conformance.py --strict."""

    def __init__(self, what=""):
        reason = "not implemented by the endpoint" + (f" ({what})" if what else "")
        super().__init__(reason)


class Known(CheckEnded):
    """The check found a difference that the table of known deviations lists."""

    status = KNOWN


@dataclass
class Result:
    check: str
    version: str
    status: str
    detail: str = ""
    not_implemented: bool = False
    notes: list = field(default_factory=list)

    def line(self):
        where = f" [{self.version}]" if self.version else ""
        text = f"{self.status}: {self.check}{where}"
        if self.detail:
            text += f": {self.detail}"
        return text
