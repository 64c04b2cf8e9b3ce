#include <gtest/gtest.h>

#include "host/com/com.h"

TEST(Utf, LoneSurrogatesBecomeReplacementCharacters) {
    std::u16string text = u"a";
    text.push_back(char16_t(0xD800));
    text += u"b";
    EXPECT_EQ(Utf16ToUtf8(text), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(Utf8ToUtf16("H\xC3\xB6he"), u"H\u00F6he");
    EXPECT_EQ(Utf8ToUtf16("x\xFFy"), u"x\uFFFDy");
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Bstr, CarriesItsLengthAndEmbeddedZeros) {
    const char16_t text[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(text, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(b[3], 0);
    SysFreeString(b);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(SafeArray, TextElementsAreCopiedAndFreed) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(array, nullptr);
    LONG index = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &index, u"two"), S_OK);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &out), S_OK);
    EXPECT_EQ(BstrView(out), u"two");
    SysFreeString(out);
    index = 2;
    EXPECT_EQ(SafeArrayGetElement(array, &index, &out), DISP_E_BADINDEX);
    SafeArrayDestroy(array);
}

// The owner frees what it holds once: after a move, a hand-over by Detach, or a callee that took
// the array through InOut and left null behind, nothing is freed twice.
TEST(SafeArray, OwnerFreesWhatItStillHolds) {
    SafeArrayPtr first(SafeArrayCreateVector(VT_UI1, 0, 4));
    ASSERT_TRUE(first);
    SafeArrayPtr second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(SafeArrayCount(second.Get()), 4u);

    const auto takeOver = [](SAFEARRAY** slot) {
        SafeArrayDestroy(*slot);
        *slot = nullptr;
    };
    takeOver(second.InOut());
    EXPECT_FALSE(second);

    SafeArrayPtr handed;
    *handed.Out() = SafeArrayCreateVector(VT_BSTR, 0, 1);
    SAFEARRAY* raw = handed.Detach();
    EXPECT_FALSE(handed);
    handed.Reset(raw);
    EXPECT_EQ(handed.Get(), raw);
}

TEST(Variant, ChangesBetweenTextAndNumbers) {
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R8;
    number.dblVal = 0.1;
    VARIANT text;
    VariantInit(&text);
    ASSERT_EQ(VariantChangeType(&text, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(text.bstrVal), u"0.1");
    VARIANT back;
    VariantInit(&back);
    ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_I4), S_OK);
    EXPECT_EQ(back.lVal, 0);
    VariantClear(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"abc");
    EXPECT_EQ(VariantChangeType(&back, &text, 0, VT_R8), DISP_E_TYPEMISMATCH);
    VariantClear(&text);
}

TEST(ErrorInfo, IsPerThreadAndTakenOnce) {
    ComPtr<ICreateErrorInfo> create;
    ASSERT_EQ(CreateErrorInfo(create.Out()), S_OK);
    create->SetDescription(u"Invalid http method.");
    auto info = create.As<IErrorInfo>();
    ASSERT_TRUE(info);
    SetErrorInfo(0, info.Get());
    IErrorInfo* taken = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &taken), S_OK);
    BSTR description = nullptr;
    taken->GetDescription(&description);
    EXPECT_EQ(BstrView(description), u"Invalid http method.");
    SysFreeString(description);
    taken->Release();
    EXPECT_EQ(GetErrorInfo(0, &taken), S_FALSE);
    EXPECT_EQ(taken, nullptr);
}
