#include <gtest/gtest.h>

#include <string>

#include "core/base/internedkeys.h"

namespace {

// Keys get numbers in the order of first sight and their value is made once; a key seen again,
// right after itself or after thousands of others (the table has grown), finds its number. Keys
// are bytes: an embedded NUL and a key that is a prefix of another stay apart.
TEST(Interned, NumbersKeysByFirstSightAndMakesEachValueOnce) {
    core::Interned<std::string> interned;
    int made = 0;
    const auto find = [&](const std::string& key) {
        return interned.find(key, [&] {
            ++made;
            return "value of " + key;
        });
    };
    for (int n = 0; n < 3000; ++n) ASSERT_EQ(find("key" + std::to_string(n)), n);
    EXPECT_EQ(made, 3000);
    EXPECT_EQ(find("key2999"), 2999);  // the last key again
    EXPECT_EQ(find("key0"), 0);
    EXPECT_EQ(find("key1234"), 1234);
    EXPECT_EQ(made, 3000);
    EXPECT_EQ(interned[1234], "value of key1234");

    const std::string withNul("a\0b", 3);
    const int nul = find(withNul);
    const int prefix = find("a");
    EXPECT_NE(nul, prefix);
    EXPECT_EQ(find(std::string("a\0b", 3)), nul);
    EXPECT_EQ(interned.size(), 3002);
}

}  // namespace
