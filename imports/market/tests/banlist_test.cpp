/*
 * Tests saving the list of banned symbols and reading the trades made in them. A save replaces the
 * table by the cells handed in or, when asked to fetch, by the list a local FakeGateway serves; if
 * the fetch fails, the cells are saved after all. The gateway uses the fixture's self-signed
 * certificate, which the download settings trust, so https works without an outside site. Every
 * test starts with OLD as the only banned symbol.
 */
#include "imports/market/banlist.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/schema/backofficetables.h"
#include "testsupport/databasetest.h"
#include "testsupport/fakegateway.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"
#include "testsupport/selfsignedidentity.h"

namespace {

using market::banlist::SaveRequest;
using market::banlist::SaveResult;
using testsupport::FakeGateway;

class BanListTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        testsupport::createTables(db(), {schema::fotrnmastTable()});
        // Has to run before the insert below, because createTables above is not asked for
        // SYMBOL_BAN.
        market::banlist::BanListStore(db()).ensureTables();
        db().exec(QStringLiteral("INSERT INTO SYSADM.SYMBOL_BAN (SYMBOL) VALUES ('OLD')"));
        downloads.outputFolder = dir.filePath(QStringLiteral("out"));
        downloads.timeoutMs = 10'000;
        // The https gateways answer with this same identity; without it in the trusted list their
        // certificate would be rejected and every fetch would fail.
        downloads.trusted = {identity.certificate};
    }

    // Passes on `downloads` as it stands at the call, so a test sets the source and the time limit
    // before it saves.
    SaveResult save(const QStringList& cells, bool fromWeb = false) {
        return market::banlist::saveBanList(db(), SaveRequest{cells, fromWeb, downloads});
    }
    QStringList banned() {
        // Sorted, so the expected lists do not depend on the order of the rows; a symbol stored
        // twice appears twice.
        return testsupport::sortedRows(db(), QStringLiteral("SELECT SYMBOL FROM SYSADM.SYMBOL_BAN"));
    }

    // Joins all messages as "title: text", one per line, so a single comparison also catches a
    // message too many.
    static QString said(const SaveResult& result) {
        QStringList list;
        for (const msg::Message& m : result.outcome.messages) list << m.title + QStringLiteral(": ") + m.text;
        return list.join(QLatin1Char('\n'));
    }

    testsupport::SelfSignedIdentity identity = testsupport::SelfSignedIdentity::make();
    QTemporaryDir dir;
    core::DownloadSettings downloads;
};

// The table becomes the list's non-empty cells, trimmed and in upper case, twins included; a cell
// too long for the column refuses the save and the table stays.
TEST_P(BanListTest, SaveWritesTheNonEmptyCells) {
    // " abc" loses its blank and becomes ABC, the empty cell is skipped, and the second abc is
    // kept as a twin.
    const SaveResult saved =
        save({QStringLiteral(" abc"), QString(), QStringLiteral("XYZ"), QStringLiteral("abc")});
    EXPECT_EQ(said(saved), QStringLiteral("Message: Details Updated Successfully"));
    // value(0) gives a default message when the list is empty, where an index would be out of
    // range.
    EXPECT_EQ(saved.outcome.messages.value(0).icon, msg::Icon::Information);
    EXPECT_EQ(banned(), (QStringList{"ABC", "ABC", "XYZ"}));

    // The row in the message counts the empty cell as well, so the symbol of eleven characters is
    // in row 3. NEW, though valid, is not saved either.
    const SaveResult refused = save({QStringLiteral("NEW"), QString(), QStringLiteral("ABCDEFGHIJK")});
    EXPECT_TRUE(said(refused).startsWith(QStringLiteral("Validate: Row 3: Symbol")))
        << said(refused).toStdString();
    EXPECT_EQ(banned(), (QStringList{"ABC", "ABC", "XYZ"}));

    // A list with nothing but empty cells is a valid save, and it empties the table.
    EXPECT_EQ(said(save({QString(), QString()})), QStringLiteral("Message: Details Updated Successfully"));
    EXPECT_EQ(banned(), QStringList());
}

// A fetched list replaces the cells; a list of its heading only empties the table.
TEST_P(BanListTest, AFetchedListReplacesTheCells) {
    FakeGateway site(identity.certificate, identity.key);
    downloads.banListSource = site.url(QStringLiteral("/content/fo/fo_secban.csv"));
    // After the heading each line holds a number and a symbol; the symbols are put in upper case
    // like typed cells. CELL must not turn up in the table.
    site.script({{200, "Securities in Ban For Trade Date 16-DEC-2026:\n1,abc\n2,XYZ\n"}});
    const SaveResult fetched = save({QStringLiteral("CELL")}, true);
    EXPECT_EQ(said(fetched), QStringLiteral("Message: Details Updated Successfully"));
    EXPECT_EQ(fetched.fetched, (QStringList{"ABC", "XYZ"}));
    EXPECT_EQ(banned(), (QStringList{"ABC", "XYZ"}));

    site.script({{200, "Securities in Ban For Trade Date 17-DEC-2026: NIL\n"}});
    const SaveResult none = save({QStringLiteral("CELL")}, true);
    EXPECT_EQ(said(none), QStringLiteral("Message: Details Updated Successfully"));
    // `fetched` is an optional: it equals an empty list only when a list was fetched, unlike after
    // a failed fetch, where it has no value.
    EXPECT_EQ(none.fetched, QStringList());
    EXPECT_EQ(banned(), QStringList());
}

