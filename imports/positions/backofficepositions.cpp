#include "imports/positions/backofficepositions.h"

#include <QHash>
#include <algorithm>
#include <deque>
#include <unordered_map>

#include "core/base/internedkeys.h"
#include "core/db/dialect.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"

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

// A closing rate's key: contract, strike (exact, trailing zeros aside) and option type.
QString rateKey(const QString& contract, const core::Decimal& strike, const QString& optionType) {
    return contract + QChar(0x1F) + QString::fromStdString(strike.normalized().toString()) + QChar(0x1F) +
           optionType;
}

// The closes of rateDate by contract, strike and option type (a missing option type is 'FX'),
// each price row once: a NULL close as 0. Rows without a contract or strike match nothing.
QHash<QString, std::vector<core::Decimal>> readCloses(db::Database& backOffice, const QDate& rateDate) {
    QHash<QString, std::vector<core::Decimal>> closes;
    db::Query rates(backOffice,
                    QStringLiteral("SELECT CONTNAME, STRIKEPRICE, COALESCE(OPTIONTYPE, 'FX'), CLOSPRICE"
                                   " FROM sysadm.fodailyprice WHERE WDATE = :rate_day"
                                   " AND CONTNAME IS NOT NULL AND STRIKEPRICE IS NOT NULL"));
    rates.exactNumbers().bind(QStringLiteral(":rate_day"), rateDate).exec();
    while (rates.next())
        closes[rateKey(rates.text(0), rates.decimal(1), rates.text(2))].push_back(
            rates.decimal(3).valueOr(core::Decimal(0)));
    return closes;
}

// A position being summed: its quantity and its row, as the first of its trades names it.
struct Position {
    core::DecimalSum quantity;
    std::size_t row = 0;
    bool priced = false;  // contract, option type and strike are there: a close may match
};

// A row of the member table (PARA) that keeps trades: its clearing member code (a row without one
// keeps none, as "<>" with NULL keeps no row) and its trading id.
struct Member {
    std::string code;
    std::optional<std::string> tradingId;
};

std::vector<Member> readMembers(db::Database& backOffice) {
    std::vector<Member> members;
    db::Query para(backOffice, QStringLiteral("SELECT FOCMID, NSETRDID FROM sysadm.para"));
    para.exec();
    while (para.next()) {
        if (para.isNull(0)) continue;
        Member m;
        m.code = para.text(0).toStdString();
        if (!para.isNull(1)) m.tradingId = para.text(1).toStdString();
        members.push_back(std::move(m));
    }
    return members;
}

}  // namespace

