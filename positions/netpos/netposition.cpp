#include "positions/netpos/netposition.h"

#include <QHash>
#include <QMap>
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/base/hash.h"
#include "core/base/indextable.h"
#include "core/base/messagesink.h"
#include "core/dates.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/globals.h"
#include "positions/netpos/dayprices.h"
#include "positions/netpos/traderows.h"

namespace positions {

using core::Decimal;

namespace {

// A group's identity: the ids of its texts, its expiry and figures.
struct GroupKey {
    int code, name, instrument, symbol, optionType, mobile;
    qint64 expiry;
    Decimal close, strike, optionClose;
    bool operator==(const GroupKey& o) const {
        return code == o.code && name == o.name && instrument == o.instrument && symbol == o.symbol &&
               optionType == o.optionType && mobile == o.mobile && expiry == o.expiry &&
               close.sameAs(o.close) && strike.sameAs(o.strike) && optionClose.sameAs(o.optionClose);
    }
};

std::size_t hashOf(const GroupKey& k) {
    return core::hashCombine(k.code, k.name, k.instrument, k.symbol, k.optionType, k.mobile, k.expiry,
                             k.close.hash(), k.strike.hash(), k.optionClose.hash());
}

// The sums of one client and contract.
struct Group {
    GroupKey key;
    std::size_t hash = 0;
    bool futures = false;
    core::DecimalSum bf, pur, purValue, sale, saleValue, net, value, obligation;
};

// The groups of a read, found by their key in a table of open addressing over the groups' places.
class Groups {
public:
    // The group of `key`, and whether it is new.
    std::pair<Group*, bool> find(const GroupKey& key) {
        const std::size_t h = hashOf(key);
        const auto [at, added] = table_.find(
            h, static_cast<std::uint32_t>(groups_.size()),
            [&](std::uint32_t n) { return groups_[n].hash == h && groups_[n].key == key; },
            [&](std::uint32_t n) { return groups_[n].hash; });
        if (!added) return {&groups_[at], false};
        Group& g = groups_.emplace_back();
        g.key = key;
        g.hash = h;
        return {&g, true};
    }

    std::size_t size() const { return groups_.size(); }
    Group& operator[](std::size_t n) { return groups_[n]; }
    const Group& operator[](std::size_t n) const { return groups_[n]; }

private:
    std::deque<Group> groups_;  // grows without moving the groups
    core::IndexTable table_;
};

// The texts of one field of the groups under their ids, and each one's place in the order of the
// groups' texts.
struct FieldTexts {
    std::vector<QString> texts;  // under the id; set when a group first uses it
    std::vector<int> rank;

    void set(int id, const QString& text) {
        if (texts.size() <= std::size_t(id)) texts.resize(std::size_t(id) + 1);
        texts[std::size_t(id)] = text;
    }
    const QString& text(int id) const { return texts[std::size_t(id)]; }
};

// The groups are ordered by their texts joined with a unit separator and compared as one text.
// Field by field that is the same order when each text but the last is compared with the
// separator after it: as long as no text holds the separator, a text then never starts
// another, so the joined texts differ first where two fields differ.
constexpr QChar kSeparator(0x1f);

void rankTexts(FieldTexts& field, bool last) {
    if (last) {
        field.rank = core::textRanks(field.texts);
        return;
    }
    std::vector<QString> keys = field.texts;
    for (QString& key : keys) key += kSeparator;
    field.rank = core::textRanks(keys);
}

// The distinct values of a figure of the groups, each under an id, its text being keyOf().
class FigureIds {
public:
    int id(const Decimal& value) {
        const auto [at, added] = ids_.try_emplace(value, static_cast<int>(texts_.texts.size()));
        if (added) texts_.texts.push_back(keyOf(value));
        return at->second;
    }
    FieldTexts& texts() { return texts_; }

private:
    std::unordered_map<Decimal, int, std::hash<Decimal>, core::SameDecimal> ids_;
    FieldTexts texts_;
};

// The groups of a read in their order, each made into a row when asked for.
struct GroupedRows {
    Groups groups;
    std::vector<std::size_t> order;
    FieldTexts codes, names, instruments, symbols, optionTypes, mobiles;

