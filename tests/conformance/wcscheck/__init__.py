"""Protocol, document and consistency checks for any WCS endpoint."""
