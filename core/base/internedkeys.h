#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/decimal.h"
#include "core/base/indextable.h"

namespace core {

// The parts of a key made of a row's values, each followed by a separator no column holds.
// A text as its bytes; NULL has a mark of its own, apart from the empty text.
inline void keyText(std::string& key, std::string_view text, bool null) {
    key += null ? std::string_view("\x02") : text;
    key += '\x1f';
}

// A part of any bytes (a text's UTF-16 units, bytes that may hold the separator): its length,
// then the bytes.
inline void keyBytes(std::string& key, const void* data, std::size_t size) {
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(static_cast<const char*>(data), size);
}

// A part of UTF-16 text (a QString's units) by its code units, each text apart from every other:
// a text whose units are all below 256 (any text of a file in Windows-1252 but for a few signs)
// as one byte a unit, any other as its units whole; a mark for which of the two and the length
// come first. Half the bytes of keyBytes over the units for the texts most keys are made of.
inline void keyUtf16(std::string& key, const char16_t* units, std::size_t count) {
    bool narrow = true;
    for (std::size_t i = 0; i < count && narrow; ++i) narrow = units[i] < 0x100;
    const auto length = std::uint32_t(count);
    key += narrow ? '\x01' : '\x02';
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    if (!narrow) {
        key.append(reinterpret_cast<const char*>(units), count * sizeof(char16_t));
        return;
    }
    const std::size_t at = key.size();
    key.resize(at + count);
    for (std::size_t i = 0; i < count; ++i) key[at + i] = char(units[i]);
}

// A number by its value (5200 and 5200.00 are one key): the coefficient and scale without
// trailing zeros, as bytes.
inline void keyNumber(std::string& key, const Decimal& value) {
    if (value.isNull()) {
        keyText(key, {}, true);
        return;
    }
    const Decimal n = value.normalized();
    const Decimal::Int128 coefficient = n.coefficient();
    const int scale = n.scale();
    key.append(reinterpret_cast<const char*>(&coefficient), sizeof coefficient);
    key.append(reinterpret_cast<const char*>(&scale), sizeof scale);
    key += '\x1f';
}

// Gives each distinct key a number from 0 in the order of first sight; the value of a key is made
// once, on its first sight. A read of many rows that groups them by a key made of the row's bytes
// (its texts, a date's day number, a number's bits) finds each row's group here: no node is
// allocated a key, and rows of one key that come together skip the look-up.
//
//   core::Interned<Contract> contracts;
//   const int id = contracts.find(key, [&] { return Contract{...}; });
template <class Value>
class Interned {
public:
    // The number of the key `key` holds; `make` makes its value when it is new.
    // Rows of one client and contract mostly come together: the last key is kept. Rows read
    // again in the order their keys were first seen (a file against the table it was written
    // to) mostly hold the key after the last: it is compared before the table is.
    template <class Make>
    int find(std::string_view key, Make make) {
        if (lastId_ >= 0) {
            if (key == last_) return lastId_;
            const int next = lastId_ + 1;
            if (next < size() && storedKey(next) == key) {
                lastId_ = next;
                last_ = key;
                return next;
            }
        }
        lastId_ = lookUp(key, make);
        last_ = key;
        return lastId_;
    }
    // The number of the key `key` holds, or -1 when it has none: nothing is added.
    int at(std::string_view key) const {
        const auto hash = std::uint32_t(std::hash<std::string_view>()(key));
        return int(table_.lookUp(
            hash, [&](std::uint32_t id) { return entries_[id].hash == hash && storedKey(int(id)) == key; }));
    }
    // Makes room for `keys` keys of about `keyBytes` bytes each in all: a read that knows its
    // count of rows adds them without growing the table again.
    void reserve(std::size_t keys, std::size_t keyBytes = 0) {
        table_.reserve(keys, std::uint32_t(values_.size()),
                       [&](std::uint32_t id) { return entries_[id].hash; });
        entries_.reserve(keys);
        values_.reserve(keys);
        keys_.reserve(keys * keyBytes);
    }
    const Value& operator[](int id) const { return values_[std::size_t(id)]; }
    Value& operator[](int id) { return values_[std::size_t(id)]; }
    int size() const { return int(values_.size()); }
    std::vector<Value>& values() { return values_; }

private:
    // The keys one after the other in one text, found through a table of their numbers, so that a
    // look-up reads two places instead of a chain of nodes.
    std::string_view storedKey(int id) const {
        const std::size_t end = entries_[std::size_t(id)].end;
        const std::size_t from = id == 0 ? 0 : entries_[std::size_t(id) - 1].end;
        return std::string_view(keys_).substr(from, end - from);
    }

