/*
 * Checks lead-byte detection and decoding against GBK, UTF-8 and code page 1252, each built by
 * name through one helper. Decoding is tested by round trips, on malformed bytes and from several
 * threads sharing one encoding.
 */
#include "manifest/manifest_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

CManifestEncoding Named(const wchar_t* name) {
    CCodePage codePage;
    // A failed lookup is reported but does not stop the test. The return below builds the object
    // in place, which a type with deleted copying needs.
    EXPECT_TRUE(CCodePage::FromName(name, &codePage)) << name;
    return CManifestEncoding(codePage);
}

TEST(ManifestEncodingTest, KnowsTheLeadBytesOfDoubleByteEncodings) {
    const CManifestEncoding gbk = Named(L"GBK");
    const CManifestEncoding utf8 = Named(L"UTF-8");
    const CManifestEncoding latin = Named(L"1252");
    for (unsigned int byte = 0; byte < 0x80; ++byte) {
        EXPECT_FALSE(gbk.IsLeadByte(static_cast<unsigned char>(byte))) << byte;
        EXPECT_FALSE(utf8.IsLeadByte(static_cast<unsigned char>(byte))) << byte;
    }
    for (unsigned int byte = 0x81; byte <= 0xFE; ++byte) {
        EXPECT_TRUE(gbk.IsLeadByte(static_cast<unsigned char>(byte))) << byte;
    }
    for (unsigned int byte = 0; byte < 0x100; ++byte) {
        EXPECT_FALSE(latin.IsLeadByte(static_cast<unsigned char>(byte))) << byte;
    }
    // 0xE4 opens a three-byte UTF-8 sequence, while 0x80 only continues one.
    EXPECT_TRUE(utf8.IsLeadByte(0xE4));
    EXPECT_FALSE(utf8.IsLeadByte(0x80));
}

TEST(ManifestEncodingTest, DecodesWhatItEncodesAndMarksTheRest) {
    const struct {
        const wchar_t* encoding;
        const wchar_t* text;
    } kCases[] = {
        {L"GBK", L"乗.lua 表示"}, {L"UTF-8", L"文件 é.txt"},
        {L"1252", L"caf\u00E9"},  {L"UTF-8", L"line\nbreak\r\x01\x1B\x7F\x9B"},
        {L"GBK", L"乗\n\t"},
    };
    for (const auto& c : kCases) {
        const CManifestEncoding encoding = Named(c.encoding);
        EXPECT_EQ(encoding.ToWide(encoding.FromWide(c.text)), c.text) << c.encoding;
    }
    // At "a" the two-byte run fails and the single byte matches; 0x81 is then left without a trail
    // byte and becomes U+FFFD.
    EXPECT_EQ(Named(L"GBK").ToWide("a\x81"), L"a\uFFFD");
    // The literal is split because "b" would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(Named(L"UTF-8").ToWide("\xFF"
                                     "b"),
              L"\uFFFD"
              L"b");
}

// What ToWide needs is learnt at its first call: threads that make that call at once all
// get the text.
TEST(ManifestEncodingTest, DecodesOnManyThreadsAtOnce) {
    const CManifestEncoding gbk = Named(L"GBK");
    const std::string bytes = gbk.FromWide(L"乗.lua 表示");
    // Sized before any thread starts, so the references stay valid and each thread writes only its
    // own element.
    std::vector<std::wstring> texts(8);
    std::vector<std::thread> threads;
    for (std::wstring& text : texts) {
        threads.emplace_back([&] { text = gbk.ToWide(bytes); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::wstring& text : texts) {
        EXPECT_EQ(text, L"乗.lua 表示");
    }
}

}  // namespace