    qsizetype size() const { return static_cast<qsizetype>(order.size()); }
    NetPositionRow row(qsizetype i) const;
};

NetPositionRow GroupedRows::row(qsizetype i) const {
    const Decimal zero(0);
    const Group& g = groups[order[std::size_t(i)]];
    const GroupKey& k = g.key;
    NetPositionRow row;
    row.code = codes.text(k.code);
    row.name = names.text(k.name);
    row.instrumentType = instruments.text(k.instrument);
    row.symbol = symbols.text(k.symbol);
    row.expiry = QDate::fromJulianDay(k.expiry);
    row.optionType = optionTypes.text(k.optionType);
    row.strike = k.strike;
    row.closeRate = k.close;
    row.mobile = mobiles.text(k.mobile);
    row.bfQty = g.bf.value();
    row.purQty = g.pur.value();
    row.purValue = g.purValue.value();
    row.saleQty = g.sale.value();
    row.saleValue = g.saleValue.value().abs();
    row.netQty = g.net.value();
    row.netValue = zero - g.value.value();
    if (row.netQty.isNull())
        row.avgRate = Decimal::null();
    else if (row.netQty.isZero())
        row.avgRate = zero;
    else  // ROUND half away from zero, as the database rounds
        row.avgRate = (g.value.value().abs() / row.netQty.abs()).round(2);
    row.mtm = row.netQty * (g.futures ? row.closeRate : k.optionClose) - g.value.value();
    row.obligation = row.netQty * (g.futures ? row.closeRate : zero) - g.obligation.value();
    return row;
}

// Every trade row matching `where`, joined with the client master and the price rows of the
// business date (R) and the previous closing date (R1): futures take a price row of any option
// type, options only one of their own. Grouped per client, contract, closing rate and mobile
// number, in key order.
void readGrouped(db::Database& db, const QString& where, const db::Binds& binds,
                 const NetPositionFilter& filter, GroupedRows& grouped) {
    const Decimal zero(0);
    Groups& groups = grouped.groups;
    FieldTexts& codes = grouped.codes;
    FieldTexts& names = grouped.names;
    FieldTexts& instruments = grouped.instruments;
    FieldTexts& symbols = grouped.symbols;
    FieldTexts& optionTypes = grouped.optionTypes;
    FieldTexts& mobiles = grouped.mobiles;
    std::vector<char> options;  // per instrument type: whether it is an option
    readTradeRows(
        db, ClientJoin::Outer, where, binds, filter.curDate, filter.pClosDate, [&](const TradeRow& t) {
            const bool opening = t.opening;
            const Decimal& qty = t.qty;
            const Decimal& price = t.price;
            const Decimal& brok = t.brokerage;
            const Decimal today = t.todayClose.valueOr(zero);
            const Decimal previous = t.previousClose.valueOr(zero);
            // The business date's close unless it is missing or 0, then the previous close.
            const Decimal close = today.isZero() ? previous : today;
            const Decimal optionClose = filter.optionMtm ? previous : zero;

            const GroupKey key{t.codeId,       t.nameId,   t.instrumentId,         t.symbolId,
                               t.optionTypeId, t.mobileId, t.expiry.toJulianDay(), close,
                               t.strike,       optionClose};
            const auto [g, added] = groups.find(key);
            if (added) {
                codes.set(t.codeId, t.code);
                names.set(t.nameId, t.name);
                instruments.set(t.instrumentId, t.instrumentType);
                symbols.set(t.symbolId, t.symbol);
                optionTypes.set(t.optionTypeId, t.optionType);
                mobiles.set(t.mobileId, t.mobile);
                g->futures = t.instrumentType.startsWith(QLatin1String("FUT"));
                if (options.size() <= std::size_t(t.instrumentId))
                    options.resize(std::size_t(t.instrumentId) + 1);
                options[std::size_t(t.instrumentId)] = t.instrumentType.startsWith(QLatin1String("OPT"));
            }
            const int sign = qty.isNull() ? 0 : qty.sign();
            const Decimal notOpening = opening ? zero : qty;
            const Decimal value = qty * price + brok;
            g->bf.add(opening ? qty : zero);
            g->pur.add(sign == 1 ? notOpening : zero);
            g->purValue.add(sign == 1 ? notOpening * price + brok : zero);
            g->sale.add(sign == -1 ? notOpening.abs() : zero);
            g->saleValue.add(sign == -1 ? notOpening * price + brok : zero);
            g->net.add(qty);
            g->value.add(value);
            // Futures settle their mark-to-market; options the premium of the rows that are not
            // opening positions; other instruments nothing.
            if (g->futures)
                g->obligation.add(value);
            else if (options[std::size_t(t.instrumentId)])
                g->obligation.add(opening ? zero : value);
        });

    // In the order of the groups' texts: client, name, instrument type, symbol, expiry, closing
    // rate, option type, strike, mobile number and the option close.
    const Groups& all = groups;
    std::vector<std::size_t>& order = grouped.order;
    order.resize(all.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    FieldTexts expiries;
    std::unordered_map<qint64, int> expiryIds;
    FigureIds closes, strikes, optionCloses;
    struct Ids {
        int expiry, close, strike, optionClose;
    };
    std::vector<Ids> ids(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const GroupKey& k = all[i].key;
        const auto [at, added] = expiryIds.try_emplace(k.expiry, static_cast<int>(expiries.texts.size()));
        if (added) expiries.texts.push_back(QDate::fromJulianDay(k.expiry).toString(Qt::ISODate));
        ids[i] = Ids{at->second, closes.id(k.close), strikes.id(k.strike), optionCloses.id(k.optionClose)};
    }
    FieldTexts* const fields[] = {
        &codes,          &names,       &instruments,     &symbols, &expiries,
        &closes.texts(), &optionTypes, &strikes.texts(), &mobiles, &optionCloses.texts()};
    const bool separated = std::none_of(std::begin(fields), std::end(fields), [](const FieldTexts* f) {
        return std::any_of(f->texts.begin(), f->texts.end(),
                           [](const QString& text) { return text.contains(kSeparator); });
    });
    if (separated) {
        for (FieldTexts* field : fields) rankTexts(*field, field == fields[std::size(fields) - 1]);
        auto ranks = [&](std::size_t i) {
            const GroupKey& k = all[i].key;
            const Ids& d = ids[i];
            return std::array<int, 10>{codes.rank[std::size_t(k.code)],
                                       names.rank[std::size_t(k.name)],
                                       instruments.rank[std::size_t(k.instrument)],
                                       symbols.rank[std::size_t(k.symbol)],
                                       expiries.rank[std::size_t(d.expiry)],
                                       closes.texts().rank[std::size_t(d.close)],
                                       optionTypes.rank[std::size_t(k.optionType)],
                                       strikes.texts().rank[std::size_t(d.strike)],
                                       mobiles.rank[std::size_t(k.mobile)],
                                       optionCloses.texts().rank[std::size_t(d.optionClose)]};
        };
        std::vector<std::array<int, 10>> keys(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) keys[i] = ranks(i);
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    } else {
        // A text holding the separator: the joined texts themselves.
        std::vector<QString> joined(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            const GroupKey& k = all[i].key;
            const Ids& d = ids[i];
            joined[i] = QStringList{codes.text(k.code),
                                    names.text(k.name),
                                    instruments.text(k.instrument),
                                    symbols.text(k.symbol),
                                    expiries.text(d.expiry),
                                    closes.texts().text(d.close),
                                    optionTypes.text(k.optionType),
                                    strikes.texts().text(d.strike),
                                    mobiles.text(k.mobile),
                                    optionCloses.texts().text(d.optionClose)}
                            .join(kSeparator);
        }
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return QString::compare(joined[a], joined[b]) < 0; });
    }
}

// Every trade row matching `where`, grouped as readGrouped() groups them, as rows in key order.
QList<NetPositionRow> readGroups(db::Database& db, const QString& where, const db::Binds& binds,
                                 const NetPositionFilter& filter) {
    GroupedRows grouped;
    readGrouped(db, where, binds, filter, grouped);
    QList<NetPositionRow> rows;
    rows.reserve(grouped.size());
    for (qsizetype i = 0; i < grouped.size(); ++i) rows << grouped.row(i);
    return rows;
}

// One row per contract, closing rate and mobile number: the sums of the clients' rows.
QList<NetPositionRow> summarise(const QList<NetPositionRow>& rows) {
    struct Sums {
        NetPositionRow row;
        core::DecimalSum bf, pur, purValue, sale, saleValue, net, netValue, mtm, obligation;
    };
    QMap<QString, Sums> groups;
    for (const NetPositionRow& r : rows) {
        const QString key =
            QStringList{r.mobile,     r.instrumentType, r.symbol,          r.expiry.toString(Qt::ISODate),
                        r.optionType, keyOf(r.strike),  keyOf(r.closeRate)}
                .join(QChar(0x1f));
        auto at = groups.find(key);
        if (at == groups.end()) {
            at = groups.insert(key, Sums{});
            at->row = r;
            at->row.code.clear();
            at->row.name.clear();
            at->row.avgRate = Decimal(0);
        }
        at->bf.add(r.bfQty);
        at->pur.add(r.purQty);
        at->purValue.add(r.purValue);
        at->sale.add(r.saleQty);
        at->saleValue.add(r.saleValue);
        at->net.add(r.netQty);
        at->netValue.add(r.netValue);
        at->mtm.add(r.mtm);
        at->obligation.add(r.obligation);
    }
    QList<NetPositionRow> result;
    for (const Sums& s : std::as_const(groups)) {
        NetPositionRow row = s.row;
        row.bfQty = s.bf.value();
        row.purQty = s.pur.value();
        row.purValue = s.purValue.value();
        row.saleQty = s.sale.value();
        row.saleValue = s.saleValue.value();
        row.netQty = s.net.value();
        row.netValue = s.netValue.value();
        row.mtm = s.mtm.value();
        row.obligation = s.obligation.value();
        result << row;
    }
    return result;
}

}  // namespace

