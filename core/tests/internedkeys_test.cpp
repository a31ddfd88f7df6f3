#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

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

    // Asked again in their order, backwards and by every other key: each its own number, a
    // key that is a prefix of the next one (key1 before key10 and key100) too.
    for (int n = 0; n < 3000; ++n) ASSERT_EQ(find("key" + std::to_string(n)), n);
    for (int n = 2999; n >= 0; --n) ASSERT_EQ(find("key" + std::to_string(n)), n);
    for (int n = 0; n < 3000; n += 2) ASSERT_EQ(find("key" + std::to_string(n)), n);
    EXPECT_EQ(find("key1"), 1);
    EXPECT_EQ(find("key10"), 10);
    EXPECT_EQ(find("key1"), 1);
    EXPECT_EQ(find("key2"), 2);
    EXPECT_EQ(made, 3002);

    // A key is looked up without being added.
    EXPECT_EQ(interned.at("key1234"), 1234);
    EXPECT_EQ(interned.at(withNul), nul);
    EXPECT_EQ(interned.at("key3000"), -1);
    EXPECT_EQ(interned.at(std::string("a\0", 2)), -1);
    EXPECT_EQ(interned.size(), 3002);
    EXPECT_EQ(core::Interned<int>().at("key0"), -1);
}

// A key given as a view of a buffer the caller then writes over is kept as its own bytes (the
// last key too), and room made for more keys keeps every number.
TEST(Interned, KeepsViewedKeysAsTheirBytesAndKeepsNumbersThroughReserve) {
    core::Interned<int> interned;
    std::string buffer = "FUTIDXNIFTY28JUL2022";
    const auto findBuffer = [&] { return interned.find(std::string_view(buffer), [] { return 7; }); };
    EXPECT_EQ(findBuffer(), 0);
    buffer = "FUTIDXNIFTY25AUG2022";
    EXPECT_EQ(findBuffer(), 1);
    buffer = "FUTIDXNIFTY28JUL2022";
    EXPECT_EQ(findBuffer(), 0);
    interned.reserve(5000, 24);
    for (int n = 0; n < 4000; ++n) {
        buffer = "OPTIDXNIFTY" + std::to_string(n);
        ASSERT_EQ(findBuffer(), n + 2);
    }
    EXPECT_EQ(interned.at("FUTIDXNIFTY25AUG2022"), 1);
    EXPECT_EQ(interned.at(std::string_view("OPTIDXNIFTY3999")), 4001);
    EXPECT_EQ(interned.size(), 4002);
}

// Keys made of a row's values: a number is one key whatever its trailing zeros; NULL, the empty
// text and texts that only join to the same bytes stay apart.
TEST(Interned, KeysOfRowValuesFollowTheValuesCompared) {
    const auto key = [](auto... parts) {
        std::string k;
        (parts(k), ...);
        return k;
    };
    const auto text = [](const char* t) { return [t](std::string& k) { core::keyText(k, t, false); }; };
    const auto null = [](std::string& k) { core::keyText(k, {}, true); };
    const auto number = [](const char* n) {
        return [n](std::string& k) { core::keyNumber(k, *core::Decimal::parse(n)); };
    };
    const auto nullNumber = [](std::string& k) { core::keyNumber(k, core::Decimal::null()); };
    EXPECT_EQ(key(text("A"), number("5200")), key(text("A"), number("5200.00")));
    EXPECT_EQ(key(number("-0.50")), key(number("-0.5")));
    EXPECT_NE(key(number("5200")), key(number("520")));
    EXPECT_NE(key(number("0")), key(nullNumber));
    EXPECT_NE(key(text("")), key(null));
    EXPECT_NE(key(text("AB"), text("")), key(text("A"), text("B")));
    EXPECT_EQ(key(null, text("X")), key(null, text("X")));

    // Parts of any bytes, each after its length: the separator and NUL inside a part, and parts
    // that only join to the same bytes, stay apart.
    const auto bytes = [](std::string_view b) {
        return [b](std::string& k) { core::keyBytes(k, b.data(), b.size()); };
    };
    EXPECT_EQ(key(bytes("AB"), bytes("C")), key(bytes("AB"), bytes("C")));
    EXPECT_NE(key(bytes("AB"), bytes("")), key(bytes("A"), bytes("B")));
    EXPECT_NE(key(bytes("A\x1f"), bytes("B")), key(bytes("A"), bytes("\x1f"
                                                                     "B")));
    EXPECT_NE(key(bytes(std::string_view("A\0", 2))), key(bytes("A")));

    // UTF-16 texts: one key for one text; texts that differ in a unit, in length, in where two
    // parts split, or only in having a unit past 255 stay apart.
    const auto utf16 = [](std::u16string_view t) {
        return [t](std::string& k) { core::keyUtf16(k, t.data(), t.size()); };
    };
    EXPECT_EQ(key(utf16(u"NIFTY"), utf16(u"CE")), key(utf16(u"NIFTY"), utf16(u"CE")));
    EXPECT_EQ(key(utf16(u"\u20ACA")), key(utf16(u"\u20ACA")));
    const std::u16string_view distinct[][2] = {
        {u"NIFTY", u"NIFTy"},
        {u"AB", u"ABC"},
        {u"", std::u16string_view(u"\0", 1)},
        {u"\u00E9", u"\u0100"},  // the last narrow unit beside the first wide one
        {u"\u4141", u"AA"},      // the same bytes as two narrow units
        {u"A\u0100", u"A\u0000\u0001"},
    };
    for (const auto& [a, b] : distinct) EXPECT_NE(key(utf16(a)), key(utf16(b)));
    EXPECT_NE(key(utf16(u"AB"), utf16(u"")), key(utf16(u"A"), utf16(u"B")));
    EXPECT_NE(key(utf16(u"A"), utf16(u"\u0101")), key(utf16(u"A\u0101"), utf16(u"")));
}

