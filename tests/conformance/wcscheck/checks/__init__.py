"""Every check module registers its checks on import; the order here is the report's order."""
from . import negotiation, documents, exceptions, getcoverage, post, consistency, eo  # noqa: F401