NetPositionFilter NetPositionFilter::fromGlobals() {
    NetPositionFilter filter;
    filter.curDate = dates::fromText(functions::gCurDate);
    filter.pClosDate = dates::fromText(functions::gPClosDate);
    return filter;
}

namespace {

// The conditions of the filter on the trade rows, each value bound.
QString conditionsOf(const NetPositionFilter& filter, db::Binds& binds) {
    QString where = QStringLiteral(" AND T.TRADE_DATE >= :cur AND T.TRADE_DATE <= :cur");
    binds = db::Binds{{QStringLiteral(":cur"), dateBind(filter.curDate)}};
    auto add = [&](const QString& value, const QString& condition, const QString& placeholder) {
        if (value.isEmpty()) return;
        where += condition;
        binds << std::pair{placeholder, QVariant(value)};
    };
    add(filter.client, QStringLiteral(" AND T.CLIENTCODE = :client"), QStringLiteral(":client"));
    add(filter.branch, QStringLiteral(" AND P.BRANCHIND = :branch"), QStringLiteral(":branch"));
    add(filter.group, QStringLiteral(" AND P.GROUPCLIENT = :grp"), QStringLiteral(":grp"));
    add(filter.ctclShort,
        QStringLiteral(
            " AND SUBSTR(T.TRN_CTCLID, 1, 12) IN (SELECT SUBSTR(CTCLID, 1, 12) FROM sysadm.fobranchfile"
            " WHERE BRANCHCODE = :ctclshort)"),
        QStringLiteral(":ctclshort"));
    add(filter.ctclFull, QStringLiteral(" AND SUBSTR(T.TRN_CTCLID, 1, 12) = :ctclfull"),
        QStringLiteral(":ctclfull"));
    add(filter.neatId, QStringLiteral(" AND T.USERID = :neat"), QStringLiteral(":neat"));
    if (filter.todayOnly) where += QStringLiteral(" AND T.TRADESTATUS <> '13'");
    return where;
}

// The client-wise rows (never the summary) as groups.
void readClientGroups(db::Database& db, const NetPositionFilter& filter, GroupedRows& grouped) {
    db::Binds binds;
    const QString where = conditionsOf(filter, binds);
    readGrouped(db, where, binds, filter, grouped);
}

}  // namespace

