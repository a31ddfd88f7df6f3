// The brokerage slabs: the read of one owner's slabs, the date-order check, the refusal of rows
// that are no dates or numbers, and the save of new, changed and marked rows in one
// transaction, on both backends.
#include "trades/brokerageslabs.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/db/dberror.h"
#include "core/schema/backofficetables.h"
#include "testsupport/databasetest.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"

namespace {

using trades::SlabRow;

// The owner and save settings most tests share. Both pass slabEntryProblem, so a refusal in a test
// comes from what that test changes.
const trades::SlabOwner kOwner{QStringLiteral("C1"), QStringLiteral("NN"), QStringLiteral("NCDEX")};
const trades::SlabSave kSave{QStringLiteral("B"), QStringLiteral("AllTyp"), false};

// A new row that passes every check when its dates and rate do: rowId stays empty, so saveSlabs
// inserts it, and marked stays false. Tests spoil one cell of it at a time.
SlabRow slab(const char* from, const char* to, const char* fixed = "0.0125") {
    SlabRow row;
    row.from = QString::fromLatin1(from);
    row.to = QString::fromLatin1(to);
    row.symbol = QStringLiteral("GOLD");
    row.brokType = QStringLiteral("PCT");
    row.fixed = QString::fromLatin1(fixed);
    row.minimum = QStringLiteral("25");
    row.expiry = QStringLiteral("0.01");
    return row;
}

class BrokerageSlabsTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override { schema::ensureBackOfficeTables(db()); }

    // Reads the table directly and not through readSlabs, so that a fault in reading cannot hide
    // one in saving. The order of the columns is the order of the fields in the expected lines,
    // and ROW_ID puts the rows in the order they were inserted.
    QStringList stored() {
        return testsupport::rows(db(),
                                 QStringLiteral("select SLBFROM, SLBTO, SLB_CLIENTCD, SLB_BROKTYPE, "
                                                "SLB_SIDEFLAG, FIXEDBROK, FIXMIN, OPTIONEXPIRY, EXCHANGE, "
                                                "SLB_INSTRUMENT, SLB_SYMBOL, BROKTYPE, SLABIDFLAG from "
                                                "sysadm.COBROKSLAB order by ROW_ID"));
    }
};

