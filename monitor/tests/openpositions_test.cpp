/*
 * Checks how open positions are netted from the trades in fotrnmast into MARGIN_TRN. Fixed trades
 * with hand-worked results cover the selection rules, pseudo-client codes and awkward characters.
 * A further test generates a day of trades for each combination of options and compares the
 * program's rows with those of the SQL statements in the reference namespace. Both ways of summing
 * replace the contents of MARGIN_TRN, so the rows of one must be read before the other runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/query.h"
#include "core/db/transaction.h"
#include "monitor/refresh/openpositions.h"
#include "monitor/tests/refreshtestdata.h"
#include "testsupport/databasetest.h"

using monitor::ClientSelection;
using monitor::RefreshRequest;

namespace {

using namespace refreshtest;

// The statements that summed the open positions in the database, kept as the reference the
// program's sums are compared with (quantities are whole numbers, exact in SQLite's REAL too).
namespace reference {

// The INSERT fills these columns by position, so their order must match the SELECT list in
// positionsStatement().
const QString kColumns = QStringLiteral(
    "TRADE_DATE, TRADESTATUS, INSTRUMENT_TYPE, CLIENTCODE, SYMBOL, EXPIRYDATE, SECURITYNAME, STRIKEPRICE,"
    " OPTIONTYPE, TRN_QTY");

// groupCode is an SQL expression for the client code of the position, and conditions is text that
// continues the inner WHERE, so it is either empty or starts with " AND". The inner query folds
// MINIFTY into NIFTY, in the symbol and in the security name, and turns an empty strike into 0
// before the outer query groups. Done after the grouping, the folding would leave 20 MINIFTY and
// -20 NIFTY as two rows instead of netting them to nothing. HAVING drops the positions that net to
// zero.
QString positionsStatement(const QString& groupCode, const QString& conditions) {
    return QStringLiteral(
               "INSERT INTO sysadm.MARGIN_TRN (%3)"
               " SELECT :business, '11', INSTRUMENT_TYPE, GROUP_CODE, FOLDED_SYMBOL, EXPIRYDATE, FOLDED_NAME,"
               " STRIKE0, OPTIONTYPE, SUM(TRN_QTY)"
               " FROM (SELECT INSTRUMENT_TYPE, %1 AS GROUP_CODE,"
               " CASE WHEN SYMBOL = 'MINIFTY' THEN 'NIFTY' ELSE SYMBOL END AS FOLDED_SYMBOL, EXPIRYDATE,"
               " REPLACE(SECURITYNAME, 'MINIFTY', 'NIFTY') AS FOLDED_NAME, COALESCE(STRIKEPRICE, 0) AS "
               "STRIKE0,"
               " OPTIONTYPE, TRN_QTY"
               " FROM sysadm.fotrnmast WHERE EXPIRYDATE >= :open_from AND TRADE_DATE <= :traded_to%2) T"
               " GROUP BY INSTRUMENT_TYPE, GROUP_CODE, FOLDED_SYMBOL, EXPIRYDATE, FOLDED_NAME, STRIKE0, "
               "OPTIONTYPE"
               " HAVING SUM(TRN_QTY) <> 0")
        .arg(groupCode, conditions, kColumns);
}

// SYSADM.MARGIN_TRN emptied and filled by the statements: the client positions, then with
// Check10 the pseudo-client positions.
void rebuild(db::Database& db, const RefreshRequest& request, const QDate& businessDate) {
    // The delete and the inserts commit together, so a failure between them does not leave a
    // half-filled table.
    db::Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM sysadm.MARGIN_TRN"));
    QString conditions;
    // One date serves three purposes: it stamps the rows, sets the earliest expiry still open and
    // the latest trade date counted. Both limits are inclusive, so a contract expiring on the
    // business date still counts.
    db::Binds binds = {{QStringLiteral(":business"), businessDate},
                       {QStringLiteral(":open_from"), businessDate},
                       {QStringLiteral(":traded_to"), businessDate}};
    if (!request.clientCode.isEmpty()) {
        conditions += QStringLiteral(" AND CLIENTCODE = :client");
        binds.append({QStringLiteral(":client"), request.clientCode});
    }
    // The copies are taken before the member filter is added, so that filter narrows the client
    // positions and leaves the pseudo-client positions alone. The client code filter above is
    // already in both.
    db::Binds clientBinds = binds;
    QString clientConditions = conditions;
    if (request.selection != ClientSelection::All) {
        // A comparison with NULL is not true in SQL, so a trade without a trading code fails both
        // conditions. It is therefore in neither the Clients nor the Pro positions, but it is in
        // All.
        clientConditions += request.selection == ClientSelection::Clients
                                ? QStringLiteral(" AND ORGCLIENTID <> :member")
                                : QStringLiteral(" AND ORGCLIENTID = :member");
        clientBinds.append({QStringLiteral(":member"), request.memberId});
    }
    db.exec(positionsStatement(QStringLiteral("CLIENTCODE"), clientConditions), clientBinds);
    if (request.tradingCodeBasis) {
        // :pro joins the binds after clientBinds was copied, because the client statement has no
        // such placeholder.
        binds.append({QStringLiteral(":pro"), request.memberId});
        // The final '' matters because joining NULL with || gives NULL, which would lose the whole
        // code. With neither a trading code nor a member id the result is "*##*".
        const QString tradingCode = request.allCodesAsPro ? QStringLiteral("COALESCE(:pro, '')")
                                                          : QStringLiteral("COALESCE(ORGCLIENTID, :pro, '')");
        db.exec(positionsStatement(QStringLiteral("'*#' || %1 || '#*'").arg(tradingCode), conditions), binds);
    }
    tx.commit();
}

}  // namespace reference

// pseudo() relies on this order: the client code is cell 0 and the quantity cell 7. There is no
// ORDER BY, so the tests sort the rows before comparing them.
const QString kRowsSql = QStringLiteral(
    "SELECT CLIENTCODE, INSTRUMENT_TYPE, SYMBOL, EXPIRYDATE, SECURITYNAME, STRIKEPRICE, OPTIONTYPE, TRN_QTY"
    " FROM sysadm.MARGIN_TRN");

// The client positions of the fixture below when every trade counts.
const QString kC3 = QStringLiteral("C3|FUTIDX|NIFTY|2022-07-28|FUTIDXNIFTY28JUL2022|0|FX|5");
// 3 from the opening position and 2 from the MINIFTY option make 5 once the names are folded.
const QString kC4 = QStringLiteral("C4|OPTIDX|NIFTY|2022-08-25|OPTIDXNIFTY25AUG2022|17000|CE|5");
const QString kC5 = QStringLiteral("C5|FUTSTK|ABC|2022-08-25|FUTSTKABC25AUG2022|0|FX|2");
const QString kPro = QStringLiteral("PRO1|FUTSTK|ABC|2022-08-25|FUTSTKABC25AUG2022|0|FX|4");
// The "-" stands for the missing client code. The quantity is 3 - 1 = 2.
const QString kNoClient = QStringLiteral("-|FUTSTK|XYZ|2022-08-25|FUTSTKXYZ25AUG2022|0|FX|2");

// Turns a client row into the expected pseudo-client row of the same contract by replacing the
// code and the quantity. pseudo("*#M1#*", kC5, 6) keeps the ABC contract of kC5 and changes C5 to
// *#M1#* and 2 to 6.
QString pseudo(const char* code, const QString& clientRow, double quantity) {
    QStringList cells = clientRow.split(QLatin1Char('|'));
    cells[0] = QString::fromLatin1(code);
    cells[7] = QString::number(quantity);
    return cells.join(QLatin1Char('|'));
}

// One set of options and the rows it should give, in any order. rebuild() passes check10 on as
// tradingCodeBasis and check11 as allCodesAsPro.
struct PositionCase {
    const char* name;
    ClientSelection selection;
    QString memberId;
    QString clientCode;
    bool check10;
    bool check11;
    QStringList expected;
};

class OpenPositionsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        createTables(db());
        const QString fut = QStringLiteral("FUTIDX");
        const QString nifty = QStringLiteral("NIFTY");
        const QString fx = QStringLiteral("FX");
        // Nets to zero; MINIFTY against NIFTY nets to zero.
        addTrade(db(), {"C1", fut, nifty, kNear1, std::nullopt, fx, 10, "C1"});
        addTrade(db(), {"C1", fut, nifty, kNear1, std::nullopt, fx, -10, "C1"});
        addTrade(db(), {"C2", fut, "MINIFTY", kNear1, std::nullopt, fx, 20, "C2"});
        addTrade(db(), {"C2", fut, nifty, kNear1, std::nullopt, fx, -20, "C2"});
        // Expiring today counts; traded after the business date or expired does not.
        addTrade(db(), {"C3", fut, nifty, kExpiryToday, std::nullopt, fx, 5, "C3"});
        // A trade dated one day after the business date: were it counted, C3 would hold 12 instead
        // of 5.
        addTrade(db(), {"C3", fut, nifty, kExpiryToday, std::nullopt, fx, 7, "C3", kBusinessDate.addDays(1)});
        addTrade(db(), {"C3", fut, nifty, QDate(2022, 7, 21), std::nullopt, fx, 9, "C3", QDate(2022, 7, 20)});
        // An opening position and a brought-forward MINIFTY option of the same series: one row.
        addTrade(db(), {"C4", "OPTIDX", nifty, kNear1, 17000, "CE", 3, "C4", kBusinessDate, "13"});
        addTrade(db(), {"C4", "OPTIDX", "MINIFTY", kNear1, 17000, "CE", 2, "C4", kBusinessDate, "BF"});
        // No trading code, and the member's own trading code.
        addTrade(db(), {"C5", "FUTSTK", "ABC", kNear1, std::nullopt, fx, 2, QString()});
        // This trade shares its contract with C5's and has the trading code M1. When C5's missing
        // code falls back to the member id M1, the two add up to 2 + 4 = 6 in one pseudo-client
        // position.
        addTrade(db(), {"PRO1", "FUTSTK", "ABC", kNear1, std::nullopt, fx, 4, "M1"});
        // Trades without a client code make one position of their own.
        addTrade(db(), {QString(), "FUTSTK", "XYZ", kNear1, std::nullopt, fx, 3, "C9"});
        addTrade(db(), {QString(), "FUTSTK", "XYZ", kNear1, std::nullopt, fx, -1, "C9"});
    }

    // Runs the program's rebuild for one case and returns the sorted rows. OpenPositions works
    // inside a transaction that the caller opens and commits. Each run replaces the rows of the
    // last, so cases can follow one another on the same trades.
    QStringList rebuild(const PositionCase& c) {
        RefreshRequest request;
        request.selection = c.selection;
        request.memberId = c.memberId;
        request.clientCode = c.clientCode;
        request.tradingCodeBasis = c.check10;
        request.allCodesAsPro = c.check11;
        db::Transaction tx(db());
        monitor::OpenPositions(db()).rebuild(request, kBusinessDate);
        tx.commit();
        return sortedRows(db(), kRowsSql);
    }
};

TEST_P(OpenPositionsTest, NetPositionsPerClientAndContract) {
    const QStringList all = {kC3, kC4, kC5, kPro, kNoClient};
    // Pseudo-client rows come on top of the client rows. Per trading code, C5 takes the member id
    // and joins PRO1 under *#M1#* with 6. Without a member id C5 stays alone as *##*  with 2, and
    // PRO1's 4 keep the code M1 from the trade itself. The Clients selection drops C5 and PRO1
    // from the client rows, yet *#M1#* still holds 6. Pro with client C5 gives no client row,
    // since C5 has no trading code, but the pseudo-client row of 2 remains.
    const PositionCase cases[] = {
        {"AllClients", ClientSelection::All, "M1", {}, false, false, all},
        {"ClientsLeaveOutOwnCodeAndEmptyTradingCode",
         ClientSelection::Clients,
         "M1",
         {},
         false,
         false,
         {kC3, kC4, kNoClient}},
        {"ProKeepsOwnCodeOnly", ClientSelection::Pro, "M1", {}, false, false, {kPro}},
        {"ClientsWithoutMemberIdSelectNothing", ClientSelection::Clients, {}, {}, false, false, {}},
        {"ProWithoutMemberIdSelectsNothing", ClientSelection::Pro, {}, {}, false, false, {}},
        {"OneClientCode", ClientSelection::All, "M1", "C3", false, false, {kC3}},
        {"Check11AloneAddsNothing", ClientSelection::All, "M1", {}, false, true, all},
        {"PseudoClientsPerTradingCode",
         ClientSelection::All,
         "M1",
         {},
         true,
         false,
         all + QStringList{pseudo("*#C3#*", kC3, 5), pseudo("*#C4#*", kC4, 5), pseudo("*#M1#*", kC5, 6),
                           pseudo("*#C9#*", kNoClient, 2)}},
        {"PseudoClientsAllUnderTheMemberId",
         ClientSelection::All,
         "M1",
         {},
         true,
         true,
         all + QStringList{pseudo("*#M1#*", kC3, 5), pseudo("*#M1#*", kC4, 5), pseudo("*#M1#*", kC5, 6),
                           pseudo("*#M1#*", kNoClient, 2)}},
        {"PseudoClientWithoutMemberIdIsBare",
         ClientSelection::All,
         {},
         {},
         true,
         false,
         all + QStringList{pseudo("*#C3#*", kC3, 5), pseudo("*#C4#*", kC4, 5), pseudo("*##*", kC5, 2),
                           pseudo("*#M1#*", kC5, 4), pseudo("*#C9#*", kNoClient, 2)}},
        {"PseudoClientsIgnoreTheClientSelection",
         ClientSelection::Clients,
         "M1",
         {},
         true,
         false,
         {kC3, kC4, kNoClient, pseudo("*#C3#*", kC3, 5), pseudo("*#C4#*", kC4, 5), pseudo("*#M1#*", kC5, 6),
          pseudo("*#C9#*", kNoClient, 2)}},
        {"PseudoClientsOfOneClientCode",
         ClientSelection::Pro,
         "M1",
         "C5",
         true,
         false,
         {pseudo("*#M1#*", kC5, 2)}},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(lines(rebuild(c)), lines(expected));
    }
    // The last case leaves one row in the table, so this shows the date and status that a
    // pseudo-client row is stamped with.
    EXPECT_EQ(lines(sortedRows(
                  db(), QStringLiteral("SELECT DISTINCT TRADE_DATE, TRADESTATUS FROM sysadm.MARGIN_TRN"))),
              "2022-07-28|11");
    // Each rebuild logs one row of each kind, including those that select no positions, so 12 is
    // the number of cases above and changes with them.
    EXPECT_EQ(lines(sortedRows(db(), QStringLiteral("SELECT SOFT_OPTION, COUNT(*) FROM sysadm.performance"
                                                    " GROUP BY SOFT_OPTION"))),
              "MARGINTRNUPD_START|12\nMARGINTRN_END|12\nMARGINTRN_START|12");
}

TEST_P(OpenPositionsTest, PseudoClientOfALongTradingCodeFits) {
    // A trading code of 15 characters makes a pseudo-client code of 19.
    addTrade(db(), {"C7", "FUTSTK", "ABC", kNear1, std::nullopt, QStringLiteral("FX"), 1, "ABCDEFGHIJKLMNO"});
    // The expected rows stay empty because the test looks for its one row in the result itself.
    const PositionCase c{"LongCode", ClientSelection::All, "M1", {}, true, false, {}};
    const QStringList got = rebuild(c);
    // The two markers "*#" and "#*" add 4 characters to the 15. Looking for the closing marker as
    // well shows that the end of the code was not cut off.
    EXPECT_TRUE(got.join(QLatin1Char('\n')).contains(QStringLiteral("*#ABCDEFGHIJKLMNO#*|FUTSTK|ABC")));
}

TEST_P(OpenPositionsTest, CodesWithTabsBackslashesAndLineBreaksComeThroughWhole) {
    // PostgreSQL streams the trades in COPY's text format, which escapes these characters.
    addTrade(db(), {"T\tA\\B", "FUTSTK", "ABC", kNear1, std::nullopt, QStringLiteral("FX"), 6, "X\nY\rZ"});
    const PositionCase c{"Escapes", ClientSelection::All, "M1", {}, true, false, {}};
    const QStringList got = rebuild(c);
    // contains() on the list needs a whole row to match, so an escape left in the code, a lost
    // character or a row split at a line break fails here. The client code carries the tab and the
    // backslash, the trading code below the line feed and the carriage return.
    EXPECT_TRUE(got.contains(QStringLiteral("T\tA\\B|FUTSTK|ABC|2022-08-25|FUTSTKABC25AUG2022|0|FX|6")))
        << lines(got);
    EXPECT_TRUE(got.contains(QStringLiteral("*#X\nY\rZ#*|FUTSTK|ABC|2022-08-25|FUTSTKABC25AUG2022|0|FX|6")))
        << lines(got);
}

// Every combination of the options that shape the positions, each on a day of its own, against
// the statements the positions were summed by: "C" / "P" / "All", Check10, Check11, the client
// box, and the member id set or empty.
TEST_P(OpenPositionsTest, EveryOptionCombinationGivesTheStatementsRows) {
    testsupport::createTables(db(), {schema::fodailypriceTable(), schema::partytrnTable(),
                                     schema::partyMasterTable(), schema::symbolmarginBenTable()});
    const GeneratedDay day{kBusinessDate, kBusinessDate.addDays(-1), kNear1, QDate(2022, 6, 30)};
    const std::pair<ClientSelection, const char*> selections[] = {
        {ClientSelection::All, "All"}, {ClientSelection::Clients, "C"}, {ClientSelection::Pro, "P"}};
    // The loops make 3 * 2 * 2 * 3 * 2 = 72 combinations, with seeds 1 to 72. A combination gets
    // the same seed on each run as long as the loops keep their order and sizes.
    unsigned seed = 0;
    for (const auto& [selection, selectionName] : selections)
        for (const bool check10 : {false, true})
            for (const bool check11 : {false, true})
                for (const char* client : {"", "C1", "C8"})
                    for (const char* member : {"M001", ""}) {
                        RefreshRequest request;
                        request.selection = selection;
                        request.tradingCodeBasis = check10;
                        request.allCodesAsPro = check11;
                        request.clientCode = QString::fromLatin1(client);
                        request.memberId = QString::fromLatin1(member);
                        // Names the combination in a failure message, for example
                        // "C_Check10_ClientC1_MemberM001".
                        const std::string name = std::string(selectionName) + (check10 ? "_Check10" : "") +
                                                 (check11 ? "_Check11" : "") + "_Client" + client +
                                                 "_Member" + member;
                        SCOPED_TRACE(name);
                        day.write(db(), ++seed);
                        reference::rebuild(db(), request, kBusinessDate);
                        // Copied out now, because the program's rebuild below replaces these rows
                        // in the same table.
                        const QStringList want = sortedRows(db(), kRowsSql);
                        {
                            // The block ends the transaction object before the rows are read and
                            // before the next round opens another.
                            db::Transaction tx(db());
                            monitor::OpenPositions(db()).rebuild(request, kBusinessDate);
                            tx.commit();
                        }
                        EXPECT_EQ(lines(sortedRows(db(), kRowsSql)), lines(want));
                        // Two empty results would compare as equal and prove nothing. With all
                        // clients selected and a member id set, the generated day has to give
                        // rows, for each of the client codes tried. Other combinations may rightly
                        // be empty.
                        if (selection == ClientSelection::All && member[0] != '\0') {
                            EXPECT_FALSE(want.isEmpty());
                        }
                    }
}

BRENIT_DATABASE_TEST_SUITE(OpenPositionsTest);

}  // namespace
