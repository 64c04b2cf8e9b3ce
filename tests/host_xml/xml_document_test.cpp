/*
 * Exercises the XML document object on files and on text in memory: which sources load, what text
 * comes back, and that a refused load leaves the object empty. WriteFile stores exact bytes in one
 * temporary folder that the tests share, and Location turns a path into the string type that Load
 * takes. DocumentRootXml and IsLoaded then read the state back, with a failed read shown as a
 * marker text that compares like any other value.
 */
#include <filesystem>
#include <fstream>

#include "host/xml/zo_xml.h"
#include "support/test_env.h"
#include "xml_fixture.h"

namespace {

using namespace xmltest;

// The folder is made on the first call and kept for the whole run, so writing the same name again
// replaces the earlier file. Binary mode keeps the bytes as given, and the unnamed stream closes
// at the end of its statement, so the file is complete before the path is returned.
std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) {
    static const std::filesystem::path folder = wcstest::MakeTempDir("xml_document");
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

zo::BString Location(const std::string& text) {
    return zo::BString(zo::String::FromUtf8(text));
}

std::string DocumentRootXml(IXmlDocument* document) {
    return Read([&](BSTR* out) { return document->get_RootXml(out); });
}

bool IsLoaded(IXmlDocument* document) {
    // 5 is not VARIANT_TRUE, so a getter that writes nothing reads as not loaded.
    VARIANT_BOOL loaded = 5;
    EXPECT_EQ(document->get_Loaded(&loaded), S_OK);
    return loaded == VARIANT_TRUE;
}

TEST(XmlDocument, LoadsAStoredFileAndGivesItsRootInUtf8) {
    // ISO-8859-1 bytes: 0xE9 is e with acute accent.
    const auto path =
        WriteFile("latin1.xml",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<?note x?>\n"
                  "<Capabilities version=\"1.0.0\" title=\"Caf\xE9\">\n  <Name>Caf\xE9</Name>\n"
                  "</Capabilities>\n");
    // The declaration and the instruction before the root are gone, while the blanks inside it
    // stay. The single byte 0xE9 of the file comes back as the two UTF-8 bytes 0xC3 0xA9.
    const std::string root =
        "<Capabilities version=\"1.0.0\" title=\"Caf\u00E9\">\n  <Name>Caf\u00E9</Name>\n"
        "</Capabilities>";
    // The scheme is matched in either letter case, and the host may be left out or be localhost.
    for (const std::string& location :
         {path.string(), "file://" + path.string(), "FILE://" + path.string(),
          "file://localhost" + path.string()}) {
        SCOPED_TRACE(location);
        ComPtr<IXmlDocument> document;
        ASSERT_EQ(ZoCreateXML(document.Out()), S_OK);
        ASSERT_EQ(document->Load(Location(location).Get()), S_OK);
        EXPECT_TRUE(IsLoaded(document.Get()));
        EXPECT_EQ(DocumentRootXml(document.Get()), root);
    }
}

// The text arrives as UTF-16, so the encoding it declares must not be used to decode it; the
// output carries a declaration of its own.
TEST(XmlDocument, SerialisesTheWholeDocumentWithAUtf8Declaration) {
    auto document = Create<IXmlDocument>(CLSID_XmlDocument);
    ASSERT_EQ(
        document->LoadXml(
            zo::BString(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00E9</a>").Get()),
        S_OK);
    EXPECT_EQ(Read([&](BSTR* out) { return document->get_Xml(out); }),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\u00E9</a>\n");
}

TEST(XmlDocument, HonoursAByteOrderMarkedUtf16File) {
    std::string bytes = "\xFF\xFE";
    // The mark FF FE means little-endian, so each ASCII character is followed by a zero byte: 'a'
    // becomes 61 00. The braces make a string of these two characters, where parentheses would
    // mean a repeat count.
    for (char c : std::string("<a>x</a>")) bytes += std::string{c, '\0'};
    auto document = Create<IXmlDocument>(CLSID_XmlDocument);
    ASSERT_EQ(document->Load(Location(WriteFile("utf16.xml", bytes).string()).Get()), S_OK);
    EXPECT_EQ(DocumentRootXml(document.Get()), "<a>x</a>");
}

TEST(XmlDocument, RefusesFilesItCannotUse) {
    struct Case {
        const char* name;
        std::string location;
        HRESULT result;
    };
    const std::string folder = WriteFile("probe.xml", "<a/>").parent_path().string();
    const Case cases[] = {
        {"missing", folder + "/wcs201.xml", E_FAIL},
        {"a folder", folder, E_FAIL},
        {"empty", WriteFile("empty.xml", "").string(), E_FAIL},
        {"declaration only", WriteFile("decl.xml", "<?xml version=\"1.0\"?>\n").string(), E_FAIL},
        {"not well-formed", WriteFile("bad.xml", "<a><b></a>").string(), E_FAIL},
        {"DOCTYPE",
         WriteFile("dtd.xml", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>")
             .string(),
         E_FAIL},
        {"http", "http://127.0.0.1:9/wcs100.xml", E_INVALIDARG},
        {"https", "HTTPS://127.0.0.1:9/wcs100.xml", E_INVALIDARG},
        {"ftp", "ftp://127.0.0.1:9/wcs100.xml", E_INVALIDARG},
        {"no name", "", E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = Create<IXmlDocument>(CLSID_XmlDocument);
        // Loading a good document first shows that the refused load drops existing content; on a
        // new object the checks below would hold anyway.
        ASSERT_EQ(document->Load(Location(WriteFile("good.xml", "<good/>").string()).Get()), S_OK);
        EXPECT_EQ(document->Load(Location(c.location).Get()), c.result);
        EXPECT_FALSE(IsLoaded(document.Get()));  // a failed load leaves nothing behind
        EXPECT_EQ(DocumentRootXml(document.Get()), "<failed>");
    }
}

TEST(XmlDocument, RefusesFilesBeyondTheSizeBound) {
    const auto path = WriteFile("huge.xml", "");
    {
        // The inner scope closes the stream, so the file is completely written before Load opens
        // it. It holds 65 blocks of 1 MiB plus 7 bytes of tags, 68157447 bytes of well-formed XML,
        // which leaves its size as the reason to refuse it.
        std::ofstream out(path, std::ios::binary);
        out << "<a>";
        const std::string blanks(1024 * 1024, ' ');
        for (int i = 0; i < 65; ++i) out << blanks;
        out << "</a>";
    }
    auto document = Create<IXmlDocument>(CLSID_XmlDocument);
    EXPECT_EQ(document->Load(Location(path.string()).Get()), E_FAIL);
    std::filesystem::remove(path);
}

// Without a document both getters fail instead of giving an empty text, so a caller can tell the
// two apart.
TEST(XmlDocument, AnEmptyDocumentHasNothingToSerialise) {
    ComPtr<IXmlDocument> document;
    ASSERT_EQ(ZoCreateXML(document.Out()), S_OK);
    EXPECT_FALSE(IsLoaded(document.Get()));
    EXPECT_EQ(DocumentRootXml(document.Get()), "<failed>");
    EXPECT_EQ(Read([&](BSTR* out) { return document->get_Xml(out); }), "<failed>");
    EXPECT_EQ(ZoCreateXML(nullptr), E_POINTER);
}

}  // namespace