// The trades are read one by one and summed here into positions, then each position is matched
// with the closes of its contract, as the outer join of the rates would: no close gives the
// price 0, and each distinct close of several a row of its own whose quantity counts the position
// once per price row of that close (the join's rows). The back office's own grouping of a million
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
// sum to 0 is no row.
std::vector<ps03::OpeningRow> openPositions(db::Database& backOffice, const QDate& businessDate,
                                            const QDate& rateDate, const QStringList& ignored) {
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
    const std::vector<Member> members = readMembers(backOffice);
    const QHash<QString, std::vector<core::Decimal>> closes = readCloses(backOffice, rateDate);

    // The positions by their values, and the trades' stored values by the positions they sum
    // into (one for each member row and client master row they join): a row costs a look-up of
    // its bytes; a strike stored differently (5, 5.00) is read as a number only once for each
    // spelling.
    core::Interned<Position> positions;
    core::Interned<std::vector<int>> stored;  // the value: the positions
    std::deque<ps03::OpeningRow> named;       // the positions' rows: a deque, so that none moves as it grows
    core::Interned<QString> texts;
    std::string storedKey, valueKey, textKey;
    // A text of the positions' rows (a client, a contract) made once, then shared by them.
    const auto shared = [&](std::string_view text) {
        textKey.assign(text);
        return texts[texts.find(textKey, [&] { return db::textOf(text); })];
    };
    {
        // On PostgreSQL the readers' bound values live in a transaction; nothing is written.
        db::Transaction read(backOffice);
        // How many rows of the client master hold each code.
        std::unordered_map<std::string, int> masterRows;
        {
            db::RowReader master(
                backOffice,
                QStringLiteral("SELECT PAR_CODE FROM sysadm.PARTYMST WHERE PAR_CODE IS NOT NULL"));
            while (master.next()) ++masterRows[std::string(master.text(0))];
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
                const auto inMaster = masterRows.find(std::string(client));
                const int masterCount = inMaster == masterRows.end() ? 0 : inMaster->second;
                const std::optional<std::string_view> code =
                    masterCount > 0 ? std::optional<std::string_view>(client) : std::nullopt;
                const bool own = trades.boolean(kOwnTrade);
                const core::Decimal strike = trades.decimal(kStrike);
                std::vector<int> into;
                for (const Member& member : members) {
                    if (client == member.code) continue;
                    const std::optional<std::string_view> orgClientId =
                        own ? (member.tradingId ? std::optional<std::string_view>(*member.tradingId)
                                                : std::nullopt)
                            : code;
                    valueKey.clear();
                    core::keyText(valueKey, code.value_or(std::string_view()), !code);
                    for (int column = kInstrumentType; column <= kOptionType; ++column) {
                        const std::optional<std::string_view> value = trades.nullableText(column);
                        core::keyText(valueKey, value.value_or(std::string_view()), !value);
                    }
                    core::keyNumber(valueKey, strike);
                    core::keyText(valueKey, orgClientId.value_or(std::string_view()), !orgClientId);
                    const int position = positions.find(valueKey, [&] {
                        ps03::OpeningRow& row = named.emplace_back();
                        row.client = shared(code.value_or(std::string_view()));
                        row.instrumentType = shared(trades.text(kInstrumentType));
                        row.symbol = shared(trades.text(kSymbol));
                        row.contract = shared(trades.text(kContract));
                        row.expiry = trades.date(kExpiry);
                        row.optionType = shared(trades.text(kOptionType));
                        row.strike = strike;
                        row.orgClientId = shared(orgClientId.value_or(std::string_view()));
                        Position p;
                        p.row = named.size() - 1;
                        p.priced =
                            !trades.isNull(kContract) && !trades.isNull(kOptionType) && !strike.isNull();
                        return p;
                    });
                    into.insert(into.end(), std::size_t(std::max(masterCount, 1)), position);
                }
                return into;
            });
            const core::Decimal quantity = trades.decimal(kQuantity);
            for (const int position : stored[spelling]) positions[position].quantity.add(quantity);
        }
    }

    std::vector<ps03::OpeningRow> rows;
    rows.reserve(std::size_t(positions.size()));
    for (const Position& position : positions.values()) {
        const core::Decimal quantity = position.quantity.value();
        if (quantity.isNull() || quantity.isZero()) continue;
        ps03::OpeningRow& row = named[position.row];
        const std::vector<core::Decimal>* matched = nullptr;
        if (position.priced) {
            const auto found = closes.constFind(rateKey(row.contract, row.strike, row.optionType));
            if (found != closes.constEnd()) matched = &*found;
        }
        if (matched == nullptr) {
            row.quantity = quantity;
            row.price = core::Decimal(0);
            rows.push_back(std::move(row));
            continue;
        }
        // Each distinct close once, in the order the rates gave them.
        std::vector<std::pair<core::Decimal, int>> prices;
        for (const core::Decimal& close : *matched) {
            auto same = std::find_if(prices.begin(), prices.end(),
                                     [&](const auto& p) { return p.first.sameAs(close); });
            if (same == prices.end())
                prices.emplace_back(close, 1);
            else
                ++same->second;
        }
        for (std::size_t i = 0; i < prices.size(); ++i) {
            const auto& [close, count] = prices[i];
            ps03::OpeningRow& priced = rows.emplace_back(i + 1 < prices.size() ? row : std::move(row));
            priced.price = close;
            priced.quantity = quantity * core::Decimal(count);
        }
    }
    return rows;
}

}  // namespace positions::backoffice
