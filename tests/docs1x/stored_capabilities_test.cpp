// Stored capabilities documents: chosen per version, read from files or fetched from a remote
// location, sent with the UTF-8 declaration, or refused with the InvalidData report.
#include "capabilities/stored_capabilities.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "capabilities/capabilities.h"
#include "capabilities/xml_document_text.h"
#include "docs_fixture.h"
#include "host/com/utf.h"
#include "host/core/zo_locale.h"
#include "server/response_writer.h"
#include "support/test_env.h"

namespace docs1x {
namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

bool Has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

class StoredCapabilities : public testing::Test {
  protected:
    void SetUp() override {
        WriteFile(m_dir / "wcs100.xml", "<Stored version=\"1.0.0\"/>");
        WriteFile(m_dir / "wcs111.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?style sheet?>\n<!-- note -->\n"
                  "<Capabilities xmlns=\"http://www.opengis.net/wcs/1.1\" "
                  "version=\"1.1.1\"><a>&amp;</a></Capabilities>\n");
        WriteFile(m_dir / "wcs110.xml",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Stored>Caf\xE9</Stored>\n");
        WriteFile(m_dir / "wcs112.xml", "<Stored><unclosed></Stored>");
        WriteFile(m_dir / "wcs201.xml", "");
    }

    Config Switched(const std::u16string& on, const std::u16string& path) {
        return {{u"CustomGetCapabilities", on}, {u"PathToCustomGetCapabilitiesFiles", path}};
    }
    std::u16string Prefix() const { return Utf8ToUtf16((m_dir / "wcs").string()); }

    std::filesystem::path m_dir = wcstest::MakeTempDir("stored_caps");
};

TEST_F(StoredCapabilities, OnePerVersion) {
    DocsService service({FiveCoverages()[0]}, Switched(u"TRUE", Prefix()));
    struct Row {
        std::u16string version;
        HRESULT hr;
        std::string bytes;
    };
    const std::string refused = "Custom GetCapabilities file doesn't exist or has no valid value.";
    const Row rows[] = {
        {u"1.0.0", S_OK, std::string(kDeclaration) + "<Stored version=\"1.0.0\"/>"},
        {u"1.1.1", S_OK,
         std::string(kDeclaration) + "<Capabilities xmlns=\"http://www.opengis.net/wcs/1.1\" "
                                     "version=\"1.1.1\"><a>&amp;</a></Capabilities>"},
        {u"1.1.0", S_OK, std::string(kDeclaration) + "<Stored>Caf\xC3\xA9</Stored>"},
        {u"1.1.2", E_INVALIDARG, refused},
    };
    for (const Row& row : rows) {
        const Answer answer = row.version == u"1.0.0" ? service.Capabilities10(u"/")
                                                      : service.Capabilities11(row.version, u"");
        EXPECT_EQ(answer.hr, row.hr) << Utf16ToUtf8(row.version);
        if (row.hr == S_OK) {
            EXPECT_EQ(answer.bytes, row.bytes);
        } else {
            // Always the 1.0.0 report.
            EXPECT_TRUE(Has(answer.bytes, "<ServiceExceptionReport")) << answer.bytes;
            EXPECT_TRUE(Has(answer.bytes, "<ServiceException code=\"InvalidData\">"))
                << answer.bytes;
            EXPECT_TRUE(Has(answer.bytes, row.bytes)) << answer.bytes;
        }
    }
}

TEST_F(StoredCapabilities, EmptyOrMissingFilesAreRefused) {
    LocaleC locale;
    for (const std::u16string& path : {Prefix(), Prefix() + u"nothing"}) {
        DocsService service({}, Switched(u"true", path));
        ResponseWriter out = ResponseWriter::Create();
        EXPECT_EQ(ServeCustomCapabilities(service.Server(), out, 201), 0);
        EXPECT_TRUE(Has(std::string(out.Contents()), "InvalidData"));
    }
}

TEST_F(StoredCapabilities, SwitchedOffTheFilesAreNotUsed) {
    for (const std::u16string switchValue : {u"false", u"yes", u""}) {
        DocsService service({}, Switched(switchValue, Prefix()));
        const Answer answer = service.Capabilities10(u"/");
        EXPECT_EQ(answer.hr, S_OK);
        EXPECT_TRUE(Has(answer.bytes, "<WCS_Capabilities")) << answer.bytes;
    }
}

TEST_F(StoredCapabilities, LocationsWithAndWithoutScheme) {
    const std::string expected = std::string(kDeclaration) + "<Stored version=\"1.0.0\"/>";
    EXPECT_EQ(Utf16ToUtf8(LoadXmlDocumentText(Utf8ToUtf16((m_dir / "wcs100.xml").string()))),
              expected);
    EXPECT_EQ(
        Utf16ToUtf8(LoadXmlDocumentText(u"file://" + Utf8ToUtf16((m_dir / "wcs100.xml").string()))),
        expected);
    EXPECT_EQ(
        Utf16ToUtf8(LoadXmlDocumentText(u"FILE://" + Utf8ToUtf16((m_dir / "wcs100.xml").string()))),
        expected);
    EXPECT_EQ(Utf16ToUtf8(LoadXmlDocumentText(Utf8ToUtf16((m_dir / "wcs112.xml").string()))),
              kDeclaration);
}

TEST_F(StoredCapabilities, RefusalEndsTheRequestWithNotFound) {
    DocsService service({FiveCoverages()[0]}, Switched(u"true", Prefix()));
    const wcstest::Response refused =
        service.Ask(u"service=WCS&request=GetCapabilities&AcceptVersions=1.1.2");
    EXPECT_EQ(refused.hr, S_OK);
    EXPECT_TRUE(Has(refused.body, "InvalidData"));
    EXPECT_NE(refused.contentType, "text/xml");
    EXPECT_TRUE(Has(refused.properties, "404")) << refused.properties;
    const wcstest::Response served =
        service.Ask(u"service=WCS&request=GetCapabilities&AcceptVersions=1.1.1");
    EXPECT_EQ(served.contentType, "text/xml");
    EXPECT_FALSE(Has(served.properties, "404")) << served.body;
}

TEST_F(StoredCapabilities, RefusalByXmlRequestEndsWithNotFoundToo) {
    WriteFile(m_dir / "wcs100.xml", "");
    DocsService service({FiveCoverages()[0]}, Switched(u"true", Prefix()));
    const wcstest::Response refused = service.Ask(
        u"<GetCapabilities xmlns=\"http://www.opengis.net/wcs\" service=\"WCS\" "
        u"version=\"1.0.0\"/>");
    EXPECT_EQ(refused.hr, S_OK);
    EXPECT_TRUE(Has(refused.body, "InvalidData")) << refused.body;
    EXPECT_NE(refused.contentType, "text/xml");
    EXPECT_TRUE(Has(refused.properties, "404")) << refused.properties;
}

// A document server on 127.0.0.1 whose answer can change between requests.
class DocumentServer {
  public:
    DocumentServer() {
        m_server.Get("/wcs111.xml", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_body, "text/xml");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~DocumentServer() {
        m_server.stop();
        m_thread.join();
    }
    void SetBody(std::string body) { m_body = std::move(body); }
    std::u16string Prefix() const {
        return Utf8ToUtf16("http://127.0.0.1:" + std::to_string(m_port) + "/wcs");
    }

  private:
    httplib::Server m_server;
    std::string m_body;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(StoredCapabilities, RemoteDocumentsAreFetchedForEveryRequest) {
    DocumentServer remote;
    DocsService service({}, Switched(u"true", remote.Prefix()));
    remote.SetBody("<?xml version=\"1.0\"?><First/>");
    EXPECT_EQ(service.Capabilities11(u"1.1.1", u"").bytes, std::string(kDeclaration) + "<First/>");
    remote.SetBody("<Second a=\"1\"/>");
    EXPECT_EQ(service.Capabilities11(u"1.1.1", u"").bytes,
              std::string(kDeclaration) + "<Second a=\"1\"/>");
    remote.SetBody("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>");
    EXPECT_EQ(service.Capabilities11(u"1.1.1", u"").hr, E_INVALIDARG);
    // Nothing is served for 1.1.2: HTTP 404.
    const Answer missing = service.Capabilities11(u"1.1.2", u"");
    EXPECT_EQ(missing.hr, E_INVALIDARG);
    EXPECT_TRUE(Has(missing.bytes, "InvalidData"));
}

}  // namespace
}  // namespace docs1x