TEST_P(BrokerageSlabsTest, SavesNewChangedAndMarkedRowsAndReadsThemBackExactly) {
    trades::saveSlabs(db(), kOwner, kSave,
                      {slab("01-04-2022", "30-04-2022"), slab("01-05-2022", "31-05-2022", "0.02")});
    // The dates were typed as dd-mm-yyyy and appear here year first, since they are stored as
    // dates and not as the typed text. The "-" at the end is the SLABIDFLAG of a save whose slabId
    // is false.
    EXPECT_EQ(stored(), QStringList({"2022-04-01|2022-04-30|C1|NN|B|0.0125|25|0.01|NCDEX|AllTyp|GOLD|PCT|-",
                                     "2022-05-01|2022-05-31|C1|NN|B|0.02|25|0.01|NCDEX|AllTyp|GOLD|PCT|-"}));

    // Kept and edited below: the row ids read here are what turn the second save into an update
    // and a delete.
    trades::StoredSlabs slabs = trades::readSlabs(db(), kOwner);
    ASSERT_EQ(slabs.rows.size(), 2);
    EXPECT_EQ(slabs.firstSideFlag, QStringLiteral("B"));
    EXPECT_EQ(slabs.rows[0].from, QStringLiteral("01-04-2022"));
    EXPECT_EQ(slabs.rows[0].fixed, QStringLiteral("0.0125"));
    EXPECT_FALSE(slabs.rows[0].rowId.isEmpty());
    // The same code and exchange under another brokerage type, which shows that the type takes
    // part in the filter.
    EXPECT_TRUE(trades::readSlabs(db(), {QStringLiteral("C1"), QStringLiteral("DL"), QStringLiteral("NCDEX")})
                    .rows.isEmpty());
    // An empty code gives no rows, whatever the type and exchange.
    EXPECT_TRUE(
        trades::readSlabs(db(), {QString(), QStringLiteral("NN"), QStringLiteral("NCDEX")}).rows.isEmpty());

    // The first changed, the second marked, a new one marked (nothing), a new one added; saved as
    // a slab id, single side.
    slabs.rows[0].symbol = QStringLiteral("SILVER");
    slabs.rows[0].minimum = QStringLiteral("30.5");
    slabs.rows[1].marked = true;
    SlabRow dropped = slab("01-06-2022", "30-06-2022");
    dropped.marked = true;
    // The list now holds one row for each path through saveSlabs: a stored row to update, a stored
    // one to delete, a marked new one to pass over and a new one to insert.
    slabs.rows << dropped << slab("01-07-2022", "31-07-2022");
    // The side, instrument and slab-id flag differ from the first save and go into every row
    // written, so the April row must change in these fields too and not only in its symbol and
    // minimum.
    trades::saveSlabs(db(), kOwner, {QStringLiteral("S"), QStringLiteral("FUTCOM"), true}, slabs.rows);
    // May was deleted and June was not written. April keeps its ROW_ID through the update and so
    // still comes before the newly inserted July.
    EXPECT_EQ(stored(),
              QStringList({"2022-04-01|2022-04-30|C1|NN|S|0.0125|30.5|0.01|NCDEX|FUTCOM|SILVER|PCT|S",
                           "2022-07-01|2022-07-31|C1|NN|S|0.0125|25|0.01|NCDEX|FUTCOM|GOLD|PCT|S"}));
}

