/*
 * Does the database work of the margin calculator: lists symbols and open positions, replaces a
 * client's what-if rows and loads what the calculation needs. Loading starts from the stored
 * what-if rows, which determine the symbols, expiries and strikes whose risk rows are worth
 * decoding, and then adds the exposure rates. Risk rows are put in ROW_ID order because the
 * calculation picks first matches. Replacing and loading are meant to run inside a transaction
 * opened by the caller.
 */
#include "margin/calc/spancalstore.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <unordered_map>

#include "core/db/bulkinserter.h"
#include "core/db/query.h"
#include "core/db/rowreader.h"

namespace margincalc {

using core::Decimal;

namespace {

// An invalid date becomes kNoDay, the value the calculation tests for a missing expiry.
span::Day dayOf(const QDate& date) {
    return date.isValid() ? static_cast<span::Day>(date.toJulianDay()) : span::kNoDay;
}

// Makes an owned copy, since a string_view only points at text held elsewhere.
std::string textOf(const db::RowReader& rows, int column) {
    const std::string_view t = rows.text(column);
    return std::string(t.data(), t.size());
}

}  // namespace

QStringList SpanCalStore::contractSymbols() {
    db::Query q(db_, QStringLiteral("SELECT DISTINCT SYMBOL FROM sysadm.contracts WHERE SYMBOL IS NOT NULL"
                                    " ORDER BY SYMBOL"));
    q.exec();
    QStringList symbols;
    while (q.next()) symbols << q.text(0);
    return symbols;
}

std::vector<OpenPosition> SpanCalStore::openPositions(const QString& client, const QDate& upto,
                                                      const QString& symbol) {
    // Nets trades up to and including the date, for contracts expiring on that day or later;
    // contracts whose quantities cancel out are dropped. A null strike is shown as 0. Grouping
    // uses the stored option type, not the translated one, so two stored types starting with 'C'
    // give two 'CAL' rows.
    QString sql = QStringLiteral(
        "SELECT CASE SUBSTR(INSTRUMENT_TYPE, 1, 3) WHEN 'FUT' THEN 'FUTURE' WHEN 'OPT' THEN 'OPTION' END,"
        " SYMBOL, EXPIRYDATE, COALESCE(STRIKEPRICE, 0),"
        " CASE SUBSTR(OPTIONTYPE, 1, 1) WHEN 'C' THEN 'CAL' WHEN 'P' THEN 'PUT' ELSE 'FUT' END, SUM(TRN_QTY)"
        " FROM sysadm.fotrnmast"
        " WHERE TRADE_DATE <= :upto AND EXPIRYDATE >= :upto AND TRADESTATUS NOT IN ('BF', 'CF')"
        " AND CLIENTCODE = :client");
    // The placeholder is present only with a symbol, so the bind further down carries the same
    // condition.
    if (!symbol.isEmpty()) sql += QStringLiteral(" AND SYMBOL = :symbol");
    sql += QStringLiteral(
        " GROUP BY SUBSTR(INSTRUMENT_TYPE, 1, 3), SYMBOL, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE"
        " HAVING SUM(TRN_QTY) <> 0 ORDER BY SYMBOL, EXPIRYDATE, 1, STRIKEPRICE, OPTIONTYPE");
    db::Query q(db_, sql);
    q.exactNumbers();
    // An invalid date binds as NULL: the conditions on it hold for no row.
    q.bind(QStringLiteral(":upto"), upto.isValid() ? QVariant(upto) : QVariant(QMetaType(QMetaType::QDate)));
    q.bind(QStringLiteral(":client"), client);
    if (!symbol.isEmpty()) q.bind(QStringLiteral(":symbol"), symbol);
    q.exec();
    std::vector<OpenPosition> rows;
    while (q.next()) rows.push_back({q.text(0), q.text(1), q.date(2), q.decimal(3), q.text(4), q.decimal(5)});
    return rows;
}

// Deletes first and inserts afterwards, so it needs the caller's transaction: otherwise a failed
// insert would leave the client without the old rows. Empty `rows` simply clears the client.
void SpanCalStore::replaceRows(const QString& client, const std::vector<MarginRow>& rows) {
    db_.exec(QStringLiteral("DELETE FROM sysadm.margincal WHERE CODE = :code"),
             {{QStringLiteral(":code"), client}});
    // The chained calls in the loop supply the values in this column order, so a change here must
    // be repeated there.
    db::BulkInserter insert(db_, QStringLiteral("sysadm.margincal"),
                            {QStringLiteral("CODE"), QStringLiteral("INS_TYPE"), QStringLiteral("INSTRUMENT"),
                             QStringLiteral("EXPIRYDATE"), QStringLiteral("STRIKEPRICE"),
                             QStringLiteral("OPTIONTYPE"), QStringLiteral("NETPOS")});
    for (const MarginRow& row : rows) {
        // NUMBER(14,2): the strike is stored at two decimals, half away from zero.
        insert.text(client)
            .text(row.insType)
            .text(row.instrument)
            .date(row.expiry)
            .decimal(row.strike.round(2))
            .text(row.optionType)
            .decimal(row.netPos)
            .endRow();
    }
    insert.finish();
}

// Fills positions, risk rows and exposure rates; the position date and the non-spread expiry are
// left for the caller to set.
Inputs SpanCalStore::readInputs(const QString& client) {
    Inputs in;
    {
        // No order is requested, because the calculation sums positions by key and does not depend
        // on their sequence.
        db::Query q(db_,
                    QStringLiteral("SELECT INS_TYPE, INSTRUMENT, EXPIRYDATE, STRIKEPRICE, OPTIONTYPE, NETPOS"
                                   " FROM sysadm.margincal WHERE CODE = :code"));
        q.exactNumbers();
        q.bind(QStringLiteral(":code"), client).exec();
        while (q.next()) {
            Position& p = in.positions.emplace_back();
            p.insType = q.text(0).toStdString();
            p.instrument = q.text(1).toStdString();
            p.expiry = dayOf(q.date(2));
            p.strike = q.decimal(3);
            p.optionType = q.text(4).toStdString();
            p.netPos = q.decimal(5);
        }
    }
    // Without positions there are no symbols to look up, so the two remaining reads are skipped.
    if (in.positions.empty()) return in;

    // The risk rows of the client's symbols, in one read. The reader takes no bound values on
    // PostgreSQL: there the code comes from a setting of the transaction.
    //
    // A row's figures are decoded only when some computation can reach it: every row without an
    // expiry, every 'S' row and every row with a spread rate, and the rows of an expiry the
    // client holds, options only at a strike the client holds at that expiry. The rows kept
    // stay in the order stored, so the first price or rate row of a kind is the table's first.
    std::unordered_map<std::string, std::map<span::Day, std::vector<Decimal>>> held;
    // Symbol to expiry to strikes. The strikes of futures are included too, which can only let a
    // few more option rows through.
    for (const Position& p : in.positions) held[p.instrument][p.expiry].push_back(p.strike);
    // A cheap first filter that may keep too much but must not drop a row the calculation would
    // match, since the calculation compares again. If a client holds strike 100 at an expiry, an
    // option row there at 110 is skipped, while a futures row of that expiry is kept.
    const auto reachable = [&held](const std::string& symbol, span::Day expiry, std::string_view indexType,
                                   const Decimal& strike) {
        const auto bySymbol = held.find(symbol);
        if (bySymbol == held.end()) return false;
        const auto byExpiry = bySymbol->second.find(expiry);
        if (byExpiry == bySymbol->second.end()) return false;
        if (indexType == "FUT") return true;
        for (const Decimal& k : byExpiry->second)
            if (k == strike) return true;
        return false;
    };

    // The reads below go by position: the five columns here are 0 to 4, the sixteen scenarios 5 to
    // 20, then spread 21, delta 22, strike 23, call/put flag 24 and ROW_ID 25. Inserting a column
    // or changing kScenarios shifts these numbers.
    QString columns = QStringLiteral("SYMBOL, INSTRUMENT_TYPE, INDEXTYPE, EXPDATE, PRICE");
    for (int i = 1; i <= span::kScenarios; ++i)
        columns += QStringLiteral(", PARA%1").arg(i, 2, 10, QLatin1Char('0'));
    columns += QStringLiteral(", SPREADVAL, DELTA, STRIKEPRICE, CALLPUTFLAG, ROW_ID");
    QString code = QStringLiteral(":code");
    db::Binds binds{{QStringLiteral(":code"), client}};
    if (db_.backend() == db::Backend::Postgres) {
        // The setting has to be in place before the query runs, in the same transaction and under
        // the same name. The binds are emptied because the query text then no longer contains
        // :code.
        db::setTransactionSetting(db_, QStringLiteral("brenit.calc_client"), client);
        code = QStringLiteral("current_setting('brenit.calc_client')");
        binds.clear();
    }
    {
        db::RowReader rows(db_,
                           QStringLiteral("SELECT %1 FROM system.repcat$_param_file WHERE SYMBOL IN"
                                          " (SELECT INSTRUMENT FROM sysadm.margincal WHERE CODE = %2)")
                               .arg(columns, code),
                           binds);
        std::vector<std::pair<qint64, span::RiskRow>> kept;
        std::array<Decimal, span::kScenarios> scenarios;
        std::string symbol;
        while (rows.next()) {
            const std::string_view kind = rows.text(1);
            const span::Day expiry = dayOf(rows.date(3));
            const Decimal spread = rows.decimal(21);
            const Decimal strike = rows.decimal(23);
            symbol.assign(rows.text(0));
            // Rows with a spread rate stay whatever their expiry, because spreadCharge takes its
            // rate from the first fitting row of the underlying. 'S' rows stay for the short
            // option minimum, and rows without an expiry because one of them gives the
            // underlying's price.
            if (expiry != span::kNoDay && kind != "S" && (spread.isNull() || spread.isZero()) &&
                !reachable(symbol, expiry, rows.text(2), strike))
                continue;
            // Both names refer to the new element inside `kept`, so the row is filled in place;
            // the next emplace_back may move it.
            auto& [rowId, r] = kept.emplace_back();
            rowId = rows.integer(25);
            r.symbol = symbol;
            r.kind = std::string(kind);
            r.indexType = textOf(rows, 2);
            r.expiry = expiry;
            r.price = rows.decimal(4);
            for (int i = 0; i < span::kScenarios; ++i)
                scenarios[static_cast<std::size_t>(i)] = rows.decimal(5 + i);
            // The scenarios array is reused between rows, and the loop above overwrites each of
            // its entries before this point.
            r.scenarios = span::RiskArray(scenarios);
            r.spread = spread;
            r.delta = rows.decimal(22);
            r.strike = strike;
            r.callPut = textOf(rows, 24);
        }
        // In the order stored: the first price or rate row of a kind is the table's first.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        in.riskRows.reserve(kept.size());
        for (auto& entry : kept) in.riskRows.push_back(std::move(entry.second));
    }
    {
        // try_emplace keeps the first rate per instrument, and the ROW_ID order makes that the
        // lowest id: with rate 3 at id 10 and rate 5 at id 12, 3 is used. A null in the first row
        // is kept as well, and the calculation then counts it as 0.
        db::Query q(db_,
                    QStringLiteral("SELECT INSTRUMENT, MTMVALPER FROM sysadm.FOMTMPER WHERE INSTRUMENT IN"
                                   " (SELECT INSTRUMENT FROM sysadm.margincal WHERE CODE = :code)"
                                   " ORDER BY ROW_ID"));
        q.exactNumbers();
        q.bind(QStringLiteral(":code"), client).exec();
        while (q.next()) in.exposureRates.try_emplace(q.text(0).toStdString(), q.decimal(1));
    }
    return in;
}

}  // namespace margincalc
