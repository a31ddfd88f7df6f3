#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/base/textpool.h"

namespace {

// Every text gets one id, the same however it is given; ranks follow text order, the empty text
// first.
TEST(TextPool, OneIdPerTextAndRanksInTextOrder) {
    core::TextPool pool;
    const int b = pool.intern(std::string_view("BANKNIFTY"));
    const int empty = pool.intern(std::string_view());
    const int a = pool.intern(QStringLiteral("ACC"));
    const int n = pool.intern(std::string_view("\xe0\xa4\xa8"));  // not ASCII
    EXPECT_EQ(pool.intern(QStringLiteral("BANKNIFTY")), b);
    EXPECT_EQ(pool.intern(std::string_view("ACC")), a);
    EXPECT_EQ(pool.intern(QString::fromUtf8("\xe0\xa4\xa8")), n);
    EXPECT_EQ(pool.size(), 4);
    EXPECT_EQ(pool.text(n), QString::fromUtf8("\xe0\xa4\xa8"));
    EXPECT_TRUE(pool.text(empty).isEmpty());

    const std::vector<int> rank = pool.ranks();
    EXPECT_EQ(rank[static_cast<std::size_t>(empty)], 0);
    EXPECT_EQ(rank[static_cast<std::size_t>(a)], 1);
    EXPECT_EQ(rank[static_cast<std::size_t>(b)], 2);
    EXPECT_EQ(rank[static_cast<std::size_t>(n)], 3);
}

// Past the table's growth, with texts that share long beginnings, differ only in length or hold
// control bytes: each keeps the id of its first sight, however often and in whatever order
// it comes again.
TEST(TextPool, IdsOfFirstSightSurviveTheTablesGrowth) {
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back("OPTSTKSTK" + std::to_string(i % 300) + std::string(std::size_t(i / 300), 'X'));
    texts.push_back(std::string("\0\x1f\xc3\xa9", 4));
    texts.push_back(std::string("\0", 1));
    texts.push_back({});
    core::TextPool pool;
    for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(pool.intern(std::string_view(texts[i])), int(i));
    for (std::size_t i = texts.size(); i-- > 0;) {
        EXPECT_EQ(pool.intern(std::string_view(texts[i])), int(i));
        EXPECT_EQ(pool.text(int(i)).toUtf8(), QByteArray::fromStdString(texts[i]));
    }
    EXPECT_EQ(pool.size(), int(texts.size()));
}

// Equal texts share a place; places follow QString order (UTF-16 units, so "Z" before "a").
TEST(TextRanks, EqualTextsShareAPlace) {
    const std::vector<QString> texts{"b", "Z", "", "b", "a", "Z"};
    EXPECT_EQ(core::textRanks(texts), (std::vector<int>{3, 1, 0, 3, 2, 1}));
    EXPECT_TRUE(core::textRanks({}).empty());
}

// A repeated text skips the lookup but still answers the id of the text given.
TEST(RepeatedText, AnswersTheIdOfEachText) {
    core::TextPool pool;
    core::RepeatedText last;
    const int x = last.intern(pool, "X");
    EXPECT_EQ(last.intern(pool, "X"), x);
    const int y = last.intern(pool, "Y");
    EXPECT_NE(y, x);
    EXPECT_EQ(last.intern(pool, "X"), x);
    EXPECT_EQ(pool.size(), 2);
    // Texts that change every row, prefixes of one another and the empty one among them.
    for (const std::string_view text : {"AB", "A", "AB", "AB", "", "A", "", "ABC"}) {
        EXPECT_EQ(last.intern(pool, text), pool.intern(text)) << text;
        EXPECT_EQ(pool.bytes(pool.intern(text)), text);
    }
}

// NULL keeps an id of its own, apart from the empty text, and shows as empty.
TEST(NullableTextPool, KeepsNullApartFromTheEmptyText) {
    core::NullableTextPool pool;
    const int null = pool.intern(std::nullopt);
    const int empty = pool.intern(std::string_view());
    const int x = pool.intern(std::string_view("X"));
    EXPECT_EQ(null, 0);
    EXPECT_NE(empty, null);
    EXPECT_NE(x, empty);
    EXPECT_EQ(pool.intern(std::string_view("X")), x);
    EXPECT_TRUE(pool.text(null).isEmpty());
    EXPECT_TRUE(pool.text(empty).isEmpty());
    EXPECT_EQ(pool.text(x), QStringLiteral("X"));
}

// Over a nullable pool, a repeated text answers the pool's own id, NULL and the empty text
// following each other included.
TEST(RepeatedText, KeepsNullApartOverANullablePool) {
    const std::optional<std::string_view> texts[] = {
        std::nullopt,          std::string_view(),    std::string_view(), std::nullopt,
        std::string_view("X"), std::string_view("X"), std::nullopt,       std::string_view("XY"),
        std::string_view("X"), std::string_view()};
    core::NullableTextPool pool;
    core::RepeatedText last;
    for (const std::optional<std::string_view>& text : texts)
        EXPECT_EQ(last.intern(pool, text), pool.intern(text));
    EXPECT_EQ(pool.text(last.intern(pool, std::string_view("Y"))), QStringLiteral("Y"));
}

}  // namespace