QList<NetPositionRow> readNetPosition(db::Database& db, const NetPositionFilter& filter) {
    db::Binds binds;
    const QString where = conditionsOf(filter, binds);
    const QList<NetPositionRow> rows = readGroups(db, where, binds, filter);
    return filter.groupSummary ? summarise(rows) : rows;
}

QString netPositionViewerCaption() {
    return QStringLiteral("Statement of Securities Transaction Tax for Derivative ");
}

namespace {

QStringList netPositionCaptions() {
    return {"Ins Type", "Symbol",     "Expiry",   "Opt Type",   "Strike",  "BF Qty",
            "Pur Qty",  "Pur Value",  "Sale Qty", "Sale Value", "Net Qty", "Net Value",
            "Avg Rate", "Close Rate", "MTM",      "Obligation"};
}

QString netPositionTitle(const NetPositionFilter& filter) {
    return QStringLiteral("Net Position as on %1").arg(filter.curDate.toString(QStringLiteral("dd-MM-yyyy")));
}

QList<core::report::Column> netPositionColumns() {
    const QStringList captions = netPositionCaptions();
    QList<core::report::Column> columns;
    // The values, the MTM and the obligation are amounts; quantities and rates are not.
    const QStringList amounts = {"Pur Value", "Sale Value", "Net Value", "MTM", "Obligation"};
    for (int i = 0; i < captions.size(); ++i)
        columns << core::report::Column{captions[i], i >= 4, amounts.contains(captions[i])};
    return columns;
}

// The rows of a list as GroupedRows gives its own.
struct ListRows {
    const QList<NetPositionRow>& list;
    qsizetype size() const { return list.size(); }
    const NetPositionRow& row(qsizetype i) const { return list[i]; }
};

// The rows of the net position report: per group (a client, or a mobile number in the summary)
// its heading, its rows and its total; the grand total last.
template <class Rows>
class NetPositionReportRows : public core::report::RowSource {
public:
    NetPositionReportRows(const Rows& rows, const NetPositionFilter& filter) : rows_(rows) {
        // Grouped in the order of the rows; a row of the same client (or mobile number) as the
        // row before it is in that row's group.
        auto groupOf = [&](const NetPositionRow& r) {
            return filter.groupSummary ? QStringLiteral("Mobile No: %1").arg(r.mobile)
                                       : QStringLiteral("Client: %1 %2").arg(r.code, r.name).trimmed();
        };
        std::vector<std::vector<qsizetype>> members;
        QHash<QString, std::size_t> groupIndex;
        std::size_t current = 0;
        std::vector<Totals> totals;
        Totals inOrder;              // of every row as read
        bool returned = false;       // whether a group came back after another
        QString code, name, mobile;  // of the row before
        for (qsizetype i = 0; i < rows.size(); ++i) {
            decltype(auto) r = rows.row(i);
            const bool same =
                i > 0 && (filter.groupSummary ? mobile == r.mobile : code == r.code && name == r.name);
            if (!same) {
                const QString g = groupOf(r);
                auto at = groupIndex.constFind(g);
                if (at == groupIndex.constEnd()) {
                    at = groupIndex.insert(g, labels_.size());
                    labels_.push_back(g);
                    members.emplace_back();
                    totals.emplace_back();
                } else
                    returned = true;
                current = *at;
            }
            members[current].push_back(i);
            totals[current].add(r);
            inOrder.add(r);
            code = r.code;
            name = r.name;
            mobile = r.mobile;
        }
        entries_.reserve(static_cast<std::size_t>(rows.size()) + 2 * labels_.size() + 1);
        for (std::size_t gi = 0; gi < labels_.size(); ++gi) {
            entries_.push_back({core::report::RowKind::Group, static_cast<qsizetype>(gi)});
            for (const qsizetype i : members[gi]) entries_.push_back({core::report::RowKind::Data, i});
            entries_.push_back({core::report::RowKind::Total, static_cast<qsizetype>(gi)});
        }
        entries_.push_back({core::report::RowKind::Total, -1});
        // The grand total adds the rows in the order of the report: the order read unless a
        // group came back after another.
        totals_ = std::move(totals);
        if (!returned)
            grand_ = inOrder;
        else
            for (std::size_t gi = 0; gi < labels_.size(); ++gi)
                for (const qsizetype i : members[gi]) grand_.add(rows.row(i));
    }

