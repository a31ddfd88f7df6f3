/*
 * Checks the margins that a SpanMarginStage rebuild writes to sysadm.FOMARG by computing them a
 * second time in SQL and comparing the two results pair by pair. marginStatement() assembles one
 * WITH query from small string helpers, GeneratedDay fills the input tables from a seed, and
 * readFigures() loads either side into a hash keyed by client and symbol. For each seed the test
 * empties the input tables, writes a day, rebuilds and commits, and only then reads both sides.
 * The query's columns, the SELECT on FOMARG, Figures::values and the names used in failure
 * messages are matched by position alone, so they have to change together.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QHash>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <tuple>

#include "core/db/query.h"
#include "core/db/transaction.h"
#include "monitor/refresh/spanmargin.h"
#include "monitor/tests/refreshtestdata.h"
#include "testsupport/databasetest.h"
#include "testsupport/fixedclock.h"

using core::Decimal;

// SYSADM.FOMARG of the SPAN stage against the margin statement itself, written here as one
// set-wise query in portable SQL (branch A with its members A1 to A4, branch B with its three
// nettings, branch C with its members C1 to C3, then the flag and SPAN_NEW adjustments) and run
// by the database over generated days: joins, NULLs and duplicate rows come out of the database,
// not out of a second reading of the same rules.

namespace {

using namespace refreshtest;

// Each %1 in the pattern gets the same two-digit number, so "M.TRN_QTY * R.PARA%1 AS P%1" becomes
// M.TRN_QTY * R.PARA01 AS P01 and so on up to 16. marginStatement() turns one such list into an OR
// chain by replacing the comma and space, which works only while the pattern itself contains no
// such pair.
QString paraList(const QString& pattern) {
    QStringList items;
    for (int i = 1; i <= 16; ++i) items << pattern.arg(i, 2, 10, QLatin1Char('0'));
    return items.join(QStringLiteral(", "));
}

// NULL passes neither comparison and falls to ELSE, so it counts as 0 here instead of making the
// result NULL.
QString sign(const QString& x) {
    return QStringLiteral("(CASE WHEN %1 > 0 THEN 1 WHEN %1 < 0 THEN -1 ELSE 0 END)").arg(x);
}

// N = 0 when a and b have one sign, else -b when |a| >= |b|, else a.
QString netting(const QString& a, const QString& b) {
    // Branch B applies this three times. With 100, -30 and -60 in the three months, N1 = 30 leaves
    // 70 and 0; N2 = 0 because the second month is now flat; N3 = 60 leaves 10 and 0. So 10 is
    // charged in full at the first month's price, 30 / 3 = 10 at the second's and 60 / 3 = 20 at
    // the third's.
    return QStringLiteral("(CASE WHEN %1 = %2 THEN 0 WHEN ABS(%3) >= ABS(%4) THEN -(%4) ELSE %3 END)")
        .arg(sign(a), sign(b), a, b);
}

// Returns text and runs nothing. Two things vary with the database: the rounding, which comes from
// its dialect, and the name of the row-wise maximum, which the sqlite flag selects.
QString marginStatement(const db::Database& db, bool sqlite) {
    const db::Dialect& d = db.dialect();
    const auto round = [&d](const QString& x, int places) { return d.round(x, QString::number(places)); };
    // Matches a position to the risk rows of its own contract. A missing strike equals 0, and a
    // blank call/put flag becomes 'F', the first letter of the option type 'FX', so futures find
    // their rows too. INSTRUMENT_TYPE is not tested here, so a contract with both a 'C' row and an
    // untyped row matches twice; DQ narrows this to untyped rows itself.
    const QString contractJoin = QStringLiteral(
        "R.SYMBOL = M.SYMBOL AND R.EXPDATE = M.EXPIRYDATE AND COALESCE(R.STRIKEPRICE, 0) = "
        "COALESCE(M.STRIKEPRICE, 0) AND R.INDEXTYPE = SUBSTR(M.INSTRUMENT_TYPE, 1, 3) AND "
        "COALESCE(NULLIF(TRIM(R.CALLPUTFLAG), ''), 'F') = SUBSTR(M.OPTIONTYPE, 1, 1)");
    QStringList sums;
    for (int i = 1; i <= 16; ++i) sums << QStringLiteral("SUM(P%1) AS P%1").arg(i, 2, 10, QLatin1Char('0'));
    // Rows of A34 carry no scenario values, so sixteen zeros bring them to the width of L1 for the
    // UNION ALL in L2.
    QStringList zeros;
    for (int i = 1; i <= 16; ++i) zeros << QStringLiteral("0");
    const QString anyNull =
        paraList(QStringLiteral("P%1 IS NULL")).replace(QStringLiteral(", "), QStringLiteral(" OR "));
    // SQLite's MAX with several arguments gives NULL when one of them is NULL, while PostgreSQL's
    // GREATEST skips NULLs. The CASE in front makes both give NULL as soon as one scenario sum is
    // NULL.
    const QString greatest = QStringLiteral("CASE WHEN %1 THEN NULL ELSE %2(%3) END")
                                 .arg(anyNull, sqlite ? QStringLiteral("MAX") : QStringLiteral("GREATEST"),
                                      paraList(QStringLiteral("P%1")));
    // Splits the quantities per expiry into bought and sold totals and values. In C1, 50 bought at
    // 100 and 20 sold at 110 give PV = 5000 and SV = 2200. At a rate of 6 the smaller side by
    // quantity costs 2200 * 6 / 100 / 3 = 44, the difference 2800 * 6 / 100 = 168, together 212.
    const QString pricesOf = QStringLiteral(
        "SELECT CLIENTCODE, SYMBOL, SUM(CASE WHEN QTY > 0 THEN QTY ELSE 0 END) AS PQ,"
        " SUM(CASE WHEN QTY < 0 THEN ABS(QTY) ELSE 0 END) AS SQ,"
        " SUM(CASE WHEN QTY > 0 THEN QTY * PRICE ELSE 0 END) AS PV,"
        " SUM(CASE WHEN QTY < 0 THEN ABS(QTY) * PRICE ELSE 0 END) AS SV FROM %1 GROUP BY CLIENTCODE, SYMBOL");
    // A rate row with MTMVALPER = 0 falls back to the fixed percentage %2, and that column decides
    // even when %1 is F.OTM. A NULL rate does not equal 0, so it stays NULL and makes the charge
    // NULL. Branch B differs: there a zero rate stays zero and NULL is read as 0.
    const QString pct = QStringLiteral("(CASE WHEN F.MTMVALPER = 0 THEN %2 ELSE %1 END)");
    // With NOT for %1 this takes the sold options outside the out-of-the-money list, with nothing
    // the ones on it. The IS NOT NULL tests matter for the first form: a NULL key never matches in
    // the subquery, so NOT EXISTS would let such a position in. Only sales are read, so PQ and PV
    // are 0 in C2T and C3T, the 5 / 100 term is 0, and the charge is the sold value times the
    // rate.
    const QString optionMember = QStringLiteral(
        "SELECT M.CLIENTCODE, M.SYMBOL, M.EXPIRYDATE, R.PRICE, SUM(M.TRN_QTY) AS QTY FROM M JOIN R ON "
        "R.SYMBOL = "
        "M.SYMBOL AND R.INSTRUMENT_TYPE = 'C' AND R.INDEXTYPE = 'OPT' AND R.EXPDATE IS NULL WHERE M.TRN_QTY "
        "< 0"
        " AND SUBSTR(M.INSTRUMENT_TYPE, 1, 3) = 'OPT' AND %1 EXISTS (SELECT 1 FROM sysadm.OTM_POSITION O "
        "WHERE"
        " O.SYM = M.SYMBOL AND O.EXPDT = M.EXPIRYDATE AND O.STRK = M.STRIKEPRICE AND O.CALLPUT = "
        "M.OPTIONTYPE)"
        " AND M.SYMBOL IS NOT NULL AND M.EXPIRYDATE IS NOT NULL AND M.STRIKEPRICE IS NOT NULL AND "
        "M.OPTIONTYPE IS"
        " NOT NULL GROUP BY M.CLIENTCODE, M.SYMBOL, M.EXPIRYDATE, R.PRICE");

    // The order counts: each entry reads only names defined before it. The UNION ALL parts match
    // by position, so A has to keep its eight columns in the order that G's zero-filled rows from
    // B and C expect.
    QStringList with;
    // The LEFT JOIN in A12 keeps positions without a risk row, so their client and symbol still
    // reach the result, with NULL figures if nothing else adds to them. For the spread, delta
    // quantities of 100 and -40 in two expiries give Q = 40; at SPREADVAL 30, INTRA is 1200. With
    // SCAN 5000.4 and NOV -800, T = 5000 + 1200 = 6200 and SPAN = 6200 + 800 = 7000. SCAN itself
    // is passed on unrounded.
    with
        << QStringLiteral("M AS (SELECT * FROM sysadm.MARGIN_TRN)")
        << QStringLiteral("R AS (SELECT * FROM system.repcat$_param_file)")
        << QStringLiteral("N AS (SELECT D1, D2, D3 FROM sysadm.NEAR_REF)")
        // A1 and A2, then the first level.
        << QStringLiteral(
               "A12 AS (SELECT M.CLIENTCODE, M.SYMBOL, %1, CASE WHEN M.OPTIONTYPE = 'FX' THEN 0 ELSE"
               " M.TRN_QTY * R.PRICE END AS NOV FROM M LEFT JOIN R ON %2"
               " UNION ALL SELECT M.CLIENTCODE, M.SYMBOL, %1, M.TRN_QTY * R.PRICE FROM M JOIN R ON"
               " R.SYMBOL = M.SYMBOL AND R.INSTRUMENT_TYPE = 'S' AND R.INDEXTYPE ="
               " SUBSTR(M.INSTRUMENT_TYPE, 1, 3) WHERE M.TRN_QTY < 0)")
               .arg(paraList(QStringLiteral("M.TRN_QTY * R.PARA%1 AS P%1")), contractJoin)
        << QStringLiteral(
               "L1 AS (SELECT CLIENTCODE, SYMBOL, %1, SUM(NOV) AS NOV FROM A12 GROUP BY CLIENTCODE,"
               " SYMBOL)")
               .arg(sums.join(QStringLiteral(", ")))
        // A3 and A4: the delta-netted spread quantity.
        << QStringLiteral(
               "DQ AS (SELECT M.CLIENTCODE, M.SYMBOL, M.EXPIRYDATE, SUM(M.TRN_QTY * R.DELTA) AS QTY FROM"
               " M LEFT JOIN R ON %1 WHERE R.INSTRUMENT_TYPE IS NULL GROUP BY M.CLIENTCODE, M.SYMBOL,"
               " M.EXPIRYDATE)")
               .arg(contractJoin)
        << QStringLiteral(
               "SQ AS (SELECT CLIENTCODE, SYMBOL, SUM(CASE WHEN QTY > 0 THEN QTY ELSE 0 END) AS PUR,"
               " ABS(SUM(CASE WHEN QTY < 0 THEN QTY ELSE 0 END)) AS SALE FROM DQ WHERE QTY <> 0 GROUP BY"
               " CLIENTCODE, SYMBOL)")
        << QStringLiteral(
               "SP AS (SELECT CLIENTCODE, SYMBOL, CASE WHEN PUR < SALE THEN PUR ELSE SALE END AS Q FROM"
               " SQ)")
        << QStringLiteral(
               "A34 AS (SELECT SP.CLIENTCODE, SP.SYMBOL, SP.Q * R.SPREADVAL AS INTRA, 0 AS INTRA1 FROM SP"
               " JOIN R ON R.SYMBOL = SP.SYMBOL AND R.INDEXTYPE = 'OPT' AND R.EXPDATE IS NULL AND"
               " R.INSTRUMENT_TYPE IS NULL WHERE SP.Q <> 0 UNION ALL SELECT SP.CLIENTCODE, SP.SYMBOL, 0,"
               " SP.Q * R.SPREADVAL FROM SP JOIN R ON R.SYMBOL = SP.SYMBOL AND R.INDEXTYPE = 'OPT' AND"
               " R.EXPDATE IS NULL AND R.INSTRUMENT_TYPE = 'S' WHERE SP.Q <> 0)")
        << QStringLiteral(
               "L2 AS (SELECT CLIENTCODE, SYMBOL, %1, SUM(NOV) AS NOV, SUM(INTRA) AS INTRA, SUM(INTRA1)"
               " AS INTRA1 FROM (SELECT L1.*, 0 AS INTRA, 0 AS INTRA1 FROM L1 UNION ALL SELECT"
               " CLIENTCODE, SYMBOL, %2, 0, INTRA, INTRA1 FROM A34) U GROUP BY CLIENTCODE, SYMBOL)")
               .arg(sums.join(QStringLiteral(", ")), zeros.join(QStringLiteral(", ")))
        << QStringLiteral(
               "L3 AS (SELECT CLIENTCODE, SYMBOL, SCAN, INTRA, INTRA1, NOV, %1 + COALESCE(INTRA, 0) AS T"
               " FROM (SELECT L2.*, %2 AS SCAN FROM L2) G)")
               .arg(round(QStringLiteral("SCAN"), 0), greatest)
        << QStringLiteral(
               "A AS (SELECT CLIENTCODE, SYMBOL, SCAN, INTRA, INTRA1, NOV, (CASE WHEN T - 0 < 0 THEN 0"
               " ELSE T END) - NOV AS SPAN, 0 AS EXPO FROM L3)")
        // B: the three nettings of the near months' futures.
        << QStringLiteral(
               "E AS (SELECT M.CLIENTCODE, M.SYMBOL, SUM(CASE WHEN M.EXPIRYDATE = N.D1 THEN M.TRN_QTY"
               " ELSE 0 END) AS E1, SUM(CASE WHEN M.EXPIRYDATE = N.D2 THEN M.TRN_QTY ELSE 0 END) AS E2,"
               " SUM(CASE WHEN M.EXPIRYDATE = N.D3 THEN M.TRN_QTY ELSE 0 END) AS E3 FROM M CROSS JOIN N"
               " WHERE SUBSTR(M.INSTRUMENT_TYPE, 1, 3) = 'FUT' GROUP BY M.CLIENTCODE, M.SYMBOL)")
        << QStringLiteral("B1 AS (SELECT E.*, %1 AS N1 FROM E)")
               .arg(netting(QStringLiteral("E1"), QStringLiteral("E2")))
        << QStringLiteral("B2 AS (SELECT CLIENTCODE, SYMBOL, E1 - N1 AS F1, E2 + N1 AS F2, E3, N1 FROM B1)")
        << QStringLiteral("B3 AS (SELECT B2.*, %1 AS N2 FROM B2)")
               .arg(netting(QStringLiteral("F2"), QStringLiteral("E3")))
        << QStringLiteral(
               "B4 AS (SELECT CLIENTCODE, SYMBOL, F1, F2 - N2 AS G2, E3 + N2 AS G3, N1, N2 FROM B3)")
        << QStringLiteral("B5 AS (SELECT B4.*, %1 AS N3 FROM B4)")
               .arg(netting(QStringLiteral("F1"), QStringLiteral("G3")))
        << QStringLiteral(
               "B AS (SELECT B5.CLIENTCODE, B5.SYMBOL, %1 + %2 + %3 + %4 + %5 AS EXPO FROM B5 CROSS JOIN N"
               " JOIN sysadm.FOMTMPER F ON F.INSTRUMENT = B5.SYMBOL"
               " LEFT JOIN R R1 ON R1.SYMBOL = B5.SYMBOL AND R1.INSTRUMENT_TYPE = 'C' AND R1.INDEXTYPE = "
               "'FUT' AND"
               " R1.EXPDATE = N.D1 LEFT JOIN R R2 ON R2.SYMBOL = B5.SYMBOL AND R2.INSTRUMENT_TYPE = 'C' AND"
               " R2.INDEXTYPE = 'FUT' AND R2.EXPDATE = N.D2 LEFT JOIN R R3 ON R3.SYMBOL = B5.SYMBOL AND"
               " R3.INSTRUMENT_TYPE = 'C' AND R3.INDEXTYPE = 'FUT' AND R3.EXPDATE = N.D3)")
               .arg(round(QStringLiteral(
                              "ABS(F1 - N3) * COALESCE(R1.PRICE, 0) * (COALESCE(F.MTMVALPER, 0) / 100.0)"),
                          2),
                    round(QStringLiteral(
                              "ABS(G2) * COALESCE(R2.PRICE, 0) * (COALESCE(F.MTMVALPER, 0) / 100.0)"),
                          2),
                    round(QStringLiteral(
                              "ABS(G3 + N3) * COALESCE(R3.PRICE, 0) * (COALESCE(F.MTMVALPER, 0) / 100.0)"),
                          2),
                    round(QStringLiteral(
                              "(ABS(N1) / 3.0) * COALESCE(R2.PRICE, 0) * (COALESCE(F.MTMVALPER, 0) / 100.0)"),
                          2),
                    round(QStringLiteral("(ABS(N2 + N3) / 3.0) * COALESCE(R3.PRICE, 0) * "
                                         "(COALESCE(F.MTMVALPER, 0) / 100.0)"),
                          2))
        // C: futures of other months, sold options outside and inside the out-of-the-money list.
        << QStringLiteral(
               "C1Q AS (SELECT M.CLIENTCODE, M.SYMBOL, M.EXPIRYDATE, R.PRICE, SUM(M.TRN_QTY) AS QTY FROM M"
               " CROSS JOIN N JOIN R ON R.SYMBOL = M.SYMBOL AND R.EXPDATE = M.EXPIRYDATE AND"
               " R.INSTRUMENT_TYPE = 'C' AND R.INDEXTYPE = 'FUT' WHERE SUBSTR(M.INSTRUMENT_TYPE, 1, 3) ="
               " 'FUT' AND M.EXPIRYDATE <> N.D1 AND M.EXPIRYDATE <> N.D2 AND M.EXPIRYDATE <> N.D3 GROUP"
               " BY M.CLIENTCODE, M.SYMBOL, M.EXPIRYDATE, R.PRICE)")
        << QStringLiteral("C2Q AS (%1)").arg(optionMember.arg(QStringLiteral("NOT")))
        << QStringLiteral("C3Q AS (%1)").arg(optionMember.arg(QString()))
        << QStringLiteral("C1T AS (%1)").arg(pricesOf.arg(QStringLiteral("C1Q")))
        << QStringLiteral("C2T AS (%1)").arg(pricesOf.arg(QStringLiteral("C2Q")))
        << QStringLiteral("C3T AS (%1)").arg(pricesOf.arg(QStringLiteral("C3Q")))
        << QStringLiteral(
               "C AS (SELECT CLIENTCODE, SYMBOL, SUM(SV_ + NSV) AS EXPO FROM ("
               "SELECT T.CLIENTCODE, T.SYMBOL, %1 AS SV_, CASE WHEN T.SQ = T.PQ THEN 0 ELSE ABS(T.SV - T.PV) "
               "* %2"
               " / 100 END AS NSV FROM C1T T JOIN sysadm.FOMTMPER F ON F.INSTRUMENT = T.SYMBOL"
               " UNION ALL SELECT T.CLIENTCODE, T.SYMBOL, (CASE WHEN T.PQ < T.SQ THEN T.PV ELSE T.SV END) * "
               "5 / 100,"
               " ABS(T.SV - T.PV) * %2 / 100 FROM C2T T JOIN sysadm.FOMTMPER F ON F.INSTRUMENT = T.SYMBOL"
               " UNION ALL SELECT T.CLIENTCODE, T.SYMBOL, (CASE WHEN T.PQ < T.SQ THEN T.PV ELSE T.SV END) * "
               "5 / 100,"
               " ABS(T.SV - T.PV) * %3 / 100 FROM C3T T JOIN sysadm.FOMTMPER F ON F.INSTRUMENT = T.SYMBOL) U"
               " GROUP BY CLIENTCODE, SYMBOL)")
               .arg(round(QStringLiteral("(CASE WHEN T.PQ <= T.SQ THEN T.PV ELSE T.SV END) * %1 / 100 / 3.0")
                              .arg(pct.arg(QStringLiteral("F.MTMVALPER"), QStringLiteral("3"))),
                          2),
                    pct.arg(QStringLiteral("F.MTMVALPER"), QStringLiteral("3")),
                    pct.arg(QStringLiteral("F.OTM"), QStringLiteral("5")))
        << QStringLiteral(
               "G AS (SELECT CLIENTCODE, SYMBOL, SUM(SCAN) AS SCAN, SUM(INTRA) AS INTRA, SUM(INTRA1) AS "
               "INTRA1,"
               " SUM(NOV) AS NOV, SUM(SPAN) AS SPAN, SUM(EXPO) AS EXPO FROM (SELECT * FROM A UNION ALL SELECT"
               " CLIENTCODE, SYMBOL, 0, 0, 0, 0, 0, EXPO FROM B UNION ALL SELECT CLIENTCODE, SYMBOL, 0, 0, "
               "0, 0, 0,"
               " EXPO FROM C) U GROUP BY CLIENTCODE, SYMBOL)")
        << QStringLiteral(
               "CHARGED AS (SELECT CLIENTCODE, SYMBOL FROM M WHERE TRN_QTY < 0 AND OPTIONTYPE IN ('CE', 'PE')"
               " UNION SELECT CLIENTCODE, SYMBOL FROM M WHERE OPTIONTYPE = 'FX')")
        << QStringLiteral(
               "FL AS (SELECT CLIENTCODE, SYMBOL FROM M EXCEPT SELECT CLIENTCODE, SYMBOL FROM CHARGED)");
    // FL holds the pairs with neither a sold CE or PE nor an FX position. A positive G.SPAN is
    // cleared for them before the spread terms are applied: with G.SPAN = 7000, INTRA1 = 400 and
    // INTRA = 1200, SPAN is 6200, and SPAN_NEW is 6200 without the flag but -800 with it. SUM
    // skips NULL, so a NULL SCAN from A turns into 0 in G once B or C has a row for the pair.
    return QStringLiteral(
               "WITH %1 SELECT G.CLIENTCODE, G.SYMBOL, G.SCAN, G.INTRA, G.INTRA1, G.NOV, G.SPAN + G.INTRA1 - "
               "G.INTRA,"
               " G.EXPO, (CASE WHEN FL.CLIENTCODE IS NOT NULL AND G.SPAN > 0 THEN 0 ELSE G.SPAN END) + "
               "G.INTRA1 -"
               " G.INTRA, CASE WHEN FL.CLIENTCODE IS NULL THEN '-' ELSE '*' END FROM G LEFT JOIN FL ON"
               " FL.CLIENTCODE = G.CLIENTCODE AND FL.SYMBOL = G.SYMBOL")
        .arg(with.join(QStringLiteral(", ")));
}

// One row of either side: the figures by key, as the exact decimals the database holds (NULL
// as NULL).
struct Figures {
    std::array<Decimal, 7> values{};  // SCAN, INTRA, INTRA1, NOV, SPAN, EXPO_MGN, SPAN_NEW
    QString flag;
};

// Expects ten columns: client, symbol, seven figures, flag. The key looks like K3|S1.
// QHash::insert() replaces the value of a repeated key, so a statement passed in should return one
// row per client and symbol.
QHash<QString, Figures> readFigures(db::Database& db, const QString& statement) {
    db::Query q(db, statement);
    q.exactNumbers().exec();
    QHash<QString, Figures> result;
    while (q.next()) {
        Figures f;
        for (int i = 0; i < 7; ++i) f.values[static_cast<std::size_t>(i)] = q.decimal(2 + i);
        f.flag = q.value(9).toString();
        // A NULL or empty flag is read as the '-' that the statement returns for unflagged pairs,
        // so the two compare equal.
        if (f.flag.isEmpty()) f.flag = QStringLiteral("-");
        result.insert(q.value(0).toString() + QLatin1Char('|') + q.value(1).toString(), f);
    }
    return result;
}

// A generated day: a few underlyings whose risk rows, prices, exposure rates and listed series
// are there or not, with empty values here and there; clients with futures and options of them.
class GeneratedDay {
public:
    // std::mt19937 repeats its sequence for a given seed, so a failing day can be generated again.
    // The draws share one generator: adding, removing or reordering one changes everything written
    // after it.
    explicit GeneratedDay(std::uint32_t seed) : random_(seed) {}

    void write(db::Database& db) {
        const QDate futureExpiries[] = {kExpiryToday, kNear1, kNear2, kNear3, kFourth};
        const QDate optionExpiries[] = {kNear1, kNear2};
        const double strikes[] = {90, 100, 110};
        const QString symbols[] = {"S0", "S1", "S2", "S3", "S4", "S5"};
        for (const QString& symbol : symbols) {
            // One draw decides the whole rate case: 0 gives a zero rate, 1 an empty one, 6 no row
            // at all. Without a row the inner joins on FOMTMPER leave the symbol out of branches B
            // and C.
            const int rate = pick(7);
            const double percents[] = {0, NAN, 3, 5, 7.5, 10, 4};
            const double otms[] = {NAN, 5, 10};
            if (rate != 6) addRate(db, symbol, percents[rate], otms[pick(3)]);
            if (rate == 5) addRate(db, symbol, 2, 5);  // a second row counts twice
            for (const QDate& expiry : futureExpiries) {
                // The untyped row brings the scenario values and a delta of 1, the 'C' row below
                // the price. Either can be absent: without a price row B counts the month at price
                // 0, while C1 drops the position.
                if (chance(85)) addRisk(db, {{}, symbol, "FUT", expiry, NAN, riskArray(), NAN, 1, 0, {}});
                if (chance(85))
                    addRisk(db, {"C", symbol, "FUT", expiry, price(), flat(0), NAN, NAN, NAN, {}});
            }
            for (const QDate& expiry : optionExpiries) {
                for (double strike : strikes) {
                    for (const char* flag : {"C", "P"}) {
                        if (chance(80)) {
                            // The type is 'C' or empty with equal chance. Both kinds feed the
                            // scenario sums, but only the untyped row supplies a delta to DQ.
                            // Deltas run from -1 to 1 in millionths.
                            addRisk(db, {chance(50) ? QStringLiteral("C") : QString(), symbol, "OPT", expiry,
                                         chance(10) ? 0 : price() / 20, riskArray(), NAN,
                                         (pick(2000001) - 1000000) / 1e6, strike, QString::fromLatin1(flag)});
                        }
                        if (chance(30))
                            addOutOfMoney(db, symbol, expiry, strike,
                                          QStringLiteral("%1E").arg(QLatin1String(flag)));
                    }
                }
            }
            // This row has no expiry: it holds the price that C2 and C3 apply to sold options of
            // the symbol.
            if (chance(80)) addRisk(db, {"C", symbol, "OPT", {}, price(), flat(0), NAN, NAN, NAN, {}});
            // Writes none, one or two spread rows. Both join in A34 and add up: for Q = 40, values
            // of 100 and 250 give INTRA = 40 * 350 = 14000.
            for (int n = pick(3); n > 0; --n)
                addRisk(db, {{}, symbol, "OPT", {}, NAN, flat(NAN), 10.0 * (1 + pick(40)), NAN, NAN, {}});
            // The 'S' row serves two members: A2 adds its scenarios and price for sold options,
            // and A34 takes INTRA1 from its SPREADVAL.
            if (chance(70))
                addRisk(db, {"S",
                             symbol,
                             "OPT",
                             {},
                             chance(70) ? 0 : price() / 50,
                             chance(70) ? flat(0) : riskArray(),
                             10.0 * (1 + pick(30)),
                             NAN,
                             NAN,
                             {}});
        }

        // Keeps each client to one row per contract. A repeated draw is skipped but still uses up
        // its turn, so a client ends with at most nine positions.
        std::set<std::tuple<int, int, int, int, int>> taken;
        for (int client = 0; client < 10; ++client) {
            for (int n = 2 + pick(8); n > 0; --n) {
                const int symbol = pick(6);
                const bool future = chance(50);
                const int expiry = future ? pick(5) : pick(2);
                const int strike = future ? 0 : pick(3);
                const int flag = future ? 0 : pick(2);
                // Adding 10 keeps option expiries apart from the futures' indexes 0 to 4.
                // Otherwise the call with strike index 0 and expiry index 1 would share the key of
                // the future with expiry index 1.
                if (!taken.insert({client, symbol, future ? expiry : 10 + expiry, strike, flag}).second)
                    continue;
                const int lots[] = {1, 50, 175};
                const double quantity = (1 + pick(30)) * lots[pick(3)] * (chance(50) ? 1 : -1);
                const QString code = QStringLiteral("K%1").arg(client);
                if (future)
                    addPosition(db, code, QStringLiteral("FUTSTK"), symbols[symbol], futureExpiries[expiry],
                                0, QStringLiteral("FX"), quantity);
                else
                    addPosition(db, code, QStringLiteral("OPTSTK"), symbols[symbol], optionExpiries[expiry],
                                strikes[strike], flag ? QStringLiteral("PE") : QStringLiteral("CE"),
                                quantity);
            }
        }
    }

private:
    // Returns 0 to n - 1, so n has to be positive.
    int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    // A price of up to 2000 in steps of 0.05.
    double price() { return (2000 + pick(40000)) * 0.05; }
    // Values of up to 1000 with the table's six decimals, so that the large netted products of
    // lot-sized quantities leave a binary residue where the database's sums are exact.
    std::array<double, 16> riskArray() {
        std::array<double, 16> a{};
        for (double& x : a) x = (pick(2000000001) - 1000000000) / 1e6;
        // At most one scenario per array is left empty. SUM skips it, so the scan becomes NULL
        // only if no other row of the pair supplies that scenario.
        if (chance(3)) a[static_cast<std::size_t>(pick(16))] = NAN;
        return a;
    }

    std::mt19937 random_;
};

class SpanMarginStatementTest : public testsupport::DatabaseTest {};

TEST_P(SpanMarginStatementTest, GeneratedDaysGiveWhatTheStatementGives) {
    createTables(db());
    db::SchemaEditor(db()).createTable(
        {QStringLiteral("sysadm"),
         QStringLiteral("NEAR_REF"),
         {db::Column::date(QStringLiteral("D1")), db::Column::date(QStringLiteral("D2")),
          db::Column::date(QStringLiteral("D3"))}});
    // The statement cross joins this table, so it needs exactly one row: with none, B and C1 would
    // come out empty, and a second would multiply their figures. The loop below leaves it in place
    // for all seeds.
    db().exec(
        QStringLiteral("INSERT INTO sysadm.NEAR_REF (D1, D2, D3) VALUES (:a, :b, :c)"),
        {{QStringLiteral(":a"), kNear1}, {QStringLiteral(":b"), kNear2}, {QStringLiteral(":c"), kNear3}});
    const QString statement = marginStatement(db(), isSqlite());
    const QString engine = QStringLiteral(
        "SELECT CLIENTCODE, SYMBOL, SCAN, INTRA, INTRA1, NOV, SPAN, EXPO_MGN, SPAN_NEW, FLAG FROM "
        "sysadm.FOMARG");
    const char* names[] = {"SCAN", "INTRA", "INTRA1", "NOV", "SPAN", "EXPO_MGN", "SPAN_NEW"};

    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        // Rows of the previous seed would otherwise mix with the new day. FOMARG is not emptied
        // here, so pairs left over from an earlier rebuild would show up in the size check.
        for (const char* table : {"MARGIN_TRN", "FOMTMPER", "OTM_POSITION"})
            db().exec(QStringLiteral("DELETE FROM sysadm.%1").arg(QLatin1String(table)));
        db().exec(QStringLiteral("DELETE FROM system.repcat$_param_file"));
        GeneratedDay(seed).write(db());

        testsupport::FixedClock clock(QDateTime(kBusinessDate, QTime(10, 0)));
        db::Transaction tx(db());
        monitor::SpanMarginStage(db()).rebuild(monitor::RefreshRequest{});
        tx.commit();

        const QHash<QString, Figures> expected = readFigures(db(), statement);
        const QHash<QString, Figures> actual = readFigures(db(), engine);
        // Guards against a comparison of next to nothing, since the loop below would pass on an
        // empty result.
        ASSERT_GT(expected.size(), 20);
        // Together with the contains() check on each expected key, equal sizes rule out extra
        // pairs on the stage's side.
        EXPECT_EQ(actual.size(), expected.size());
        int failures = 0;
        // The limit is tested between pairs, so the pair that reaches ten differing figures is
        // still reported in full. Flag differences do not count towards it.
        for (auto it = expected.cbegin(); it != expected.cend() && failures < 10; ++it) {
            SCOPED_TRACE(it.key().toStdString());
            ASSERT_TRUE(actual.contains(it.key()));
            const Figures& want = it.value();
            // value() returns a copy, and binding it to a const reference keeps it alive until the
            // end of the loop body.
            const Figures& got = actual.value(it.key());
            for (std::size_t i = 0; i < want.values.size(); ++i) {
                const Decimal& w = want.values[i];
                const Decimal& g = got.values[i];
                // The tolerance applies only when both figures are present, so it cannot let a
                // NULL pass for 0. It is relative above 1 and absolute below: a figure of 2000000
                // may differ by 2, one of 0.5 by 0.000001.
                bool same = w.sameAs(g);
                // SQLite runs the statement in binary doubles (REAL columns, binary SUM and
                // products), so its figures carry a residue the engine's exact ones do not: a
                // relative tolerance there. PostgreSQL's NUMERIC is exact: equal decimals.
                if (isSqlite() && !same && !w.isNull() && !g.isNull())
                    same = std::fabs(w.toDouble() - g.toDouble()) <=
                           1e-6 * std::max(1.0, std::fabs(w.toDouble()));
                if (!same) ++failures;
                EXPECT_TRUE(same) << names[i] << ": statement " << w << ", stage " << g;
            }
            EXPECT_EQ(got.flag, want.flag);
        }
    }
}

// GoogleTest runs a TEST_P body only for an instantiated suite, so the fixture needs this line
// besides the test itself.
BRENIT_DATABASE_TEST_SUITE(SpanMarginStatementTest);

}  // namespace
