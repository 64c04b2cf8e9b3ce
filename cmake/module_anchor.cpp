// The module's objects come from the wcsext archive; this file only gives the target a source.
