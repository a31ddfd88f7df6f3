/*
 * Runs the store and the importer of user-id mapping rows against a real database table and
 * compares what the table holds afterwards. The fixture writes rows as pipe-joined strings and
 * reads them back in the same form, so most tests follow one path: seed the table, call one
 * operation, then check the rows and the returned outcome. Save, delete, list and show go through
 * the store, while text files and linked databases go through the importer. Cases of one test
 * share a database, so loops whose operations may change rows empty and refill the table before
 * each case. The last test feeds saved rows to the bulk trade import to show that both sides agree
 * on how a row matches a trade.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/appsettings.h"
#include "core/base/progress.h"
#include "core/schema/backofficetables.h"
#include "core/schema/programtables.h"
#include "imports/positions/useridfileimport.h"
#include "imports/positions/useridstore.h"
#include "monitor/trades/bulktradeimport.h"
#include "testsupport/databasetest.h"
#include "testsupport/rows.h"
#include "testsupport/tradeline.h"

namespace {

using positions::userids::Entry;
using positions::userids::RowKind;
using positions::userids::SearchField;
using positions::userids::UserIdFileImport;
using positions::userids::UserIdStore;

// Fixture that turns table rows into strings and back, so expected contents can be written as
// short lists. Tests that need more tables than the two created here add them in their own body.
class UserIdTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fobranchfileTable(), schema::partyMasterTable()});
    }

    // Rows as "BRANCHCODE|CLIENTID|PROCLIENT|CTCLID|PREFIX|RECORDTYPE", in the order written.
    QStringList table() {
        // ROW_ID gives the order of writing, so a row that was updated in place can be told from
        // one that was deleted and inserted again. NULL is read as an empty field, so these
        // strings do not tell NULL from an empty string.
        return testsupport::rows(
            db(),
            QStringLiteral("SELECT BRANCHCODE, CLIENTID, PROCLIENT, CTCLID, PREFIX, RECORDTYPE"
                           " FROM sysadm.FOBRANCHFILE ORDER BY ROW_ID"),
            {}, testsupport::Null::Empty);
    }
    // Writes rows given as "BRANCHCODE|CLIENTID|PROCLIENT|CTCLID|PREFIX|RECORDTYPE".
    void write(const QStringList& rows) {
        for (const QString& row : rows) {
            // Empty parts are kept by the split, so a field keeps its position: "12|||||V" puts V
            // in part 5, the record type. A row with fewer parts still works, because value()
            // gives an empty string past the end.
            const QStringList v = row.split(QLatin1Char('|'));
            db().exec(
                QStringLiteral("INSERT INTO sysadm.FOBRANCHFILE (BRANCHCODE, CLIENTID, PROCLIENT, CTCLID,"
                               " PREFIX, RECORDTYPE, STATION) VALUES (:b, :c, :p, :t, :x, :r, 'N')"),
                {{QStringLiteral(":b"), v.value(0)},
                 {QStringLiteral(":c"), v.value(1)},
                 {QStringLiteral(":p"), v.value(2)},
                 {QStringLiteral(":t"), v.value(3)},
                 {QStringLiteral(":x"), v.value(4)},
                 {QStringLiteral(":r"), v.value(5)}});
        }
    }
    QString firstRowId() {
        // ROW_ID is assigned by the database, so a test can learn it only after writing its rows.
        // On an empty table MIN is NULL and the result is an empty string.
        return db().scalar(QStringLiteral("SELECT MIN(ROW_ID) FROM sysadm.FOBRANCHFILE")).toString();
    }
    // Each call overwrites the same users.txt, a name the expected import messages quote. The file
    // is flushed and closed when the QFile goes out of scope, so the caller can read it at once.
    // The open is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    QString writeFile(const QByteArray& content) {
        const QString path = dir_.filePath(QStringLiteral("users.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    // Writes the bytes unchanged, including line ends and NUL bytes, and imports them under CTCL
    // setting 1. The two flags default to off.
    core::Outcome importFile(const QByteArray& content, bool ignoreValid = false,
                             bool deletePrevious = false) {
        positions::userids::ImportRequest request;
        request.fileName = writeFile(content);
        request.ignoreValidCodes = ignoreValid;
        request.deletePrevious = deletePrevious;
        request.ctclIdPara = QStringLiteral("1");
        return UserIdFileImport(db()).importFile(request, core::Progress::none());
    }

    // Deleted with its contents when the fixture object goes away, so files do not pass from one
    // test to the next.
    QTemporaryDir dir_;
};

// An expected message. A default-built value, with both strings null, stands for no message at
// all.
struct Titled {
    QString title;
    QString text;  // the start of the text
};

// The title must be equal but the text need only start as given, so a case can leave out the
// details that follow. A failed ASSERT leaves this helper and not the calling test, which goes on
// to its next check.
void expectMessage(const core::Outcome& outcome, const Titled& expected) {
    // Both must be null to mean silence. The link copy expects a null title with a real text and
    // so takes the comparison below, where a null QString equals an empty one.
    if (expected.title.isNull() && expected.text.isNull()) {
        EXPECT_TRUE(outcome.messages.isEmpty());
        return;
    }
    ASSERT_EQ(outcome.messages.size(), 1);
    EXPECT_EQ(outcome.messages[0].title, expected.title);
    EXPECT_TRUE(outcome.messages[0].text.startsWith(expected.text)) << outcome.messages[0].text.toStdString();
}

const Titled kSaved{QStringLiteral("Message"), QStringLiteral("Branch ID Details Saved Successfully")};
const Titled kRefused{QStringLiteral("Validate"),
                      QStringLiteral("The trades this row maps would also match")};
const Titled kNoUserId{QStringLiteral("Validate"), QStringLiteral("User Id is Missing!")};

// A save never leaves two mapping rows that one trade matches in one statement of the
// validation: the key of a stored row updates it, every other clash is refused.
TEST_P(UserIdTest, SaveByOption) {
    struct Case {
        const char* name;
        QStringList stored;
        Entry entry;
        bool pickFirst;  // the entry carries the first stored row's ROW_ID (a grid pick)
        const char* ctclIdPara;
        QStringList after;
        Titled message;
    };
    // Each entry gets the pro client PRO1, which no stored row uses, so PRO1 in the expected table
    // marks the row that the save wrote.
    const auto mapping = [](const char* id, const char* client, const char* ctcl = "",
                            const char* prefix = "") {
        Entry e;
        e.userId = QString::fromLatin1(id);
        e.clientCode = QString::fromLatin1(client);
        e.proClient = QStringLiteral("PRO1");
        e.ctclId = QString::fromLatin1(ctcl);
        e.prefix = QString::fromLatin1(prefix);
        return e;
    };
    // Saving a valid code trims the id to CL9 and stores no client code. As CL9 is already in the
    // table, the save still reports success but adds no second row.
    Entry validCode;
    validCode.kind = RowKind::ValidCode;
    validCode.userId = QStringLiteral(" CL9 ");
    validCode.clientCode = QStringLiteral("ignored");
    // User ids are compared as numbers, so typing 0012 updates the row stored as 12, and that row
    // keeps its spelling. A picked row also keeps its id: 99 is typed, yet 12 remains while the
    // other boxes change. Under setting 2 ABCDEFGHIJKL1 and ABCDEFGHIJKL2 clash, because their
    // first 12 characters agree, even though the user ids 12 and 13 differ. Under setting 1 both
    // rows may stand. A refused save leaves the table exactly as it was.
    const QList<Case> cases = {
        {"new id",
         {"11|A1|P1|||"},
         mapping(" 12 ", " B1 "),
         false,
         "1",
         {"11|A1|P1|||", "12|B1|PRO1|||"},
         kSaved},
        {"id with that CTCL id and prefix updates that row",
         {"12|A1|P1|CT1|X|", "12|A2|P2|CT1||"},
         mapping("12", "B1", "CT1", "X"),
         false,
         "1",
         {"12|B1|PRO1|CT1|X|", "12|A2|P2|CT1||"},
         kSaved},
        {"0012 typed, 12 mapped without CTCL id",
         {"12|A1|P1|||", "12|A2|P2|CT1||"},
         mapping("0012", "B1"),
         false,
         "1",
         {"12|B1|PRO1|||", "12|A2|P2|CT1||"},
         kSaved},
        {"CTCL ids alike in 12 characters, setting 2",
         {"12|A1|P1|ABCDEFGHIJKL1||"},
         mapping("13", "B1", "ABCDEFGHIJKL2"),
         false,
         "2",
         {"12|A1|P1|ABCDEFGHIJKL1||"},
         kRefused},
        {"the same under setting 1",
         {"12|A1|P1|ABCDEFGHIJKL1||"},
         mapping("13", "B1", "ABCDEFGHIJKL2"),
         false,
         "1",
         {"12|A1|P1|ABCDEFGHIJKL1||", "13|B1|PRO1|ABCDEFGHIJKL2||"},
         kSaved},
        {"picked row keeps its id",
         {"12|A1|P1|CT1||", "12|A2|P2|CT2||"},
         mapping("99", "B1", "CT3"),
         true,
         "1",
         {"12|B1|PRO1|CT3||", "12|A2|P2|CT2||"},
         kSaved},
        {"picked row given the CTCL id of another row of its id",
         {"12|A1|P1|CT1||", "012|A2|P2|CT2||"},
         mapping("12", "B1", "CT2"),
         true,
         "1",
         {"12|A1|P1|CT1||", "012|A2|P2|CT2||"},
         kRefused},
        {"a row without a client code shares no client trade",
         {"12|A1||||"},
         [] {
             // Built by hand because the mapping helper takes a client code. The id 012 equals the
             // stored 12 as a number, but the prefix X makes it another key, so the row is added
             // and not merged. The stored row has a client and no pro client, the new one the
             // reverse, so no clash is found.
             Entry e;
             e.userId = QStringLiteral("012");
             e.proClient = QStringLiteral("PRO1");
             e.prefix = QStringLiteral("X");
             return e;
         }(),
         false,
         "1",
         {"12|A1||||", "012||PRO1||X|"},
         kSaved},
        {"valid code stored once", {"CL9|||||V"}, validCode, false, "1", {"CL9|||||V"}, kSaved},
        {"no user id", {}, mapping("  ", "B1"), false, "1", {}, kNoUserId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case leaves its rows behind, and the comparison below covers the whole
        // table.
        db().exec(QStringLiteral("DELETE FROM sysadm.FOBRANCHFILE"));
        write(c.stored);
        Entry entry = c.entry;
        // Done here and not in the case list because the row id exists only once the stored rows
        // have been written.
        if (c.pickFirst) entry.rowId = firstRowId();
        const core::Outcome outcome = UserIdStore(db()).save(entry, QString::fromLatin1(c.ctclIdPara));
        EXPECT_EQ(table(), c.after);
        expectMessage(outcome, c.message);
    }
    // The refusal names the other row.
    db().exec(QStringLiteral("DELETE FROM sysadm.FOBRANCHFILE"));
    write({"12|A1|P1|ABCDEFGHIJKL1||"});
    // Id 13 against the stored 12, with CTCL ids that agree in 12 characters. Setting 2 refused
    // this pair above, and setting 3 accepts it because the ids differ.
    const core::Outcome saved =
        UserIdStore(db()).save(mapping("13", "B1", "ABCDEFGHIJKL2"), QStringLiteral("3"));
    expectMessage(saved, kSaved);  // setting 3 compares the user id too
    // Now the id is 12 as well, so the same CTCL id is refused under setting 3. The table also
    // holds the row of id 13 by this time, and the message must name the row of id 12.
    const core::Outcome named =
        UserIdStore(db()).save(mapping("12", "B1", "ABCDEFGHIJKL2"), QStringLiteral("3"));
    ASSERT_EQ(named.messages.size(), 1);
    EXPECT_TRUE(
        named.messages[0].text.contains(QStringLiteral("user id 12, CTCL id ABCDEFGHIJKL1, client A1")))
        << named.messages[0].text.toStdString();
}

// A box its column does not take is refused naming the box, with nothing written: on SQLite it
// would be stored past its column's width, on PostgreSQL the server would refuse the statement.
TEST_P(UserIdTest, ABoxItsColumnDoesNotTakeIsRefusedWithNothingWritten) {
    write({"12|A1|P1|||"});
    const QStringList before = table();
    // Starts from an entry whose boxes all fit and changes one thing, so the refusal can only come
    // from that change.
    const auto entry = [](void (*change)(Entry&)) {
        Entry e;
        e.userId = QStringLiteral("13");
        e.clientCode = QStringLiteral("B1");
        change(e);
        return e;
    };
    struct Case {
        const char* name;
        Entry entry;
        QString message;
    };
    // Most cases are one character over the limit, such as 16 for a column of 15 or 11 for a
    // column of 10. The NUL is built with QChar(0) because a C string literal would end there; the
    // message shows it as a question mark and gives its code. The last two cases show that the
    // check also covers the other row kinds.
    const Case cases[] = {
        {"name of 80 characters", entry([](Entry& e) { e.name = QString(80, QLatin1Char('N')); }),
         "NAME \"" + QString(80, QLatin1Char('N')) + "\" is longer than 25 characters."},
        {"broker code of 16", entry([](Entry& e) { e.brokerCode = QStringLiteral("BROKER7890123456"); }),
         QStringLiteral("Broker Code \"BROKER7890123456\" is longer than 15 characters.")},
        {"CTCL id of 16", entry([](Entry& e) { e.ctclId = QStringLiteral("1234567890123456"); }),
         QStringLiteral("CTCL ID \"1234567890123456\" is longer than 15 characters.")},
        {"prefix of 11", entry([](Entry& e) { e.prefix = QStringLiteral("PREFIX78901"); }),
         QStringLiteral("Prefix \"PREFIX78901\" is longer than 10 characters.")},
        {"nul in the client code",
         entry([](Entry& e) { e.clientCode = QStringLiteral("B") + QChar(0) + "1"; }),
         QStringLiteral("Client Code \"B?1\" holds a control character (0x00).")},
        {"valid code of 16", entry([](Entry& e) {
             // The user id box is held to 15 characters here, and the message calls it User Id
             // although the entry is a valid code.
             e.kind = RowKind::ValidCode;
             e.userId = QStringLiteral("CLIENT7890123456");
         }),
         QStringLiteral("User Id \"CLIENT7890123456\" is longer than 15 characters.")},
        {"pro client of 16 for a prefix row", entry([](Entry& e) {
             e.kind = RowKind::ClientPrefix;
             e.proClient = QStringLiteral("PRO4567890123456");
         }),
         QStringLiteral("PRO CLIENT \"PRO4567890123456\" is longer than 15 characters.")},
    };
    // The table is not reset between cases, since each one must leave it equal to the first
    // snapshot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::Outcome outcome = UserIdStore(db()).save(c.entry, QStringLiteral("1"));
        EXPECT_FALSE(outcome.changed);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
        // The whole text is compared, so the closing line saying that nothing was saved is part of
        // what is checked.
        EXPECT_EQ(outcome.messages[0].text, c.message + QStringLiteral("\nNothing has been saved."));
        EXPECT_EQ(table(), before);
    }
}

TEST_P(UserIdTest, DeleteNarrowedByTheBoxes) {
    struct Case {
        const char* name;
        Entry entry;
        QStringList left;
    };
    // Id 12 has mapping rows with and without a CTCL id, two clients and a V row, and id 13
    // repeats client A1. A delete that reaches too far shows up as a missing row.
    const QStringList stored = {"12|A1|P1|CT1||", "12|A1|P1|||", "12|A2|P1|||", "13|A1|P1|||", "12|||||V"};
    const auto entry = [](const char* client, const char* ctcl, bool ticked) {
        Entry e;
        e.userId = QStringLiteral(" 12 ");
        e.clientCode = QString::fromLatin1(client);
        e.ctclId = QString::fromLatin1(ctcl);
        e.ctclChecked = ticked;
        return e;
    };
    // The client code A1 is set although the V row has none. The row is still deleted, so for a
    // valid code the client box does not narrow the delete.
    Entry valid;
    valid.kind = RowKind::ValidCode;
    valid.userId = QStringLiteral("12");
    valid.clientCode = QStringLiteral("A1");
    // A ticked CTCL box that is empty deletes nothing; it does not mean the rows without a CTCL
    // id. With the box clear, client A1 removes both A1 rows of id 12, with and without CT1, and
    // spares A1 under id 13. Deleting mapping rows leaves the V row of the same id, and the
    // reverse.
    const QList<Case> cases = {
        {"ticked, CTCL id box empty: nothing", entry("", "", true), stored},
        {"ticked with a CTCL id",
         entry("", "CT1", true),
         {"12|A1|P1|||", "12|A2|P1|||", "13|A1|P1|||", "12|||||V"}},
        {"clear, by client", entry("A1", "", false), {"12|A2|P1|||", "13|A1|P1|||", "12|||||V"}},
        {"valid code", valid, {"12|A1|P1|CT1||", "12|A1|P1|||", "12|A2|P1|||", "13|A1|P1|||"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.FOBRANCHFILE"));
        write(stored);
        const core::Outcome outcome = UserIdStore(db()).remove(c.entry);
        EXPECT_EQ(table(), c.left);
        // The same message is expected in each case, including the one that removes no row.
        expectMessage(outcome,
                      {QStringLiteral("Messgae"), QStringLiteral("Branch ID Details Deleted Sucessfully")});
    }
}

TEST_P(UserIdTest, ListSearchesFromTheStartAlikeInCase) {
    QStringList stored;
    // Odd i gives ids 121 to 139 and even i gives 300 to 318, with the client code CL followed by
    // i. Searching ids for 12 therefore finds 121, 123, 125, 127 and 129, while cl1 finds CL1 and
    // CL10 to CL19, eleven rows.
    for (int i = 0; i < 20; ++i)
        stored << QStringLiteral("%1|CL%2|P||X|").arg(i % 2 ? 120 + i : 300 + i).arg(i);
    // The percent sign is part of the stored id, as no arg() call follows. The V row has the id
    // 12, so it would turn up in the search for 12 if the list did not leave it out.
    stored << QStringLiteral("ab%1|C||||") << QStringLiteral("12|C||||V");
    write(stored);
    UserIdStore store(db());
    const auto ids = [&](SearchField field, const QString& text) {
        QStringList found;
        for (const QVariantList& row : store.list(field, text))
            found << row[positions::userids::column::kNeatId].toString();
        return found;
    };
    EXPECT_EQ(ids(SearchField::NeatId, QStringLiteral("12")),
              QStringList({"121", "123", "125", "127", "129"}));
    EXPECT_EQ(ids(SearchField::NeatId, QStringLiteral("AB%")), QStringList{"ab%1"});
    // As a LIKE wildcard the underscore would match the b of ab%1, so an empty result proves that
    // it is escaped or compared literally.
    EXPECT_EQ(ids(SearchField::NeatId, QStringLiteral("A_")), QStringList{}) << "_ is a plain character";
    EXPECT_EQ(ids(SearchField::ClientCode, QStringLiteral("cl1")),
              QStringList({"121", "310", "131", "312", "133", "314", "135", "316", "137", "318", "139"}));
    // The 20 generated rows and ab%1 make 21. An empty search text does not filter.
    EXPECT_EQ(store.list(SearchField::NeatId, QString()).size(), 21) << "every mapping row, no 'V' row";
    // These rows have no CTCL id, yet an empty search on that field must still return them.
    const QVariantList first = store.list(SearchField::CtclId, QString()).first();
    // Fixes the column order that users of the list index into. Columns without a value come back
    // as null variants, not as empty strings.
    EXPECT_EQ(first, QVariantList({QStringLiteral("300"), QVariant(), QStringLiteral("CL0"),
                                   QStringLiteral("P"), QVariant(), firstRowId(), QStringLiteral("X")}));
}

TEST_P(UserIdTest, ShowTakesTheFirstRowOfTheId) {
    // The rows written below carry no name, so the name shown can come only from this party
    // record, found through client code A1.
    db().exec(
        QStringLiteral("INSERT INTO sysadm.PARTYMST (PAR_CODE, PAR_NAME) VALUES ('A1', 'First Client')"));
    // Two rows share id 12 so that the choice of the first can be seen. The blanks around P1 and
    // P3 show that a mapping row is trimmed when shown, while a client prefix row is returned as
    // stored.
    write({"12|A1| P1 |||", "12|A2|P2|CT||", "13|C3| P3 |||P"});
    UserIdStore store(db());
    const auto shown = store.show(RowKind::Mapping, QStringLiteral(" 12"));
    // Stops the test here if nothing was found, as the lines below dereference the optional.
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->clientCode, QStringLiteral("A1"));
    EXPECT_EQ(shown->proClient, QStringLiteral("P1"));
    EXPECT_EQ(shown->name, QStringLiteral("First Client"));
    EXPECT_EQ(store.show(RowKind::ClientPrefix, QStringLiteral("13"))->proClient, QStringLiteral(" P3 "));
    EXPECT_FALSE(store.show(RowKind::Mapping, QStringLiteral("14")).has_value());
    // Id 12 exists, but only as mapping rows, so the lookup must take the row kind into account.
    EXPECT_FALSE(store.show(RowKind::ValidCode, QStringLiteral("12")).has_value());
}

TEST_P(UserIdTest, ImportFile) {
    // Ten lines with content and one blank line, which is not counted. The fields are user id,
    // client, record type, one that no check here reads back, pro client and CTCL id; whatever
    // follows the sixth is ignored. With Ignore ticked, the line with V between blanks is left out
    // like the plain V lines.
    const QByteArray tenLines =
        "20011,A1,,N,P1,CT1\r\n"
        "20012,A2,,N,P2,\r\n"
        "CL1,,V,N,,\r\n"
        "20013,A3,,N,P3,CT3,more,fields\r\n"
        "\r\n"
        "CL2,, V ,N,,\r\n"
        "20011,,A,N,,\r\n"
        "20014,A4,,N,P4,CT4\r\n"
        "CL3,,V,N,,CTV\r\n"
        "20015,A5,,N,,\r\n"
        "20016,A6,,N,,\r\n";
    struct Case {
        const char* name;
        QByteArray file;
        bool ignoreValid;
        bool deletePrevious;
        int records;  // -1: none
        QStringList after;
        Titled message;
    };
    // One row without a CTCL id, one with, and one of record type A. A successful import keeps
    // only the middle one, and none with Delete Previous, while a refused file must leave all
    // three.
    const QStringList kept = {"99|K1|||X|", "98|K2||CT8||", "97|||||A"};
    // An import deletes every row without a CTCL id first.
    const QStringList keptWithCtcl = {"98|K2||CT8||"};
    // Ten lines less the three V lines. The count in the outcome is still 10, so it covers the
    // lines left out.
    const QStringList seven = {"20011|A1|P1|CT1||", "20012|A2|P2|||", "20013|A3|P3|CT3||", "20011|||||A",
                               "20014|A4|P4|CT4||", "20015|A5||||",   "20016|A6||||"};
    const Titled imported{QStringLiteral("Message"), QStringLiteral("File Successfully Imported")};
    const QList<Case> cases = {
        {"10 lines, 3 V, Ignore ticked", tenLines, true, false, 10, keptWithCtcl + seven, imported},
        {"Delete Previous", "20011,A1,,N,P1,\n", false, true, 1, {"20011|A1|P1|||"}, imported},
        {"a line equal to a kept row", "98,K2,,N,,CT8\n20020,A,,N,,\n", false, false, 2,
         keptWithCtcl + QStringList{"20020|A||||"}, imported},
        {"five-field line 4",
         "1,A,,N,,\n2,B,,N,,\n3,C,,N,,\n4,D,,N,\n",
         false,
         true,
         -1,
         kept,
         {QStringLiteral("Validate"),
          QStringLiteral("Line 4: 5 fields where a line of the user-id file has at least 6.")}},
        {"record type of blanks around V",
         "1,A, V ,N,,\n",
         false,
         false,
         -1,
         kept,
         {QStringLiteral("Validate"),
          QStringLiteral("Line 1, field 3: RECORDTYPE \" V \" is longer than 1 characters.")}},
        {"a mapping line matching a kept row's trades",
         "7,A,,N,,CT9\n98,B,,N,,CT8\n",
         false,
         false,
         -1,
         kept,
         {QStringLiteral("Validate"),
          QStringLiteral("Line 2 maps trades that the row of user id 98, CTCL id CT8, client K2 maps too")}},
        {"two lines of one user id",
         "7,A,,N,,\n\n007,B,,N,,\n",
         false,
         false,
         -1,
         kept,
         {QStringLiteral("Validate"), QStringLiteral("Line 1 maps trades that line 3 maps too")}},
        {"empty file",
         "",
         false,
         true,
         -1,
         kept,
         {QStringLiteral("Validate"), QStringLiteral("The file users.txt holds no line of user ids.")}},
        {"blank lines only",
         "\r\n  \n\r",
         false,
         true,
         -1,
         kept,
         {QStringLiteral("Validate"), QStringLiteral("The file users.txt holds no line of user ids.")}},
        {"lines ending in a CR alone, the last without its end", "1,A,,N,,\r2,B,,N,,\r3,C,,N,,", false, true,
         3, QStringList{"1|A||||", "2|B||||", "3|C||||"}, imported},
        {"a tab in a code",
         "1,A,,N,,\n2,B\t,,N,,\n",
         false,
         false,
         -1,
         kept,
         {QStringLiteral("Validate"), QStringLiteral("Line 2, field 2: holds a control character (0x09).")}},
        {"a NUL byte",
         QByteArray("1,A,,N,,\n2,\0B,,N,,\n", 19),
         false,
         false,
         -1,
         kept,
         {QStringLiteral("Validate"), QStringLiteral("Line 2, field 2: holds a control character (0x00).")}},
        {"a line too long",
         "1,A,,N,,\n" + QByteArray(5000, 'x') + "\n",
         false,
         false,
         -1,
         kept,
         {QStringLiteral("Validate"), QStringLiteral("Line 2: the line is longer than 4096 characters.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("DELETE FROM sysadm.FOBRANCHFILE"));
        write(kept);
        const core::Outcome outcome = importFile(c.file, c.ignoreValid, c.deletePrevious);
        EXPECT_EQ(table(), c.after);
        expectMessage(outcome, c.message);
        // A record count is checked only for files that are taken in; for a refused file the
        // outcome must report no change.
        if (c.records >= 0) {
            EXPECT_EQ(outcome.records, c.records);
        } else {
            EXPECT_FALSE(outcome.changed);
        }
    }
    // The same file twice gives what it gives once.
    db().exec(QStringLiteral("DELETE FROM sysadm.FOBRANCHFILE"));
    // The second run deletes the rows without a CTCL id and writes them again, while those with
    // one are already there. The order can therefore differ, which is why both lists are sorted
    // before they are compared.
    importFile(tenLines, true);
    QStringList once = table();
    importFile(tenLines, true);
    QStringList twice = table();
    once.sort();
    twice.sort();
    EXPECT_EQ(twice, once);
    // No file of that name.
    positions::userids::ImportRequest missing;
    missing.fileName = dir_.filePath(QStringLiteral("none.txt"));
    // A missing file has to be noticed before the deletion that starts an import, or the rows
    // without a CTCL id would be gone in the check below.
    expectMessage(UserIdFileImport(db()).importFile(missing, core::Progress::none()),
                  {QStringLiteral("Validate"), QStringLiteral("Invalid File")});
    QStringList after = table();
    after.sort();
    EXPECT_EQ(after, once);
}

TEST_P(UserIdTest, CopyFromALinkedDatabase) {
    const QString settingsFile = dir_.filePath(QStringLiteral("brenit.ini"));
    // The linked side is an SQLite database in its own folder, whichever backend the test itself
    // runs on.
    db::ConnectionSettings linkSettings;
    linkSettings.backend = db::Backend::Sqlite;
    linkSettings.dataDir = dir_.filePath(QStringLiteral("branch"));
    QDir().mkpath(linkSettings.dataDir);
    {
        // The inner scope ends the settings object after sync(), so the profile is in the file
        // before the copy reads it by name.
        core::AppSettings settings(settingsFile);
        settings.setLinkProfile(QStringLiteral("BRANCH"), linkSettings);
        settings.sync();
    }
    {
        // The scope closes this connection before the copy opens the same database.
        const auto linked = db::Database::open(linkSettings);
        testsupport::createTables(*linked, {schema::fobranchfileTable()});
        // Two rows share id 1, one with its columns filled and one with NULLs, to show which
        // columns are carried over and that NULLs are accepted.
        linked->exec(QStringLiteral(
            "INSERT INTO sysadm.FOBRANCHFILE (BRANCHCODE, CLIENTID, PROCLIENT, CTCLID, IDNAME,"
            " PREFIX, STATION) VALUES ('1', 'A', 'P', 'CT', 'NAME', 'X', 'N'), ('1', 'B', NULL,"
            " NULL, NULL, NULL, NULL), ('CL1', NULL, NULL, NULL, NULL, NULL, NULL)"));
        linked->exec(
            QStringLiteral("UPDATE sysadm.FOBRANCHFILE SET RECORDTYPE = 'V' WHERE BRANCHCODE = 'CL1'"));
    }
    write({"99|K1||||"});
    const auto copy = [&](const QString& profile) {
        positions::userids::CopyRequest request;
        request.profile = profile;
        request.settingsFile = settingsFile;
        request.ctclIdPara = QStringLiteral("1");
        return UserIdFileImport(db()).copyFromLink(request);
    };
    // An unknown profile must be reported by name and leave the local row untouched.
    const core::Outcome unknown = copy(QStringLiteral("NOSUCH"));
    ASSERT_EQ(unknown.messages.size(), 1);
    EXPECT_TRUE(unknown.messages[0].text.contains(QStringLiteral("NOSUCH")))
        << unknown.messages[0].text.toStdString();
    EXPECT_EQ(table(), QStringList{"99|K1||||"});

    // The profile was stored as BRANCH, so finding it as branch shows that the name is matched
    // without regard to case.
    const core::Outcome copied = copy(QStringLiteral("branch"));
    expectMessage(copied, {QString(), QStringLiteral(" UserId Table Successfully Updated...")});
    EXPECT_EQ(copied.messages[0].icon, msg::Icon::None);
    // The local row of id 99 has been replaced. Record type and station arrive, but the prefix X
    // and the name NAME of the first row do not, so their fields are empty.
    EXPECT_EQ(testsupport::rows(
                  db(),
                  QStringLiteral("SELECT BRANCHCODE, CLIENTID, PROCLIENT, CTCLID, PREFIX, RECORDTYPE, IDNAME,"
                                 " STATION FROM sysadm.FOBRANCHFILE ORDER BY ROW_ID"),
                  {}, testsupport::Null::Empty),
              QStringList({"1|A|P|CT||||N", "1|B||||||", "CL1|||||V||"}));
}

// Rows saved in the window map the trades of the next user-id wise trade import.
TEST_P(UserIdTest, SavedRowsMapTheNextTradeImport) {
    // The trade import needs these tables besides the ones the fixture creates.
    testsupport::createTables(db(), {schema::fotrnmastTable(), schema::trfoTable(),
                                     schema::fodailypriceTable(), schema::foTokensTable()});
    UserIdStore store(db());
    Entry byUser;
    byUser.userId = QStringLiteral("020011");
    byUser.clientCode = QStringLiteral("MAPPED1");
    byUser.proClient = QStringLiteral("OWN1");
    // Copied before the CTCL id is set, so the two rows share user id and pro client. They do not
    // clash, because one has a CTCL id and the other has none.
    Entry byCtcl = byUser;
    byCtcl.clientCode = QStringLiteral("MAPPED2");
    byCtcl.ctclId = QStringLiteral("111111111111011");
    for (const Entry& entry : {byUser, byCtcl})
        EXPECT_EQ(store.save(entry, QStringLiteral("1")).messages[0].title, QStringLiteral("Message"));

    const QString path = dir_.filePath(QStringLiteral("trade.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Three trades for three outcomes: the first falls to the row without a CTCL id, the second to
    // the row with that id, and the third, which carries a client code of its own, gets the pro
    // client OWN1.
    file.write(testsupport::tradeFile({testsupport::TradeLine().tradeNo("1"),
                                       testsupport::TradeLine().tradeNo("2").ctcl("111111111111011"),
                                       testsupport::TradeLine().tradeNo("3").client("08756")}));
    // Closing flushes the buffered lines; the importer opens the file by its path while this
    // object still exists.
    file.close();
    monitor::TradeImportRequest request;
    request.tradeFile = path;
    request.businessDate = QDate(2022, 7, 28);
    request.userIdWise = true;
    request.ctclIdPara = QStringLiteral("1");
    // Differs from OWN1 on purpose of the check below: trade 3 must get the pro client of the
    // mapping row, not this code.
    request.proCode = QStringLiteral("PRO");
    // The importer takes a status object to report to, and this one drops the reports.
    class Quiet final : public monitor::TradeImportStatus {
    public:
        void showState(const QString&) override {}
        void showCount(const QString&) override {}
    } status;
    const monitor::BulkTradeImportResult result =
        monitor::BulkTradeImporter(db()).run(monitor::BulkTradeForm::Refusing, request, false, status);
    // Stops with the importer's own error text, as the comparison of trades means nothing after a
    // failed import.
    ASSERT_EQ(result.outcome, monitor::BulkTradeImportResult::Outcome::Imported)
        << result.error.toStdString();
    EXPECT_EQ(testsupport::rows(
                  db(), QStringLiteral("SELECT TRADENO, CLIENTCODE FROM sysadm.fotrnmast ORDER BY TRADENO")),
              QStringList({"1|MAPPED1", "2|MAPPED2", "3|OWN1"}));
}

BRENIT_DATABASE_TEST_SUITE(UserIdTest);

}  // namespace