// A key of two numbers whose hash keeps only a few bits of them, so that most keys share their
// hash with others and are told apart by == alone.
struct PairKey {
    int a = 0;
    int b = 0;
    friend bool operator==(const PairKey&, const PairKey&) = default;
    std::size_t hash() const { return std::size_t((a + b) % 8); }
};

// Fixed-size keys get numbers in the order of first sight whatever their hashes, the value of
// each made once; a key is found again after itself, after the key before it (the next-key path),
// out of order and after the table has grown, and looked up without being added.
TEST(InternedKeys, NumbersKeysByFirstSightWhateverTheirHashes) {
    core::InternedKeys<PairKey, int> keys;
    int made = 0;
    const auto find = [&](int a, int b) {
        return keys.find(PairKey{a, b}, [&] {
            ++made;
            return a * 1000 + b;
        });
    };
    const int count = 3000;
    for (int n = 0; n < count; ++n) ASSERT_EQ(find(n / 50, n % 50), n);
    EXPECT_EQ(made, count);
    struct Asked {
        int a;
        int b;
        int number;
    };
    const Asked cases[] = {
        {59, 49, 2999},  // the last key again
        {0, 0, 0},       // back to the first
        {0, 1, 1},       // the key after the last one found
        {0, 2, 2},      {1, 0, 50},   {0, 3, 3},
        {30, 7, 1507},  {7, 30, 380},  // the same parts the other way round: another key of the same hash
    };
    for (const Asked& asked : cases) {
        EXPECT_EQ(find(asked.a, asked.b), asked.number) << asked.a << "," << asked.b;
        EXPECT_EQ(keys.at(PairKey{asked.a, asked.b}), asked.number);
    }
    for (int n = count - 1; n >= 0; n -= 3) ASSERT_EQ(find(n / 50, n % 50), n);
    EXPECT_EQ(made, count);
    EXPECT_EQ(keys[1507], 30007);
    EXPECT_EQ((keys.key(380) == PairKey{7, 30}), true);

    EXPECT_EQ(keys.at(PairKey{60, 0}), -1);
    EXPECT_EQ(keys.at(PairKey{0, 50}), -1);
    EXPECT_EQ(keys.size(), count);
    EXPECT_EQ(find(0, 50), count);
    EXPECT_EQ(made, count + 1);
    EXPECT_EQ((core::InternedKeys<PairKey, int>().at(PairKey{0, 0})), -1);
}

// Keys found together get the numbers one find after another would give them: a key already
// there its own, a key repeated in the list one number, the others new ones in their order.
TEST(InternedKeys, FindsManyKeysAsOneFindAfterAnother) {
    core::InternedKeys<PairKey, int> together;
    core::InternedKeys<PairKey, int> oneByOne;
    std::vector<PairKey> keys;
    for (int n = 0; n < 1500; ++n) keys.push_back(PairKey{n % 700, (n / 7) % 2});
    for (const PairKey& key : {PairKey{5, 0}, PairKey{699, 0}}) {
        together.find(key, [] { return -1; });
        oneByOne.find(key, [] { return -1; });
    }
    std::vector<int> numbers(keys.size(), -1);
    std::size_t taken = 0;
    together.findEach(
        keys, [] { return 1; },
        [&](std::size_t place, int number) {
            EXPECT_EQ(place, taken++);
            numbers[place] = number;
        });
    ASSERT_EQ(taken, keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(numbers[i], oneByOne.find(keys[i], [] { return 1; })) << i;
    EXPECT_EQ(together.size(), oneByOne.size());
    EXPECT_LT(together.size(), 1000) << "keys repeated in the list";
    EXPECT_EQ(together[together.at(PairKey{5, 0})], -1);  // there before, and in the list
    EXPECT_EQ(together[together.at(PairKey{6, 0})], 1);
}

// Room made for more keys keeps the numbers of the keys there, all of one hash here.
TEST(InternedKeys, KeepsNumbersThroughReserve) {
    core::InternedKeys<PairKey, int> keys;
    for (int n = 0; n < 100; ++n) keys.find(PairKey{n, -n}, [n] { return n; });
    keys.reserve(10000);
    for (int n = 0; n < 100; ++n) ASSERT_EQ(keys.at(PairKey{n, -n}), n);
    for (int n = 100; n < 2000; ++n) ASSERT_EQ(keys.find(PairKey{n, -n}, [n] { return n; }), n);
    for (int n = 0; n < 2000; n += 7) ASSERT_EQ(keys.at(PairKey{n, -n}), n);
    EXPECT_EQ(keys[1999], 1999);
}

}  // namespace