    qsizetype rowCount() const override { return static_cast<qsizetype>(entries_.size()); }
    core::report::RowKind kind(qsizetype row) const override { return entries_[std::size_t(row)].kind; }

    void cells(qsizetype row, QStringList& cells) const override {
        using core::report::amountText;
        const Entry& e = entries_[std::size_t(row)];
        switch (e.kind) {
            case core::report::RowKind::Group:
                cells = QStringList{labels_[std::size_t(e.index)]};
                return;
            case core::report::RowKind::Total: {
                const Totals& t = e.index < 0 ? grand_ : totals_[std::size_t(e.index)];
                const Decimal zero(0);
                auto a = [&](const core::DecimalSum& s) { return amountText(s.value().valueOr(zero)); };
                cells = QStringList{e.index < 0 ? QStringLiteral("Grand Total") : QStringLiteral("Total"),
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    "",
                                    a(t.purValue),
                                    "",
                                    a(t.saleValue),
                                    "",
                                    a(t.netValue),
                                    "",
                                    "",
                                    a(t.mtm),
                                    a(t.obligation)};
                return;
            }
            case core::report::RowKind::Data: {
                decltype(auto) r = rows_.row(e.index);
                // The texts are written into the list's own (a row of many is made at a time).
                if (cells.size() != kColumns) cells.resize(kColumns);
                QString* c = cells.data();
                c[0] = r.instrumentType;
                c[1] = r.symbol;
                c[2] = expiryText(r.expiry);
                c[3] = r.optionType;
                setText(c[4], r.strike);
                setText(c[5], r.bfQty);
                setText(c[6], r.purQty);
                core::report::setAmountText(c[7], r.purValue);
                setText(c[8], r.saleQty);
                core::report::setAmountText(c[9], r.saleValue);
                setText(c[10], r.netQty);
                core::report::setAmountText(c[11], r.netValue);
                core::report::setAmountText(c[12], r.avgRate);
                core::report::setAmountText(c[13], r.closeRate);
                core::report::setAmountText(c[14], r.mtm);
                core::report::setAmountText(c[15], r.obligation);
                return;
            }
        }
    }

private:
    struct Totals {
        core::DecimalSum purValue, saleValue, netValue, mtm, obligation;
        void add(const NetPositionRow& r) {
            purValue.add(r.purValue);
            saleValue.add(r.saleValue);
            netValue.add(r.netValue);
            mtm.add(r.mtm);
            obligation.add(r.obligation);
        }
    };
    struct Entry {
        core::report::RowKind kind;
        qsizetype index;  // the row, or the group (-1: the grand total)
    };

