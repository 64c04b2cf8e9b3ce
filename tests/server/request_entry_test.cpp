// The two request handlers: request texts, the request-reference fragments and the errors.
#include <gtest/gtest.h>

#include <optional>

#include "host/com/com.h"
#include "host/core/zo_string.h"
#include "sources/wcs_server.h"

namespace {

struct Answer {
    HRESULT result = E_FAIL;
    BSTR contentType = reinterpret_cast<BSTR>(1);
    BSTR properties = reinterpret_cast<BSTR>(1);
    SAFEARRAY* response = reinterpret_cast<SAFEARRAY*>(1);
    ULONG reserved = 7;
    ~Answer() {
        if (contentType != reinterpret_cast<BSTR>(1)) SysFreeString(contentType);
        if (properties != reinterpret_cast<BSTR>(1)) SysFreeString(properties);
        if (response != reinterpret_cast<SAFEARRAY*>(1)) SafeArrayDestroy(response);
    }
};

class RequestEntry : public testing::Test {
  protected:
    void SetUp() override { SetErrorInfo(0, nullptr); }

    void Send(Answer& answer, ULONG method, const char16_t* query, const char16_t* body) {
        answer.result =
            server->HandleRequestEx(method, kUrl, query, nullptr, body, &answer.contentType,
                                    &answer.reserved, &answer.properties, &answer.response);
    }
    std::u16string Reference() const { return server->m_requestReference; }

    // The description, source, help file and interface of the thread's error information.
    struct Error {
        std::u16string description, source, helpFile;
        GUID guid = GUID_NULL;
    };
    static std::optional<Error> TakeError() {
        ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.Out()) != S_OK) return std::nullopt;
        Error error;
        zo::BString text;
        info->GetDescription(text.Out());
        error.description = text.View();
        info->GetSource(text.Out());
        error.source = text.View();
        info->GetHelpFile(text.Out());
        error.helpFile = text.View();
        info->GetGUID(&error.guid);
        return error;
    }

    static constexpr const char16_t* kUrl = u"http://host/wcs/dem";
    ComPtr<WCSServer> server = ComPtr<WCSServer>::Attach(new WCSServer());
};

TEST_F(RequestEntry, QueryFragmentEscapesTheQueryForXml) {
    Answer answer;
    Send(answer, 1, u"service=WCS&request=GetCapabilities", nullptr);
    EXPECT_EQ(Reference(),
              u"          <ows:Reference "
              u"xlink:href=\"http://host/wcs/dem?service=WCS&amp;request=GetCapabilities\"/>\n");
    Answer quoted;
    Send(quoted, 1, u"a=\"<x>\"", nullptr);
    EXPECT_EQ(
        Reference(),
        u"          <ows:Reference xlink:href=\"http://host/wcs/dem?a=&quot;&lt;x&gt;&quot;\"/>\n");
}

TEST_F(RequestEntry, BodyFragmentEmbedsAnXmlBodyAsItsRootElement) {
    Answer answer;
    Send(answer, 0, u"",
         u"  \n <?xml version=\"1.0\"?><GetCapabilities service=\"WCS\" "
         u"xmlns=\"http://www.opengis.net/wcs/2.0\"/>");
    std::u16string reference = Reference();
    EXPECT_EQ(reference.rfind(u"         <ServicerReference xlink:href=\"http://host/wcs/dem\">\n"
                              u"           <ows:RequestMessage>\n",
                              0),
              0u);
    EXPECT_NE(reference.find(u"<GetCapabilities"), std::u16string::npos);
    EXPECT_EQ(reference.find(u"<?xml"), std::u16string::npos)
        << "no declaration inside the fragment";
    EXPECT_NE(
        reference.find(u"\n           </ows:RequestMessage>\n         </ServicerReference>\n"),
        std::u16string::npos);
}

