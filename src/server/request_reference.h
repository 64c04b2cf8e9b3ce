#pragma once
// The XML fragments that record how a request was sent, kept in m_requestReference for the
// EO lineage of the documents.

#include <string_view>

#include "host/core/zo_string.h"

// A query-string request: a reference to the URL with the query (escaped for an attribute).
zo::String BuildQueryReference(std::u16string_view requestUrl, std::u16string_view queryString);
// A request with a body: the URL and the request message. A body that is an XML document is
// embedded as its root element (no declaration, no document type); any other body as text.
zo::String BuildBodyReference(std::u16string_view requestUrl, std::u16string_view requestText);
