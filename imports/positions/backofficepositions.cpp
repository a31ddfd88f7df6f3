#include "imports/positions/backofficepositions.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "core/base/fieldreader.h"
#include "core/base/internedkeys.h"
#include "core/base/textpool.h"
#include "core/db/dialect.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "imports/positions/positionfigures.h"

namespace positions::backoffice {

QStringList ignoredClients(const QString& text) {
    QStringList codes = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    codes.removeDuplicates();
    return codes;
}

std::optional<QDate> latestRateDate(db::Database& backOffice) {
    db::Query latest(backOffice, QStringLiteral("SELECT MAX(WDATE) FROM sysadm.fodailyprice"));
    latest.exec();
    if (!latest.next() || latest.isNull(0)) return std::nullopt;
    const QDate day = latest.date(0);
    if (!day.isValid()) return std::nullopt;
    return day;
}

namespace {

// A position being summed: its quantity and the values of its row, the texts as ids of the read's
// text pool. Its row is made at the end, only when its quantity is not 0.
struct Position {
    core::DecimalSum quantity;
    core::Decimal strike;
    QDate expiry;
    int client = 0, instrumentType = 0, symbol = 0, contract = 0, optionType = 0, orgClientId = 0;
};

// The positions one spelling of a trade sums into: most often one (one member row, the client
// once in the client master), held here, else a run of the read's `into`.
struct Targets {
    int single = -1;
    std::size_t from = 0, to = 0;
};

// Appends a text id to a key of ids (fixed width: no separator needed).
void keyId(std::string& key, int id) {
    key.append(reinterpret_cast<const char*>(&id), sizeof id);
}

// A closing rate's key: contract and option type (ids of the text pool) and strike (by value).
void rateKey(std::string& key, int contract, int optionType, const core::Decimal& strike) {
    key.clear();
    keyId(key, contract);
    keyId(key, optionType);
    core::keyNumber(key, strike);
}

// The close of rateDate by contract, strike and option type (a missing option type is 'FX'): one
// close per contract, so that a position is one row whatever the number of its contract's price
// rows. Where the day has several rows of one contract, the latest written (the highest ROW_ID)
// gives the close, as the rate imports keep the newest row of a contract; a NULL close is 0.
// Rows without a contract or strike match nothing.
std::unordered_map<std::string, core::Decimal> readCloses(db::Database& backOffice, const QDate& rateDate,
                                                          core::NullableTextPool& texts) {
    std::unordered_map<std::string, core::Decimal> closes;
    db::Query rates(backOffice,
                    QStringLiteral("SELECT CONTNAME, STRIKEPRICE, COALESCE(OPTIONTYPE, 'FX'), CLOSPRICE"
                                   " FROM sysadm.fodailyprice WHERE WDATE = :rate_day"
                                   " AND CONTNAME IS NOT NULL AND STRIKEPRICE IS NOT NULL ORDER BY ROW_ID"));
    rates.exactNumbers().bind(QStringLiteral(":rate_day"), rateDate).exec();
    std::string key;
    while (rates.next()) {
        const QByteArray contract = rates.text(0).toUtf8();
        const QByteArray optionType = rates.text(2).toUtf8();
        rateKey(key, texts.intern(std::string_view(contract.constData(), std::size_t(contract.size()))),
                texts.intern(std::string_view(optionType.constData(), std::size_t(optionType.size()))),
                rates.decimal(1));
        closes[key] = rates.decimal(3).valueOr(core::Decimal(0));
    }
    return closes;
}

// A row of the member table (PARA) that keeps trades: its clearing member code (a row without one
// keeps none, as "<>" with NULL keeps no row) and its trading id (an id of the text pool).
struct Member {
    std::string code;
    int tradingId = 0;
};

std::vector<Member> readMembers(db::Database& backOffice, core::NullableTextPool& texts) {
    std::vector<Member> members;
    db::Query para(backOffice, QStringLiteral("SELECT FOCMID, NSETRDID FROM sysadm.para"));
    para.exec();
    while (para.next()) {
        if (para.isNull(0)) continue;
        Member m;
        m.code = para.text(0).toStdString();
        if (!para.isNull(1)) {
            const std::string tradingId = para.text(1).toStdString();
            m.tradingId = texts.intern(std::string_view(tradingId));
        }
        members.push_back(std::move(m));
    }
    return members;
}

}  // namespace

// What the trades summed into: the positions, their texts and the closes they are matched with.
struct OpenPositions::Summed {
    core::NullableTextPool texts;
    std::vector<Position> positions;
    std::unordered_map<std::string, core::Decimal> closes;
};

OpenPositions::~OpenPositions() = default;

// The trades are read one by one and summed here into positions, then each position is matched
// with the one close of its contract (readCloses): no close gives the price 0, and several price
// rows of the contract never make the position twice. The back office's own grouping of a million
// trades costs several times their reading, and matched there the join costs a search of the
// day's rates for every trade where its only index is the date.
//
// The joins are made here too, as the database makes them: a trade counts once for each member
// row whose code is not its client's, and once for each row of the client master holding its
// client's code (once, with no client, where none does); a look-up of the master for each of a
// million trades costs the back office more than their reading.
//
// Grouped as the database groups: texts by their bytes, NULL apart from the empty text and all
// NULLs together, the expiry as stored, the strike by its value (5 and 5.00 together), the
// quantity summed exactly with NULLs passed over; a position whose quantities are all NULL or
// sum to 0 is no row. The rows follow the positions in the order their first trades came.
OpenPositions::OpenPositions(db::Database& backOffice, const QDate& businessDate, const QDate& rateDate,
                             const QStringList& ignored)
    : summed_(std::make_unique<Summed>()) {
    // Each ignored code is a placeholder of its own: the statement's text depends on their
    // number only.
    QString notIgnored;
    db::Binds binds{{QStringLiteral(":business_day"), businessDate}};
    if (!ignored.isEmpty()) {
        QStringList placeholders;
        for (qsizetype i = 0; i < ignored.size(); ++i) {
            placeholders << QStringLiteral(":ignored%1").arg(i);
            binds.append({placeholders.back(), ignored[i]});
        }
        notIgnored =
            QStringLiteral(" AND F.CLIENTCODE NOT IN (%1)").arg(placeholders.join(QStringLiteral(", ")));
    }
    // Whether the trade's TMID is its ORGCLIENTID, both empty counting as equal.
    const QString ownTrade =
        backOffice.dialect().notDistinct(QStringLiteral("F.TMID"), QStringLiteral("F.ORGCLIENTID"));
    const QString statement =
        QStringLiteral(
            "SELECT F.CLIENTCODE, F.INSTRUMENT_TYPE, F.SYMBOL, F.SECURITYNAME, F.EXPIRYDATE, F.OPTIONTYPE,"
            " F.STRIKEPRICE, %1, F.TRN_QTY"
            " FROM sysadm.fotrnmast F"
            " WHERE F.TRADE_DATE <= :business_day AND F.EXPIRYDATE >= :business_day"
            " AND F.TRADESTATUS NOT IN ('BF', 'CF') AND F.CLIENTCODE IS NOT NULL%2")
            .arg(ownTrade, notIgnored);
    constexpr int kClient = 0, kInstrumentType = 1, kSymbol = 2, kContract = 3, kExpiry = 4, kOptionType = 5,
                  kStrike = 6, kOwnTrade = 7, kQuantity = 8;

    // Every text of the positions (and of the members and closes they are matched with) once,
    // NULL apart from the empty text: a position is keyed by the ids of its texts.
    core::NullableTextPool& texts = summed_->texts;
    const std::vector<Member> members = readMembers(backOffice, texts);
    summed_->closes = readCloses(backOffice, rateDate, texts);

    // The positions by their values, and the trades' stored values by the positions they sum
    // into (one for each member row and client master row they join; a run of `into`): a row
    // costs a look-up of its bytes; a strike stored differently (5, 5.00) is read as a number
    // only once for each spelling.
    core::Interned<Position> positions;
    core::Interned<Targets> stored;
    std::vector<int> into;
    std::string storedKey, valueKey;
    // Per column, its text of the last new spelling: new positions of one client, or of one
    // contract, mostly follow each other.
    core::RepeatedText last[kOwnTrade];
    {
        // On PostgreSQL the readers' bound values live in a transaction; nothing is written.
        db::Transaction read(backOffice);
        // How many rows of the client master hold each text id.
        std::vector<int> masterRows;
        {
            db::RowReader master(
                backOffice,
                QStringLiteral("SELECT PAR_CODE FROM sysadm.PARTYMST WHERE PAR_CODE IS NOT NULL"));
            while (master.next()) {
                const auto id = std::size_t(texts.intern(master.text(0)));
                if (id >= masterRows.size()) masterRows.resize(id + 1, 0);
                ++masterRows[id];
            }
        }
        db::RowReader trades(backOffice, statement, binds);
        while (trades.next()) {
            storedKey.clear();
            for (int column = kClient; column <= kOwnTrade; ++column) {
                const std::optional<std::string_view> value =
                    column == kStrike ? trades.numberText(column) : trades.nullableText(column);
                core::keyText(storedKey, value.value_or(std::string_view()), !value);
            }
            const int spelling = stored.find(storedKey, [&] {
                const std::string_view client = trades.text(kClient);
                const int clientId = last[kClient].intern(texts, client);
                const int masterCount =
                    std::size_t(clientId) < masterRows.size() ? masterRows[std::size_t(clientId)] : 0;
                const int code = masterCount > 0 ? clientId : 0;
                const bool own = trades.boolean(kOwnTrade);
                Position p;
                p.client = code;
                p.instrumentType = last[kInstrumentType].intern(texts, trades.nullableText(kInstrumentType));
                p.symbol = last[kSymbol].intern(texts, trades.nullableText(kSymbol));
                p.contract = last[kContract].intern(texts, trades.nullableText(kContract));
                p.optionType = last[kOptionType].intern(texts, trades.nullableText(kOptionType));
                p.strike = trades.decimal(kStrike);
                // The expiry groups as stored; its day is read once for the position.
                const int expiry = last[kExpiry].intern(texts, trades.nullableText(kExpiry));
                const std::size_t from = into.size();
                for (const Member& member : members) {
                    if (client == member.code) continue;
                    p.orgClientId = own ? member.tradingId : code;
                    valueKey.clear();
                    for (const int id : {p.client, p.instrumentType, p.symbol, p.contract, expiry,
                                         p.optionType, p.orgClientId})
                        keyId(valueKey, id);
                    core::keyNumber(valueKey, p.strike);
                    const int position = positions.find(valueKey, [&] {
                        Position made = p;
                        made.expiry = trades.date(kExpiry);
                        return made;
                    });
                    into.insert(into.end(), std::size_t(std::max(masterCount, 1)), position);
                }
                Targets targets;
                if (into.size() - from == 1) {
                    targets.single = into.back();
                    into.pop_back();
                } else {
                    targets.from = from;
                    targets.to = into.size();
                }
                return targets;
            });
            const core::Decimal quantity = trades.decimal(kQuantity);
            const Targets& targets = stored[spelling];
            if (targets.single >= 0)
                positions[targets.single].quantity.add(quantity);
            else
                for (std::size_t i = targets.from; i < targets.to; ++i)
                    positions[into[i]].quantity.add(quantity);
        }
    }

    summed_->positions = std::move(positions.values());
}

void OpenPositions::forEachRow(const std::function<void(const ps03::OpeningRow&)>& each) const {
    const core::NullableTextPool& texts = summed_->texts;
    ps03::OpeningRow row;
    std::string key;
    for (const Position& position : summed_->positions) {
        const core::Decimal quantity = position.quantity.value();
        if (quantity.isNull() || quantity.isZero()) continue;
        row.client = texts.text(position.client);
        row.instrumentType = texts.text(position.instrumentType);
        row.symbol = texts.text(position.symbol);
        row.contract = texts.text(position.contract);
        row.expiry = position.expiry;
        row.optionType = texts.text(position.optionType);
        row.strike = position.strike;
        row.orgClientId = texts.text(position.orgClientId);
        row.quantity = quantity;
        // A close may match where contract, option type and strike are there; else the price is 0.
        row.price = core::Decimal(0);
        if (position.contract != 0 && position.optionType != 0 && !position.strike.isNull()) {
            rateKey(key, position.contract, position.optionType, position.strike);
            const auto found = summed_->closes.find(key);
            if (found != summed_->closes.end()) row.price = found->second;
        }
        each(row);
    }
}

QString unstorable(const OpenPositions& positions) {
    core::ProblemList problems;
    positions.forEachRow([&](const ps03::OpeningRow& row) {
        QString problem;
        for (const auto& [field, value, bound] : {std::tuple{"TRN_QTY", &row.quantity, &figures::kQuantity},
                                                  std::tuple{"STRIKEPRICE", &row.strike, &figures::kPrice},
                                                  std::tuple{"CLOSPRICE", &row.price, &figures::kPrice}}) {
            problem = figures::problem(*value, *bound);
            if (!problem.isEmpty()) {
                problem = QLatin1String(field) + QLatin1Char(' ') + problem;
                break;
            }
        }
        if (problem.isEmpty()) problem = figures::worthProblem(row.quantity, row.price);
        if (problem.isEmpty()) return;
        const QString who = row.client.isEmpty() ? QStringLiteral("The clients the client master lacks")
                                                 : QStringLiteral("Client ") + core::shownField(row.client);
        problems.add(QStringLiteral("%1, %2 (%3, strike %4): %5.")
                         .arg(who, core::shownField(row.contract), core::shownField(row.optionType),
                              QString::fromStdString(row.strike.toShortString()), problem));
    });
    return problems.lines().join(QLatin1Char('\n'));
}

std::vector<ps03::OpeningRow> openPositions(db::Database& backOffice, const QDate& businessDate,
                                            const QDate& rateDate, const QStringList& ignored) {
    std::vector<ps03::OpeningRow> rows;
    OpenPositions(backOffice, businessDate, rateDate, ignored).forEachRow([&](const ps03::OpeningRow& row) {
        rows.push_back(row);
    });
    return rows;
}

}  // namespace positions::backoffice
