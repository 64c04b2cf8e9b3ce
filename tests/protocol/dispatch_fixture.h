#pragma once
// A service object for the dispatch tests: its catalog is a list of names, its per-coverage
// descriptions are markers, and its catalog build result is chosen by the test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/com/utf.h"
#include "host/core/zo_string.h"
#include "server/response_writer.h"
#include "server/wcs_base_server.h"

class DispatchServer : public WCSBaseServer {
public:
    HRESULT BuildCatalog() override {
        ++builds;
        return buildResult;
    }
    HRESULT DescribeCoverage11(LONG coverage, ResponseWriter& out) override {
        out.Write("[11:" + std::to_string(coverage) + "]");
        return S_OK;
    }
    HRESULT DescribeCoverage201(LONG coverage, ResponseWriter& out) override {
        out.Write("[201:" + std::to_string(coverage) + "]");
        return S_OK;
    }

    void AddName(std::u16string_view name) {
        m_coverageNames.Insert(SysAllocStringView(name));
        m_coverageCount = m_coverageNames.Count();
    }
    void Configure(std::u16string_view name, std::u16string_view value) {
        zo::BString key(name);
        std::u16string text(value);
        SetProperty(key.Get(), text.c_str());
    }

    HRESULT buildResult = S_OK;
    int builds = 0;
};

struct Answer {
    HRESULT result = E_FAIL;
    bool hasContentType = false;
    std::string contentType;
    bool hasResponse = false;
    std::string body;
    std::u16string properties;
};

inline Answer Ask(DispatchServer& server, std::u16string_view request) {
    Answer answer;
    BSTR contentType = nullptr;
    SAFEARRAY* response = nullptr;
    BSTR properties = nullptr;
    std::u16string text(request);
    answer.result = server.GetDataWithProperties(text.c_str(), &contentType, &response, &properties);
    answer.hasContentType = contentType != nullptr;
    answer.contentType = Utf16ToUtf8(BstrView(contentType));
    answer.properties = BstrView(properties);
    if (response != nullptr) {
        answer.hasResponse = true;
        void* data = nullptr;
        SafeArrayAccessData(response, &data);
        answer.body.assign(static_cast<const char*>(data), SafeArrayCount(response));
        SafeArrayUnaccessData(response);
        SafeArrayDestroy(response);
    }
    SysFreeString(contentType);
    SysFreeString(properties);
    return answer;
}

inline constexpr const char16_t* kNotFound = u"{\"httpResponseCode\":404}";
inline constexpr const char* kReportType = "application/vnd.ogc.se_xml";

// The start of the three report documents.
inline constexpr const char* kReport10Root = "<ServiceExceptionReport";
inline constexpr const char* kReport11Root = "<ExceptionReport";
inline constexpr const char* kReport201Root = "<ows:ExceptionReport";
