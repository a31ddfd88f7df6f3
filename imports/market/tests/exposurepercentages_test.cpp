/*
 * Checks how exposure margin percentages are listed and saved, without a window. The fixture fills
 * the table with three known rows, and the tests pass grid rows and queued ROW_IDs to
 * savePercentages(), then compare the messages and the whole table. A row carrying a ROW_ID stands
 * for a stored row and one without it for an added row, so the ids have to be looked up after the
 * table is filled and before the save. A save is expected to apply as a whole or to leave the
 * table as it was.
 */
#include <gtest/gtest.h>

#include "core/schema/backofficetables.h"
#include "imports/market/exposurepercentages.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using market::percentages::PercentageRow;
using market::percentages::savePercentages;

class ExposurePercentagesTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        testsupport::createTables(db(), {schema::fomtmperTable()});
        seed();
    }
    // Also called again for each saving case after the table has been emptied. The values are
    // pasted in as SQL text, which lets ACC have a NULL OTM; table() shows that as "-", distinct
    // from a stored 0.
    void seed() {
        for (const char* row : {"'NIFTY', 50, 3, 1", "'BANKNIFTY', 25, 5, 2", "'ACC', 250, 7.5, NULL"})
            db().exec(QStringLiteral(
                          "INSERT INTO sysadm.FOMTMPER (INSTRUMENT, LOTSIZE, MTMVALPER, OTM) VALUES (%1)")
                          .arg(QLatin1String(row)));
    }
    // The order by instrument makes the result independent of the order of inserts and updates, so
    // it can be compared with a fixed list.
    QStringList table() {
        return testsupport::rows(db(), QStringLiteral("SELECT INSTRUMENT, LOTSIZE, MTMVALPER, OTM FROM "
                                                      "sysadm.FOMTMPER ORDER BY INSTRUMENT"));
    }
    QString idOf(const QString& instrument) {
        return db()
            .scalar(QStringLiteral("SELECT ROW_ID FROM sysadm.FOMTMPER WHERE INSTRUMENT = :i"),
                    {{QStringLiteral(":i"), instrument}})
            .toString();
    }
    // Refused with one "Validate" box holding `message`, the table as it was.
    void expectRefused(const core::Outcome& outcome, const char* message, const QStringList& before) {
        EXPECT_FALSE(outcome.changed);
        // The count is asserted because the next lines index the first message. A failure here
        // leaves this helper only, and the calling loop goes on with its next case.
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Validate"));
        EXPECT_TRUE(outcome.messages[0].text.contains(QString::fromUtf8(message)))
            << outcome.messages[0].text.toStdString();
        EXPECT_EQ(table(), before);
    }
    // The case's rows with their ROW_IDs as stored now: a row listed from the table names the
    // stored instrument it shows ("listed": its own instrument; empty: a row added).
    QList<PercentageRow> listed(QList<PercentageRow> rows) {
        for (PercentageRow& row : rows)
            if (!row.rowId.isEmpty())
                row.rowId = idOf(row.rowId == QLatin1String("listed") ? row.instrument : row.rowId);
        return rows;
    }
};

TEST_P(ExposurePercentagesTest, ListsByPrefixWithTheRowIds) {
    const QList<QVariantList> all = market::percentages::listPercentages(db(), {});
    ASSERT_EQ(all.size(), 3);
    // ACC was inserted last and is listed last, so the list is not sorted by name. The ROW_ID
    // comes fourth, before OTM, and a NULL OTM is returned as a null value and not as 0.
    EXPECT_EQ(all[2], (QVariantList{QStringLiteral("ACC"), QStringLiteral("250"), QStringLiteral("7.5"),
                                    idOf("ACC"), QVariant()}));
    const QList<QVariantList> banks = market::percentages::listPercentages(db(), QStringLiteral("BANK"));
    ASSERT_EQ(banks.size(), 1);
    EXPECT_EQ(banks[0][0], QStringLiteral("BANKNIFTY"));
    // The prefix is compared with its case, so a caller has to pass capitals to find the stored
    // instruments.
    EXPECT_TRUE(market::percentages::listPercentages(db(), QStringLiteral("bank")).isEmpty());
}