    static constexpr qsizetype kColumns = 16;

    // text() into `cell`, keeping its buffer.
    static void setText(QString& cell, const Decimal& value) {
        const std::string text = value.toShortString();
        cell.resize(static_cast<qsizetype>(text.size()));
        QChar* to = cell.data();
        for (std::size_t i = 0; i < text.size(); ++i) to[i] = QLatin1Char(text[i]);
    }

    // An expiry as the report shows it; the few expiries of a report are written once each.
    const QString& expiryText(const QDate& expiry) const {
        for (const auto& [day, text] : expiries_)
            if (day == expiry) return text;
        expiries_.emplace_back(expiry, expiry.toString(QStringLiteral("dd-MM-yyyy")));
        return expiries_.back().second;
    }

    const Rows& rows_;
    mutable std::deque<std::pair<QDate, QString>> expiries_;
    std::vector<QString> labels_;
    std::vector<Entry> entries_;
    std::vector<Totals> totals_;
    Totals grand_;
};

}  // namespace

core::report::Report netPositionReport(const QList<NetPositionRow>& rows, const NetPositionFilter& filter) {
    core::report::Report report;
    report.title = netPositionTitle(filter);
    report.columns = netPositionColumns();
    const ListRows list{rows};
    const NetPositionReportRows<ListRows> source(list, filter);
    report.rows.reserve(source.rowCount());
    for (qsizetype i = 0; i < source.rowCount(); ++i) {
        QStringList cells;
        source.cells(i, cells);
        report.rows << core::report::Row{std::move(cells), source.kind(i)};
    }
    return report;
}

