#include "margin/reports/margintrack.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/indextable.h"

namespace margin {

using core::Decimal;

namespace {

// The last text of a column and what was made of it: a column read in runs of one value (the
// refresh's time and date over its rows, the client over its rows in order) is looked up only
// when the value changes.
template <class Value>
class Repeated {
public:
    template <class Make>
    Value of(std::string_view text, Make make) {
        if (!known_ || text != last_) {
            last_.assign(text.data(), text.size());
            value_ = make(text);
            known_ = true;
        }
        return value_;
    }

private:
    std::string last_;
    Value value_{};
    bool known_ = false;
};

// The ids in a pool of the texts read, found by their bytes: a hash of the few bytes and one
// comparison, a fraction of the pool's own lookup, which a read makes for a million codes. The
// pool takes each text once, when it is new. Each text is kept as read too, for the order.
class TextIds {
public:
    explicit TextIds(core::TextPool& pool) : pool_(pool) {}

    int operator()(std::string_view text) {
        const std::size_t hash = std::hash<std::string_view>()(text);
        const auto [at, added] = table_.find(
            hash, static_cast<std::uint32_t>(bytes_.size()),
            [&](std::uint32_t id) { return hashes_[id] == hash && bytes_[id] == text; },
            [&](std::uint32_t id) { return hashes_[id]; });
        if (!added) return static_cast<int>(at);
        const int id = pool_.intern(text);  // new to the pool too: the next id
        bytes_.emplace_back(text);
        hashes_.push_back(hash);
        return id;
    }
    // Per id, its text as read.
    const std::vector<std::string>& bytes() const { return bytes_; }

private:
    core::TextPool& pool_;
    core::IndexTable table_;
    std::vector<std::string> bytes_;
    std::vector<std::size_t> hashes_;
};

}  // namespace

MarginTrack readMarginTrack(db::Database& db, const MarginTrackFilter& filter) {
    // An open range end (an empty "Date To") compares with NULL: no row.
    if (filter.dates && (!filter.from.isValid() || !filter.to.isValid())) return {};

    db::Transaction tx(db);
    db::ReadFilter conditions;
    if (filter.dates) {
        conditions.where += QStringLiteral(" AND L.TR_DATE >= :mt_from AND L.TR_DATE <= :mt_to");
        conditions.bind(u"mt_from", filter.from).bind(u"mt_to", filter.to);
    }
    conditions.equalIfGiven(u"L.CLIENTCD", u"mt_client", filter.client);

    // SQLite orders texts by their bytes, and its sort keeps rows of one client and time in the
    // order it reads them: the rows are put in that order here, from the plain read, faster than
    // the database sorts a million of them. PostgreSQL orders by its collation, in the query.
    const bool orderHere = db.backend() == db::Backend::Sqlite;
    QString query = QStringLiteral(
                        "SELECT L.MTIME, L.CLIENTCD, P.PAR_NAME, L.SPAN, L.MTMVALUE, L.TR_DATE"
                        " FROM sysadm.LIVEMARGINLOG L LEFT JOIN sysadm.PARTYMST P"
                        " ON L.CLIENTCD = P.PAR_CODE WHERE 1=1") +
                    conditions.where;
    if (!orderHere) query += QStringLiteral(" ORDER BY L.CLIENTCD NULLS LAST, L.MTIME NULLS LAST");
    db::RowReader read(db, query, conditions.binds);

    MarginTrack result;
    TextIds intern(result.texts_);
    const std::vector<std::string>& bytes = intern.bytes();
    Repeated<int> time, client;
    Repeated<std::int32_t> date;
    // Per client id, the id of the name last read with it: a client's rows repeat its name.
    std::vector<int> nameOf;
    const Decimal zero(0);
    while (read.next()) {
        MarginTrack::Entry& e = result.append();
        const std::optional<std::string_view> mtime = read.nullableText(0);
        e.mtime = time.of(mtime.value_or(std::string_view()), std::ref(intern));
        e.mtimeNull = !mtime.has_value();
        const std::optional<std::string_view> code = read.nullableText(1);
        e.clientcd = client.of(code.value_or(std::string_view()), std::ref(intern));
        e.clientNull = !code.has_value();
        const std::string_view name = read.text(2);
        if (static_cast<std::size_t>(e.clientcd) >= nameOf.size())
            nameOf.resize(static_cast<std::size_t>(e.clientcd) + 1, -1);
        int& known = nameOf[static_cast<std::size_t>(e.clientcd)];
        if (known < 0 || bytes[static_cast<std::size_t>(known)] != name) known = intern(name);
        e.parName = known;
        result.keep(read.decimal(3).valueOr(zero), &e.span, &e.spanScale);
        result.keep(read.decimal(4).valueOr(zero), &e.mtmvalue, &e.mtmScale);
        e.trDay = date.of(read.text(5), [](std::string_view text) {
            const QDate day = db::dateOfIsoText(text);
            return day.isValid() ? static_cast<std::int32_t>(day.toJulianDay()) : 0;
        });
    }
    tx.commit();
    if (orderHere) result.order(bytes);
    return result;
}

void MarginTrack::keep(const Decimal& value, std::int64_t* coefficient, std::int8_t* scale) {
    const Decimal::Int128 whole = value.coefficient();
    if (whole == static_cast<std::int64_t>(whole) && value.scale() >= 0 && value.scale() <= 127) {
        *coefficient = static_cast<std::int64_t>(whole);
        *scale = static_cast<std::int8_t>(value.scale());
        return;
    }
    *coefficient = static_cast<std::int64_t>(wide_.size());
    *scale = kWide;
    wide_.push_back(value);
}

MarginTrack::Entry& MarginTrack::append() {
    return entries_.emplace_back();
}

void MarginTrack::order(const std::vector<std::string>& bytes) {
    if (entries_.size() < 2) return;
    // Each text's place among the pool's texts in byte order; NULL after them all.
    std::vector<std::uint32_t> byText(bytes.size());
    for (std::size_t i = 0; i < byText.size(); ++i) byText[i] = static_cast<std::uint32_t>(i);
    std::sort(byText.begin(), byText.end(), [&bytes](std::uint32_t a, std::uint32_t b) {
        return bytes[a] < bytes[b];  // std::string compares its bytes as unsigned characters
    });
    std::vector<std::uint32_t> rank(bytes.size());
    for (std::size_t i = 0; i < byText.size(); ++i) rank[byText[i]] = static_cast<std::uint32_t>(i);
    const auto nullRank = static_cast<std::uint32_t>(bytes.size());

    // Two stable counting sorts, by time and then by client, give the order by client and time
    // with rows alike in their read order.
    const std::size_t n = entries_.size();
    std::vector<std::uint32_t> from(n);
    for (std::size_t i = 0; i < n; ++i) from[i] = static_cast<std::uint32_t>(i);
    std::vector<std::uint32_t> to(n);
    std::vector<std::uint32_t> start(bytes.size() + 2);
    const auto pass = [&](auto keyOf) {
        std::fill(start.begin(), start.end(), 0U);
        for (std::size_t i = 0; i < n; ++i) ++start[keyOf(stored(i)) + 1];
        for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
        for (const std::uint32_t at : from) to[start[keyOf(stored(at))]++] = at;
        from.swap(to);
    };
    pass([&](const Entry& e) { return e.mtimeNull ? nullRank : rank[static_cast<std::size_t>(e.mtime)]; });
    pass(
        [&](const Entry& e) { return e.clientNull ? nullRank : rank[static_cast<std::size_t>(e.clientcd)]; });
    order_ = std::move(from);
}

MarginTrackRow MarginTrack::row(int row) const {
    return MarginTrackRow{trDate(row), mtime(row),    clientcd(row),   parName(row),
                          span(row),   mtmvalue(row), totalMargin(row)};
}

}  // namespace margin