// A fetch that fails (not found, no reply, too large, not https) is said without a title or an
// icon, and the cells are saved as they stand.
TEST_P(BanListTest, AFailedFetchSavesTheCellsAsTheyStand) {
    // One gateway speaks https, the other, made without an identity, plain http. Both get the
    // reply of each case, and only the address decides which one is asked.
    FakeGateway secure(identity.certificate, identity.key);
    FakeGateway plain;
    // PlainHttp carries a well-formed list, so its address is the only reason to refuse it.
    // TwoMegabytes sends 2097152 bytes after its heading line. The limit of 300 ms keeps the wait
    // for the silent site short.
    const struct {
        const char* name;
        FakeGateway::Reply reply;
        bool overHttp;
        int timeoutMs;  // the silent site never answers: only the time limit ends the wait
    } cases[] = {
        {"NotFound", {404, "gone"}, false, 10'000},
        {"Silent", {200, "", FakeGateway::Fault::NoReply}, false, 300},
        {"TwoMegabytes", {200, "h\n" + QByteArray(2 * 1024 * 1024, 'x')}, false, 10'000},
        {"PlainHttp", {200, "h\n1,ABC\n"}, true, 10'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        secure.setDefaultReply(c.reply);
        plain.setDefaultReply(c.reply);
        downloads.timeoutMs = c.timeoutMs;
        downloads.banListSource =
            (c.overHttp ? plain : secure).url(QStringLiteral("/content/fo/fo_secban.csv"));
        const SaveResult result = save({QStringLiteral("cell")}, true);
        // The failed fetch is told first and the save second; asserted because both are indexed
        // below.
        ASSERT_EQ(result.outcome.messages.size(), 2);
        const msg::Message& failure = result.outcome.messages[0];
        EXPECT_EQ(failure.text, QStringLiteral("Unable Read File From Web."));
        EXPECT_TRUE(failure.title.isEmpty());
        EXPECT_EQ(failure.icon, msg::Icon::None);
        EXPECT_EQ(result.outcome.messages[1].text, QStringLiteral("Details Updated Successfully"));
        EXPECT_FALSE(result.fetched.has_value());
        // The same cell is saved in every case and still appears once, since each save replaces
        // the table.
        EXPECT_EQ(banned(), QStringList{"CELL"});
    }
    // The address is refused before any request is sent, so the plain gateway has seen none.
    EXPECT_TRUE(plain.requests().isEmpty()) << "nothing goes over plain http";
}

// The trades in banned symbols, of one client when given, net out by their signed quantities.
TEST_P(BanListTest, TradesInBannedSymbolsNetOut) {
    // Adds a futures trade at the fixed rate 101.5; a negative quantity is a sale. The security
    // name is the symbol with FUTSTK in front.
    const auto trade = [&](const char* client, const char* symbol, int qty, const char* tradeNo) {
        db().exec(QStringLiteral(
                      "INSERT INTO sysadm.fotrnmast (CLIENTCODE, SYMBOL, SECURITYNAME, TRN_QTY, TRADEPRICE,"
                      " USERID, TRADENO, ORDERNO, TRADE_TIME) VALUES (:c, :s, :n, :q, 101.5, 'U1', :t,"
                      " 'O1', '09:15:00')"),
                  {{QStringLiteral(":c"), QString::fromLatin1(client)},
                   {QStringLiteral(":s"), QString::fromLatin1(symbol)},
                   {QStringLiteral(":n"), QStringLiteral("FUTSTK%1").arg(QLatin1String(symbol))},
                   {QStringLiteral(":q"), qty},
                   {QStringLiteral(":t"), QString::fromLatin1(tradeNo)}});
    };
    // OLD is banned by the fixture and FREE is not, so the 500 never counts. All clients together
    // net to 100 - 40 - 25 = 35, and C1 alone to 100 - 40 = 60.
    trade("C1", "OLD", 100, "T1");
    trade("C1", "OLD", -40, "T2");
    trade("C2", "OLD", -25, "T3");
    trade("C1", "FREE", 500, "T4");
    market::banlist::BanListStore store(db());
    const QList<market::banlist::BannedTrade> all = store.bannedTrades({});
    EXPECT_EQ(all.size(), 3);
    EXPECT_EQ(market::banlist::netQuantity(all).toShortString(), "35");
    const QList<market::banlist::BannedTrade> c1 = store.bannedTrades(QStringLiteral("C1"));
    ASSERT_EQ(c1.size(), 2);
    EXPECT_EQ(market::banlist::netQuantity(c1).toShortString(), "60");
    // The trade's symbol is filled from SECURITYNAME, not from the SYMBOL column that is matched
    // with the ban list.
    EXPECT_EQ(c1[0].symbol, QStringLiteral("FUTSTKOLD"));
    EXPECT_EQ(c1[0].rate.toShortString(), "101.5");

    // The cash trades come from a table of their own, sysadm.trnmast, and are asked for by symbol
    // instead of by client.
    db().exec(QStringLiteral(
        "INSERT INTO sysadm.trnmast (TRN_CLIENTCD, TRN_SYMBOL, TRN_QTY, TRN_MKTRATE, TRN_TRDNO)"
        " VALUES ('C9', 'OLD', 7, 12.25, 'X1')"));
    const QList<market::banlist::BannedTrade> cash = store.cashTrades(QStringLiteral("OLD"));
    ASSERT_EQ(cash.size(), 1);
    EXPECT_EQ(cash[0].code, QStringLiteral("C9"));
    EXPECT_EQ(cash[0].tradeNo, QStringLiteral("X1"));
}

BRENIT_DATABASE_TEST_SUITE(BanListTest);

}  // namespace