namespace {

// The report's rows made from the read as they are needed: from the groups of the read for the
// client-wise rows; the summary's rows, far fewer, are summed up first. `use` gets the title,
// the columns and the rows.
template <class Use>
void withNetPositionRows(db::Database& db, const NetPositionFilter& filter, const Use& use) {
    if (filter.groupSummary) {
        const QList<NetPositionRow> rows = readNetPosition(db, filter);
        const ListRows list{rows};
        use(NetPositionReportRows<ListRows>(list, filter));
    } else {
        GroupedRows grouped;
        readClientGroups(db, filter, grouped);
        use(NetPositionReportRows<GroupedRows>(grouped, filter));
    }
}

}  // namespace

void streamNetPosition(db::Database& db, const NetPositionFilter& filter, core::report::ReportSink& report) {
    withNetPositionRows(db, filter, [&](const core::report::RowSource& rows) {
        report.begin(netPositionTitle(filter), netPositionColumns());
        QStringList cells;
        for (qsizetype i = 0; i < rows.rowCount(); ++i) {
            rows.cells(i, cells);
            report.add(cells, rows.kind(i));
        }
    });
}

core::Outcome exportNetPosition(db::Database& db, const NetPositionFilter& filter, const QString& path) {
    core::Outcome outcome;
    try {
        withNetPositionRows(db, filter, [&](const core::report::RowSource& rows) {
            core::report::writeText(netPositionTitle(filter), netPositionColumns(), rows, path, 60);
        });
        outcome.changed = true;
    } catch (const db::DbError& e) {
        outcome.addMessage(e.message(), QStringLiteral("Error"), msg::Icon::Information);
    } catch (const std::runtime_error& e) {
        outcome.addMessage(QString::fromUtf8(e.what()), QStringLiteral("Error"), msg::Icon::Information);
    }
    return outcome;
}