    template <class Make>
    int lookUp(std::string_view key, Make make) {
        const auto hash = std::uint32_t(std::hash<std::string_view>()(key));
        const auto [at, added] = table_.find(
            hash, std::uint32_t(values_.size()),
            [&](std::uint32_t id) { return entries_[id].hash == hash && storedKey(int(id)) == key; },
            [&](std::uint32_t id) { return entries_[id].hash; });
        if (!added) return int(at);
        values_.push_back(make());
        keys_ += key;
        entries_.push_back({keys_.size(), hash});
        return int(at);
    }

    // A key's hash beside where its text ends in keys_: a look-up of a million rows' keys reads
    // them from one place.
    struct Entry {
        std::size_t end;
        std::uint32_t hash;
    };
    core::IndexTable table_;
    std::vector<Entry> entries_;
    std::string keys_;
    std::vector<Value> values_;
    std::string last_;
    int lastId_ = -1;
};

// The same for keys of a fixed size (a struct of numbers): `Key` has == and a hash() (see
// core::hashCombine). The keys are kept as they are, not as bytes, so that a key is neither made
// in a buffer nor hashed byte by byte; a key differs from another only as its == says.
//
//   struct PriceKey { int contract; int type; ...; std::size_t hash() const; ... };
//   core::InternedKeys<PriceKey, Slot> keys;
//   const int id = keys.find(key, [] { return Slot{}; });
template <class Key, class Value>
class InternedKeys {
public:
    // The number of `key`; `make` makes its value when it is new. The last key and the key
    // after it are compared before the table is, as in Interned::find.
    template <class Make>
    int find(const Key& key, Make make) {
        if (lastId_ >= 0) {
            if (keys_[std::size_t(lastId_)] == key) return lastId_;
            const int next = lastId_ + 1;
            if (next < size() && keys_[std::size_t(next)] == key) return lastId_ = next;
        }
        return lastId_ = lookUp(key, key.hash(), make);
    }
    // The numbers of many keys (any list with size() and [], such as a vector or a
    // ChunkedVector), in their order, each given to `take(place, number)` (its place in `keys`):
    // a read of many rows adds them so, their table places fetched into the cache a few keys
    // ahead, as one look-up after another would wait for each place in turn.
    template <class Keys, class Make, class Take>
    void findEach(const Keys& keys, Make make, Take take) {
        std::vector<std::size_t> hashes(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) hashes[i] = keys[i].hash();
        reserve(values_.size() + keys.size());
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i + kAhead < keys.size()) table_.prefetch(hashes[i + kAhead]);
            lastId_ = lookUp(keys[i], hashes[i], make);
            take(i, lastId_);
        }
    }
    // The number of `key`, or -1 when it has none: nothing is added.
    int at(const Key& key) const {
        const std::size_t hash = key.hash();
        return int(table_.lookUp(
            hash, [&](std::uint32_t id) { return hashes_[id] == std::uint32_t(hash) && keys_[id] == key; }));
    }
    // Makes room for `keys` keys in all.
    void reserve(std::size_t keys) {
        table_.reserve(keys, std::uint32_t(values_.size()), [&](std::uint32_t id) { return hashes_[id]; });
        keys_.reserve(keys);
        hashes_.reserve(keys);
        values_.reserve(keys);
    }
    const Value& operator[](int id) const { return values_[std::size_t(id)]; }
    Value& operator[](int id) { return values_[std::size_t(id)]; }
    const Key& key(int id) const { return keys_[std::size_t(id)]; }
    int size() const { return int(values_.size()); }

private:
    template <class Make>
    int lookUp(const Key& key, std::size_t hash, Make& make) {
        const auto [at, added] = table_.find(
            hash, std::uint32_t(values_.size()),
            [&](std::uint32_t id) { return hashes_[id] == std::uint32_t(hash) && keys_[id] == key; },
            [&](std::uint32_t id) { return hashes_[id]; });
        if (added) {
            values_.push_back(make());
            keys_.push_back(key);
            hashes_.push_back(std::uint32_t(hash));
        }
        return int(at);
    }

    core::IndexTable table_;
    std::vector<Key> keys_;
    std::vector<std::uint32_t> hashes_;  // each key's, for the look-ups and for growing the table
    std::vector<Value> values_;
    int lastId_ = -1;
};

}  // namespace core
