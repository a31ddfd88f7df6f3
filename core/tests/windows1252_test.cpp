#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/base/windows1252.h"

namespace {

// UTF-8 text becomes the bytes its characters have in the code page: ASCII as it is, a character
// of the upper half its byte, one the code page lacks '?'.
TEST(Windows1252, Utf8TextAsTheCodePagesBytes) {
    const struct {
        const char* utf8;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"NIFTY,28JUL", "NIFTY,28JUL"},
        {"\xe2\x82\xac"
         "5",
         "\x80"
         "5"},                       // the euro sign
        {"Caf\xc3\xa9", "Caf\xe9"},  // e acute
        {"\xe0\xa4\xa8"
         "A",
         "?A"},                      // a Devanagari letter
        {"\xf0\x9f\x98\x80", "??"},  // past the basic plane: two UTF-16 units
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out = "x";
        core::windows1252::encodeUtf8Into(c.utf8, out);
        EXPECT_EQ(out, "x" + c.bytes);
        QByteArray viaText;
        core::windows1252::encodeInto(QString::fromUtf8(c.utf8), viaText);
        EXPECT_EQ(std::string(viaText.constData(), static_cast<std::size_t>(viaText.size())), c.bytes);
    }
}

// Bytes of the code page become the UTF-8 of the characters decode() gives them: ASCII as it is,
// the upper half in two bytes, the 0x80-0x9F block in the letters and signs it stands for (three
// bytes for most), the unassigned bytes their C1 control.
TEST(Windows1252, BytesAsUtf8Text) {
    const struct {
        std::string bytes;
        const char* utf8;
    } cases[] = {
        {"", ""},
        {"NIFTY\t28JUL", "NIFTY\t28JUL"},
        {"Caf\xe9", "Caf\xc3\xa9"},
        {"\x80"
         "5",
         "\xe2\x82\xac"
         "5"},                             // the euro sign
        {"\x8a\x9f", "\xc5\xa0\xc5\xb8"},  // S caron, Y diaeresis
        {"\x81\xff", "\xc2\x81\xc3\xbf"},  // unassigned, y diaeresis
        {"\x93quoted\x94", "\xe2\x80\x9cquoted\xe2\x80\x9d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out = "left from the last value";
        core::windows1252::decodeUtf8Into(c.bytes, out);
        EXPECT_EQ(out, c.utf8);
        const QString text =
            core::windows1252::decode(QByteArrayView(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
        EXPECT_EQ(QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size())), text);
    }
}

}  // namespace