// Saved: added rows inserted, listed rows update the stored row they show (its instrument too),
// queued rows deleted, empty number cells 0, instruments in capitals without blanks around them;
// the table never gets a second row for an instrument.
TEST_P(ExposurePercentagesTest, SavesTheGridAndTheQueuedDeletions) {
    // In the first case NIFTY keeps its stored row and takes 75, 3.5 and 2, SBIN is inserted with
    // three zeros, and the third row is skipped because it has no instrument, although its numbers
    // are filled in. The swap and the rename onto a queued row need the duplicate check to judge
    // the table as it will be after the save: row by row, the first half of a swap would already
    // look like a second BANKNIFTY.
    const struct Case {
        const char* name;
        // The fields are the grid row counted from 0, the instrument, the lot size, the MTM and
        // OTM percentages, and the ROW_ID or its placeholder.
        QList<PercentageRow> rows;
        QStringList queued;  // instruments whose ROW_ID is queued
        QStringList table;
    } cases[] = {
        {"insert, update, empty cells 0",
         {{0, "NIFTY", "75", "3.5", "2", "listed"}, {1, "SBIN", "", "", "", ""}, {2, "", "9", "9", "9", ""}},
         {},
         {"ACC|250|7.5|-", "BANKNIFTY|25|5|2", "NIFTY|75|3.5|2", "SBIN|0|0|0"}},
        {"delete and re-add",
         {{0, "NIFTY", "100", "4", "", ""}},
         {"NIFTY"},
         {"ACC|250|7.5|-", "BANKNIFTY|25|5|2", "NIFTY|100|4|0"}},
        {"a queued row listed again is only deleted",
         {{0, "ACC", "1", "1", "1", "listed"}},
         {"ACC"},
         {"BANKNIFTY|25|5|2", "NIFTY|50|3|1"}},
        {"a listed row renamed renames its own row",
         {{0, "SBIN", "1", "2", "3", "ACC"}},
         {},
         {"BANKNIFTY|25|5|2", "NIFTY|50|3|1", "SBIN|1|2|3"}},
        {"two listed rows swap their instruments",
         {{0, "BANKNIFTY", "50", "3", "1", "NIFTY"}, {1, "NIFTY", "25", "5", "2", "BANKNIFTY"}},
         {},
         {"ACC|250|7.5|-", "BANKNIFTY|50|3|1", "NIFTY|25|5|2"}},
        {"renamed onto a row queued for deletion",
         {{0, "NIFTY", "9", "9", "9", "ACC"}},
         {"NIFTY"},
         {"BANKNIFTY|25|5|2", "NIFTY|9|9|9"}},
        {"an instrument in lower case or with blanks is kept in capitals without them",
         {{0, " sbin ", "1", "1", "", ""}, {1, "acc", "250", "7.5", "", "ACC"}},
         {},
         {"ACC|250|7.5|0", "BANKNIFTY|25|5|2", "NIFTY|50|3|1", "SBIN|1|1|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same three rows, so a case does not depend on what the one
        // before it saved.
        db().exec(QStringLiteral("DELETE FROM sysadm.FOMTMPER"));
        seed();
        QStringList queued;
        // The ids are read before the save, since a deleted instrument can no longer be looked up
        // afterwards.
        for (const QString& instrument : c.queued) queued << idOf(instrument);
        const core::Outcome outcome = savePercentages(db(), listed(c.rows), queued);
        ASSERT_EQ(outcome.messages.size(), 1);
        EXPECT_EQ(outcome.messages[0].text, QStringLiteral("Exposure Margin % Successfully Saved"));
        EXPECT_EQ(outcome.messages[0].title, QStringLiteral("Message"));
        EXPECT_EQ(outcome.messages[0].icon, msg::Icon::Information);
        EXPECT_EQ(table(), c.table);
    }
}

// Refused with a message naming the row and cell (both rows where two would hold one
// instrument), nothing written.
TEST_P(ExposurePercentagesTest, RefusesBadRowsAndSecondRowsOfAnInstrument) {
    // Messages count rows from 1 while the first field counts from 0, so grid rows 0 and 3 are
    // reported as rows 1 and 4. The limits tried here are 20 characters for an instrument, against
    // 21 letters, and 100 for a percentage, against 100.5. The NUL is shown as "?" in the message.
    const struct Case {
        const char* name;
        QList<PercentageRow> rows;
        const char* message;
    } cases[] = {
        {"new row for a filtered-out NIFTY",
         {{0, "NIFTY", "50", "3", "", ""}},
         "Row 1: NIFTY has an exposure margin row"},
        {"the filtered-out NIFTY typed in lower case with blanks",
         {{0, " nifty ", "50", "3", "", ""}},
         "Row 1: NIFTY has an exposure margin row"},
        {"two rows of one instrument",
         {{0, "SBIN", "1", "1", "", ""}, {3, "SBIN", "2", "2", "", ""}},
         "SBIN is in rows 1 and 4"},
        {"lot not whole", {{1, "SBIN", "2.5", "1", "", ""}}, "Row 2: Lotsize \"2.5\""},
        {"percentage not a number",
         {{0, "SBIN", "1", "abc", "", ""}},
         "Row 1: MTM(%) \"abc\" is not a number"},
        {"percentage over 100",
         {{0, "SBIN", "1", "100.5", "", ""}},
         "Row 1: MTM(%) \"100.5\" is out of range (0 to 100)"},
        {"negative OTM", {{0, "SBIN", "1", "1", "-1", ""}}, "Row 1: OTM(%) \"-1\""},
        {"instrument too long",
         {{0, "ABCDEFGHIJKLMNOPQRSTU", "1", "1", "", ""}},
         "longer than 20 characters"},
        {"nul in the instrument",
         {{0, QStringLiteral("SB") + QChar(0) + QStringLiteral("IN"), "1", "1", "", ""}},
         "Row 1: Instrument \"SB?IN\" holds a control character (0x00)."},
        {"OTM of 13 digits", {{0, "SBIN", "1", "1", "1234567890123", ""}}, "Row 1: OTM(%) \"1234567890123\""},
        {"listed row renamed onto a filtered-out row",
         {{0, "NIFTY", "1", "9", "2", "BANKNIFTY"}},
         "Row 1: BANKNIFTY cannot be renamed NIFTY, the instrument of a row the symbol filter hides"},
        {"listed row renamed onto a listed row left without its instrument",
         {{0, "NIFTY", "1", "9", "2", "BANKNIFTY"}, {1, "", "", "", "", "NIFTY"}},
         "Row 1: BANKNIFTY cannot be renamed NIFTY, the instrument of row 2"},
    };
    const QStringList before = table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<PercentageRow> rows = listed(c.rows);
        // A valid listed row goes in front of each bad one. Saving it would turn ACC's NULL OTM
        // into 0, so an unchanged table shows that the good row was not written before the bad one
        // was found. Its grid row is 5, while the messages still say "Row 1" for the case's own
        // row: the number comes from the field and not from the place in the list.
        rows.prepend({5, "ACC", "250", "7.5", "", idOf(QStringLiteral("ACC"))});
        const core::Outcome outcome = savePercentages(db(), rows, {});
        expectRefused(outcome, c.message, before);
    }
}

// A grid without a row to save, a listed row whose stored row has gone since it was listed, or a
// queue of rows gone writes nothing and says so; nothing is called saved.
TEST_P(ExposurePercentagesTest, ASaveThatWouldWriteNothingSaysSo) {
    // The id has to be read before the row is deleted, because the cases need one that no longer
    // matches a stored row.
    const QString acc = idOf(QStringLiteral("ACC"));
    db().exec(QStringLiteral("DELETE FROM sysadm.FOMTMPER WHERE INSTRUMENT = 'ACC'"));
    const QStringList before = table();
    // In the second case the NIFTY row is valid and still must not be written, because the row
    // after it is refused.
    const struct Case {
        const char* name;
        QList<PercentageRow> rows;
        QStringList queued;
        const char* message;
    } cases[] = {
        {"no row to save",
         {{0, "", "1", "1", "", ""}},
         {},
         "No row has an instrument and no row is deleted."},
        {"listed row gone",
         {{0, "NIFTY", "1", "1", "", "listed"}, {1, "ACC", "1", "1", "", acc}},
         {},
         "Row 2: the stored row of ACC is no longer in the table"},
        {"queued row gone", {}, {acc}, "The rows to delete are no longer in the table."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<PercentageRow> rows = c.rows;
        // The fixture's listed() does not fit here: it would take the real id in the ACC row for
        // an instrument name and look it up. Just the "listed" placeholder is replaced.
        for (PercentageRow& row : rows)
            if (row.rowId == QLatin1String("listed")) row.rowId = idOf(row.instrument);
        const core::Outcome outcome = savePercentages(db(), rows, c.queued);
        expectRefused(outcome, c.message, before);
    }
}

BRENIT_DATABASE_TEST_SUITE(ExposurePercentagesTest);

}  // namespace