namespace {

// The futures obligation summed over the futures rows one at a time. Per client and contract at
// a closing rate the MTM is the net quantity at the close less the sum of quantity x price +
// brokerage, NULL when either sum is; while every row with a quantity has a price too, those MTMs
// add up to the rows' own terms, whatever the groups. Nothing when some row has a quantity but no
// price: whether its quantity counts depends on the rest of its group.
std::optional<Decimal> futuresObligationOfRows(db::Database& db, const QDate& curDate,
                                               const QDate& pClosDate) {
    DayCloses dayCloses(db, curDate, pClosDate);
    db::Transaction tx(db);
    // The outer join with the client master brings a trade once for each master row of its client
    // code: joined only when some code is listed more than once.
    bool repeatedCodes = false;
    {
        db::Query q(db, QStringLiteral("SELECT PAR_CODE FROM sysadm.partymst WHERE PAR_CODE IS NOT NULL"
                                       " GROUP BY PAR_CODE HAVING COUNT(*) > 1"));
        q.exec();
        repeatedCodes = q.next();
    }
    db::RowReader q(
        db, QStringLiteral("SELECT T.INSTRUMENT_TYPE, T.TRN_QTY, T.TRADEPRICE, T.TRN_BROK,"
                           " T.SECURITYNAME, T.STRIKEPRICE, T.OPTIONTYPE FROM sysadm.fotrnmast T") +
                (repeatedCodes ? QStringLiteral(" LEFT JOIN sysadm.partymst P ON P.PAR_CODE = T.CLIENTCODE")
                               : QString()) +
                QStringLiteral(" WHERE SUBSTR(T.INSTRUMENT_TYPE, 1, 3) = 'FUT'"));
    const Decimal zero(0);
    // The closing rates of each price row pair matching a contract (the business date's close
    // unless it is missing or 0, then the previous close), per contract as read. A future takes
    // the price rows of any option type: its own is not looked at.
    std::unordered_map<std::string, std::vector<Decimal>> contracts;
    const QString anyOptionType;
    std::vector<Decimal> todayCloses, previousCloses;
    std::string key;
    Decimal total;
    bool any = false;
    while (q.next()) {
        const Decimal qty = q.decimal(1);
        if (qty.isNull()) continue;  // adds to no sum
        const Decimal price = q.decimal(2);
        if (price.isNull()) return std::nullopt;
        const std::optional<std::string_view> name = q.nullableText(4);
        const Decimal strike = q.decimal(5).valueOr(zero);
        key.clear();
        appendKeyPart(key, name);
        const Decimal::Int128 coefficient = strike.coefficient();
        const std::int16_t scale = std::int16_t(strike.scale());
        key.append(reinterpret_cast<const char*>(&coefficient), sizeof coefficient);
        key.append(reinterpret_cast<const char*>(&scale), sizeof scale);
        auto found = contracts.find(key);
        if (found == contracts.end()) {
            dayCloses.match(name, strike, true, anyOptionType, false, todayCloses, previousCloses);
            std::vector<Decimal> closes;
            for (const Decimal& today : todayCloses)
                for (const Decimal& previous : previousCloses) {
                    const Decimal t = today.valueOr(zero);
                    closes.push_back(t.isZero() ? previous.valueOr(zero) : t);
                }
            found = contracts.emplace(key, std::move(closes)).first;
        }
        const Decimal cost = qty * price + q.decimal(3).valueOr(zero);
        for (const Decimal& close : found->second) total += qty * close - cost;
        any = true;
    }
    return any ? total : Decimal::null();
}

}  // namespace

Decimal futuresObligation(db::Database& db, const QDate& curDate, const QDate& pClosDate) {
    if (const std::optional<Decimal> sum = futuresObligationOfRows(db, curDate, pClosDate)) return *sum;
    NetPositionFilter filter;
    filter.curDate = curDate;
    filter.pClosDate = pClosDate;
    core::DecimalSum sum;
    for (const NetPositionRow& row :
         readGroups(db, QStringLiteral(" AND SUBSTR(T.INSTRUMENT_TYPE, 1, 3) = 'FUT'"), {}, filter))
        sum.add(row.mtm);
    return sum.value();
}

Decimal optionsObligation(db::Database& db) {
    db::Transaction tx(db);
    db::RowReader q(db,
                    QStringLiteral("SELECT TRN_QTY, TRADEPRICE FROM sysadm.fotrnmast"
                                   " WHERE SUBSTR(INSTRUMENT_TYPE, 1, 3) = 'OPT' AND TRADESTATUS = '11'"));
    core::DecimalSum sum;
    while (q.next()) sum.add(q.decimal(0) * q.decimal(1));
    return sum.value().isNull() ? sum.value() : Decimal(0) - sum.value();
}

QString obligationText(const Decimal& value) {
    // Two decimals, half away from zero as the format of the amount rounds, grouped as every
    // money figure of the desk.
    return core::groupedFigure(core::report::amountText(value.valueOr(Decimal(0)), 2));
}

}  // namespace positions