TEST_F(RequestEntry, BodyFragmentEscapesABodyThatIsNoXml) {
    Answer answer;
    Send(answer, 0, u"a=1", u"b=2");
    EXPECT_EQ(Reference(),
              u"         <ServicerReference xlink:href=\"http://host/wcs/dem\">\n"
              u"           <ows:RequestMessage>\n"
              u"a=1&amp;b=2\n"
              u"           </ows:RequestMessage>\n"
              u"         </ServicerReference>\n");
    // Markup that does not parse stays text.
    Answer broken;
    Send(broken, 0, u"", u"<broken");
    EXPECT_NE(Reference().find(u"\n&lt;broken\n"), std::u16string::npos);
    // So does a document the safe reader refuses (a document type may declare entities).
    Answer doctype;
    Send(doctype, 0, u"", u"<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>");
    EXPECT_NE(Reference().find(u"\n&lt;!DOCTYPE x [&lt;!ENTITY e "
                               u"&quot;boom&quot;&gt;]&gt;&lt;x&gt;&amp;e;&lt;/x&gt;\n"),
              std::u16string::npos);
}

TEST_F(RequestEntry, APostAfterAGetLeavesOnlyTheBodyFragment) {
    Answer get;
    Send(get, 1, u"a=1", nullptr);
    Answer post;
    Send(post, 0, u"", u"b=2");
    EXPECT_EQ(Reference().find(u"ows:Reference"), std::u16string::npos);
    EXPECT_NE(Reference().find(u"ServicerReference"), std::u16string::npos);
}

TEST_F(RequestEntry, RefusesAnXmlBodyWithAQueryString) {
    Answer answer;
    Send(answer, 0, u"a=1", u"  <x/>");
    EXPECT_EQ(answer.result, E_INVALIDARG);
    auto error = TakeError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, u"Invalid request string/data.");
    EXPECT_EQ(error->source, u"\"tolvCarto.WCSServer\"");
    EXPECT_EQ(error->helpFile, u"\"Carto.hlp\"");
    EXPECT_EQ(error->guid, IWebRequestHandler::Iid);
}

TEST_F(RequestEntry, RefusesUnknownMethodsWithTheOutArgumentsCleared) {
    Answer answer;
    Send(answer, 2, u"a=1", nullptr);
    EXPECT_EQ(answer.result, E_INVALIDARG);
    EXPECT_EQ(answer.contentType, nullptr);
    EXPECT_EQ(answer.properties, nullptr);
    EXPECT_EQ(answer.response, nullptr);
    EXPECT_EQ(answer.reserved, 0u);
    auto error = TakeError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, u"Invalid http method.");
    // The URL is recorded before the method is checked.
    EXPECT_EQ(server->GetConfigText(u"OnlineResource"), kUrl);

    Answer first;
    first.result = server->HandleRequest(7, kUrl, u"", nullptr, nullptr, &first.contentType,
                                         &first.reserved, &first.response);
    EXPECT_EQ(first.result, E_INVALIDARG);
    EXPECT_EQ(first.response, nullptr);
}

TEST_F(RequestEntry, EveryRequestRecordsItsUrl) {
    zo::BString key(u"OnlineResource");
    server->SetProperty(key.Get(), u"http://configured/");
    Answer answer;
    Send(answer, 1, u"request=GetCapabilities", nullptr);
    EXPECT_EQ(server->GetConfigText(u"OnlineResource"), kUrl);
}

TEST_F(RequestEntry, GetDataChecksItsArguments) {
    BSTR contentType = nullptr;
    SAFEARRAY* response = nullptr;
    EXPECT_EQ(server->GetData(u"request=GetCapabilities", nullptr, &response), E_POINTER);
    EXPECT_EQ(server->GetData(u"request=GetCapabilities", &contentType, nullptr), E_POINTER);
    EXPECT_EQ(server->GetData(nullptr, &contentType, &response), E_INVALIDARG);
    EXPECT_EQ(server->GetData(u"", &contentType, &response), E_INVALIDARG);
    // An empty query or a body of blanks is an empty request, answered by GetData's check.
    Answer query;
    Send(query, 1, u"", nullptr);
    EXPECT_EQ(query.result, E_INVALIDARG);
    Answer blanks;
    Send(blanks, 0, nullptr, u" \t\r\n");
    EXPECT_EQ(blanks.result, E_INVALIDARG);
    EXPECT_FALSE(TakeError()) << "GetData's own failures carry no error information";
    Answer nulls;
    nulls.result = server->HandleRequestEx(1, kUrl, u"a=1", nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr);
    EXPECT_EQ(nulls.result, E_POINTER);
}

}  // namespace
