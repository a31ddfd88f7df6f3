#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/base/packedtexts.h"

namespace {

// Each text comes back at its place as it was added, empty ones and texts that are not ASCII
// too, also after the buffer grew many times over.
TEST(PackedTexts, EachTextBackAtItsPlace) {
    const std::string_view texts[] = {"100000001", "", "10:15:30", "\xe0\xa4\xa8\xe0\xa4\xbf", "", "O'K"};
    core::PackedTexts packed;
    EXPECT_TRUE(packed.empty());
    for (int round = 0; round < 1000; ++round)
        for (const std::string_view text : texts) packed.add(text);
    ASSERT_EQ(packed.size(), 6000u);
    for (const std::size_t place : {0u, 1u, 3u, 4u, 5995u, 5999u}) {
        SCOPED_TRACE(place);
        EXPECT_EQ(packed.view(place), texts[place % 6]);
        EXPECT_EQ(packed.text(place), QString::fromUtf8(texts[place % 6].data(),
                                                        static_cast<qsizetype>(texts[place % 6].size())));
    }
    EXPECT_TRUE(packed.text(1).isEmpty());
    EXPECT_EQ(packed.text(3).size(), 2) << "two characters of three bytes each";
}

}  // namespace