TEST_P(BrokerageSlabsTest, RowsThatAreNoDatesOrNumbersAreRefusedWithNothingWritten) {
    trades::saveSlabs(db(), kOwner, kSave, {slab("01-04-2022", "30-04-2022")});
    // The picture of the table that must be unchanged after each refused save.
    const QStringList before = stored();
    struct Case {
        const char* name;
        SlabRow row;
        const char* message;
    };
    // Applies one change to a row that is otherwise accepted. The parameter is a plain function
    // pointer, so the lambdas passed in cannot capture anything.
    const auto may = [](void (*change)(SlabRow&)) {
        SlabRow row = slab("01-05-2022", "31-05-2022");
        change(row);
        return row;
    };
    // slabRowsProblem reports only the first problem it meets, so each row is wrong in one
    // respect. "1e30" is refused as no number, while the 31 digits are a number beyond the range.
    // "100.5" fits the reader's digits and is stopped by the separate test against 100. The widths
    // are exceeded by one character: 21 against 20 for the symbol, 31 against 30 for the kind.
    const QList<Case> cases = {
        {"date as ddmmyy", slab("010522", "31-05-2022"), "Row 2, Slab Date From: a date as dd-mm-yyyy"},
        {"no such day", slab("01-05-2022", "31-06-2022"), "Row 2, Slab Date To: a date as dd-mm-yyyy"},
        {"rate with a quote", slab("01-05-2022", "31-05-2022", "1' or '1'='1"),
         "Row 2: Fixed Brok (%) \"1' or '1'='1\" is not a number."},
        {"empty rate", slab("01-05-2022", "31-05-2022", ""), "Row 2: Fixed Brok (%) \"\" is not a number."},
        {"word for a rate", may([](SlabRow& r) { r.minimum = QStringLiteral("ten"); }),
         "Row 2: Min. Brok (Rs.) \"ten\" is not a number."},
        {"rate 1e30", slab("01-05-2022", "31-05-2022", "1e30"),
         "Row 2: Fixed Brok (%) \"1e30\" is not a number."},
        {"rate of 31 digits", slab("01-05-2022", "31-05-2022", "1000000000000000000000000000000"),
         "Row 2: Fixed Brok (%) \"1000000000000000000000000000000\" is out of range (0 to 100)."},
        {"rate over 100 per cent", slab("01-05-2022", "31-05-2022", "100.5"),
         "Row 2: Fixed Brok (%) \"100.5\" is out of range (0 to 100)."},
        {"negative rate", may([](SlabRow& r) { r.expiry = QStringLiteral("-5"); }),
         "Row 2: Expiry Brok (%) \"-5\" is out of range (0 to 100)."},
        {"negative minimum", may([](SlabRow& r) { r.minimum = QStringLiteral("-5"); }),
         "Row 2: Min. Brok (Rs.) \"-5\" is out of range (0 to 999999999999.99)."},
        {"to date before the from date", slab("01-05-2022", "30-04-2022"),
         "Row 2: Slab Date To \"30-04-2022\" is before its Slab Date From \"01-05-2022\"."},
        {"symbol past its width", may([](SlabRow& r) { r.symbol = QString(21, QLatin1Char('G')); }),
         "Row 2: Symbol \"GGGGGGGGGGGGGGGGGGGGG\" is longer than 20 characters."},
        {"kind past its width", may([](SlabRow& r) { r.brokType = QString(31, QLatin1Char('P')); }),
         "Row 2: Brok Type \"PPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP\" is longer than 30 characters."},
        {"nul in the kind",
         may([](SlabRow& r) { r.brokType = QStringLiteral("PC") + QChar(0) + QStringLiteral("T"); }),
         "Row 2: Brok Type \"PC?T\" holds a control character (0x00)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The faulty row comes second, after a good one. The messages must therefore say Row 2,
        // and the unchanged table shows that the good row was not written either.
        const QList<SlabRow> rows = {slab("01-03-2022", "31-03-2022"), c.row};
        ASSERT_TRUE(trades::slabRowsProblem(rows).has_value());
        EXPECT_EQ(*trades::slabRowsProblem(rows), QString::fromLatin1(c.message));
        EXPECT_THROW(trades::saveSlabs(db(), kOwner, kSave, rows), std::invalid_argument);
        EXPECT_EQ(stored(), before);
    }
    // Dates and rate are all unreadable here, yet the row passes because marked rows are skipped
    // before any cell is parsed.
    SlabRow marked = slab("bad", "bad", "bad");
    marked.marked = true;
    EXPECT_FALSE(trades::slabRowsProblem({marked}).has_value()) << "a marked row is only deleted";
}

// The code, instrument and exchange a save writes into every row are checked against their
// columns too: on SQLite they would be stored past their width, on PostgreSQL the server would
// refuse the statement.
TEST_P(BrokerageSlabsTest, AnEntryItsColumnsDoNotTakeIsRefusedWithNothingWritten) {
    trades::saveSlabs(db(), kOwner, kSave, {slab("01-04-2022", "30-04-2022")});
    const QStringList before = stored();
    struct Case {
        const char* name;
        trades::SlabOwner owner;
        trades::SlabSave save;
        const char* message;
    };
    // Each case spoils one value and leaves the rest acceptable: 16 characters against a width of
    // 15, 11 against 10, and a control character within the width. The last one shows as "?" in
    // the message.
    const Case cases[] = {
        {"code of 16 characters",
         {QStringLiteral("C123456789012345"), QStringLiteral("NN"), QStringLiteral("NCDEX")},
         kSave,
         "Client Code \"C123456789012345\" is longer than 15 characters."},
        {"instrument of 11 characters",
         kOwner,
         {QStringLiteral("B"), QStringLiteral("AllTypesOfA"), false},
         "Instrument Type \"AllTypesOfA\" is longer than 10 characters."},
        {"nul in the instrument",
         kOwner,
         {QStringLiteral("B"), QStringLiteral("All") + QChar(0) + QStringLiteral("Typ"), false},
         "Instrument Type \"All?Typ\" holds a control character (0x00)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message starts with the caption and no row number, because these values are not part
        // of a row.
        EXPECT_EQ(trades::slabEntryProblem(c.owner, c.save),
                  std::optional<QString>(QString::fromLatin1(c.message)));
        // The row passed along is a good one, so the exception can only come from the check of the
        // entry.
        EXPECT_THROW(trades::saveSlabs(db(), c.owner, c.save, {slab("01-05-2022", "31-05-2022")}),
                     std::invalid_argument);
        EXPECT_EQ(stored(), before);
    }
}

TEST_P(BrokerageSlabsTest, AFailingStatementRollsTheWholeSaveBack) {
    trades::saveSlabs(db(), kOwner, kSave, {slab("01-04-2022", "30-04-2022")});
    const QStringList before = stored();
    // One slab a symbol: the second new GOLD row fails, after the stored one was deleted and the
    // first new one inserted.
    db().exec(isSqlite()
                  ? QStringLiteral("create unique index sysadm.slab_symbol on COBROKSLAB (SLB_SYMBOL)")
                  : QStringLiteral("create unique index slab_symbol on sysadm.COBROKSLAB (SLB_SYMBOL)"));
    // Read back to get the row id. Without it the marked row would delete nothing, and the stored
    // GOLD row would make the first insert fail instead of the second.
    SlabRow storedRow = trades::readSlabs(db(), kOwner).rows[0];
    storedRow.marked = true;
    // A DbError and not std::invalid_argument: all the rows pass the checks made beforehand, and
    // it is the database that refuses the second insert.
    EXPECT_THROW(
        trades::saveSlabs(db(), kOwner, kSave,
                          {storedRow, slab("01-05-2022", "31-05-2022"), slab("01-06-2022", "30-06-2022")}),
        db::DbError);
    // The row deleted at the start of the failed save is back and the first new one is gone.
    EXPECT_EQ(stored(), before);
}

// Supplies the parameters for the TEST_P cases above; GoogleTest does not run a parameterised test
// that has not been instantiated.
BRENIT_DATABASE_TEST_SUITE(BrokerageSlabsTest);

// Needs no database, since the functions called work on text alone. An equal date is refused like
// an earlier one, and an empty text on either side means there is nothing to compare, so there is
// no message.
TEST(BrokerageSlabs, AFromDateMustBeLaterThanTheToDateAbove) {
    const struct {
        const char* above;
        const char* from;
        bool refused;
    } cases[] = {{"30-04-2022", "30-04-2022", true},
                 {"30-04-2022", "29-04-2022", true},
                 {"30-04-2022", "01-05-2022", false},
                 {"", "01-05-2022", false},
                 {"30-04-2022", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.above) + " / " + c.from);
        const auto problem =
            trades::slabDateOrderProblem(QString::fromLatin1(c.above), QString::fromLatin1(c.from));
        EXPECT_EQ(problem.has_value(), c.refused);
        // Both refused cases have the same date above, so one expected text serves for them.
        if (problem) {
            EXPECT_EQ(*problem, QStringLiteral("This Date Must be greater than above date:(30-04-2022"));
        }
    }
    // The current code is chosen to differ from the expected one, so a fixed choice is seen to
    // replace it; "C/F" is the one case that must hand it back.
    EXPECT_EQ(trades::slabTypeCode(QStringLiteral("Delivery"), QStringLiteral("NN")), QStringLiteral("DL"));
    EXPECT_EQ(trades::slabTypeCode(QStringLiteral("Same Day"), QStringLiteral("NN")), QStringLiteral("SD"));
    EXPECT_EQ(trades::slabTypeCode(QStringLiteral("C/F"), QStringLiteral("DL")), QStringLiteral("DL"));
    EXPECT_EQ(trades::slabTypeCode(QStringLiteral("Normal"), QStringLiteral("DL")), QStringLiteral("NN"));
}

}  // namespace
