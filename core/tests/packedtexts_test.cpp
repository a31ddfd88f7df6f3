#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/base/packedtexts.h"

namespace {

// Each text comes back at its place as it was added, empty ones and texts that are not ASCII
// too, also after the buffer grew many times over: in one block, in blocks of four texts (a
// text at every block's edge) and of one, and with a long text in a block made for short ones.
TEST(PackedTexts, EachTextBackAtItsPlace) {
    const std::string longText(5000, 'x');
    const std::string_view texts[] = {"100000001", "", "10:15:30", "\xe0\xa4\xa8\xe0\xa4\xbf", "", "O'K"};
    for (const int blockShift : {15, 2, 0}) {
        SCOPED_TRACE(blockShift);
        core::PackedTexts packed(blockShift);
        EXPECT_TRUE(packed.empty());
        for (int round = 0; round < 1000; ++round) {
            for (const std::string_view text : texts) packed.add(text);
            if (round == 700) packed.add(longText);
        }
        ASSERT_EQ(packed.size(), 6001u);
        const auto expected = [&](std::size_t place) {
            if (place == 4206) return std::string_view(longText);
            return texts[(place > 4206 ? place - 1 : place) % 6];
        };
        for (const std::size_t place : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 4205u, 4206u, 4207u, 5995u, 6000u}) {
            SCOPED_TRACE(place);
            EXPECT_EQ(packed.view(place), expected(place));
            EXPECT_EQ(packed.text(place), QString::fromUtf8(expected(place).data(),
                                                            static_cast<qsizetype>(expected(place).size())));
        }
        EXPECT_TRUE(packed.text(1).isEmpty());
        EXPECT_EQ(packed.text(3).size(), 2) << "two characters of three bytes each";
    }
}

}  // namespace
