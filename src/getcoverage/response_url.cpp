#include "getcoverage/response_url.h"

#include <algorithm>

std::u16string AbsoluteOutputDirUrl(std::u16string_view virtualOutputDir,
                                    const std::u16string* requestContextUrl) {
    if (virtualOutputDir.empty() || virtualOutputDir.starts_with(u"http") ||
        requestContextUrl == nullptr)
        return std::u16string(virtualOutputDir);
    return *requestContextUrl + std::u16string(virtualOutputDir);
}

std::u16string ExportFileUrl(std::u16string_view outputDirUrl, std::u16string_view exportFilePath) {
    std::u16string_view directory = outputDirUrl;
    while (directory.ends_with(u'/')) directory.remove_suffix(1);

    std::size_t cut = exportFilePath.rfind(u'\\');
    if (cut == std::u16string_view::npos) cut = exportFilePath.rfind(u'/');
    const std::u16string_view fileName =
        cut == std::u16string_view::npos ? exportFilePath : exportFilePath.substr(cut + 1);

    std::u16string url(directory);
    url += u'/';
    url += fileName;
    std::replace(url.begin(), url.end(), u'\\', u'/');
    return url;
}
