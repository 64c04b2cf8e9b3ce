#pragma once
// URLs of stored GetCoverage results. They are built raw here and escaped once, by the document
// writer that puts them into the answer.

#include <string>
#include <string_view>

// The output directory's absolute URL: the virtual directory itself when it is empty or starts
// with "http", otherwise the request context URL (when the host gave one) followed directly by
// the virtual directory.
std::u16string AbsoluteOutputDirUrl(std::u16string_view virtualOutputDir,
                                    const std::u16string* requestContextUrl);

// The directory URL without its trailing slashes, "/", and the file name of exportFilePath (the
// part after its last backslash, else after its last slash); backslashes become slashes.
std::u16string ExportFileUrl(std::u16string_view outputDirUrl, std::u16string_view exportFilePath);
