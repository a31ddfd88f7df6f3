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

}  // namespace
