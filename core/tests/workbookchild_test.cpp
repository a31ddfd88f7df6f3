// Workbooks read in a child process: the frames the reading program writes are checked in full,
// and a child that crashes, floods, hangs or garbles its output is reported, never read as a
// workbook; a crafted workbook on which the workbook library reads past its buffers is refused.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "core/sheetreader.h"
#include "core/workbookchild.h"
#include "core/workbookcontents.h"
#include "testsupport/xlsfixture.h"

namespace {

using core::Decimal;
using core::SheetCell;
using core::WorkbookChild;
using core::WorkbookContents;

// Takes the lowest byte first: 1000 in four bytes is e8 03 00 00. A negative number cast to
// quint64 keeps its two's complement bits, so -42 in eight bytes is d6 followed by seven ff. More
// than eight bytes would shift by 64 or more, which is undefined, so bytes must not exceed 8.
QByteArray littleEndian(quint64 value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xff));
    return out;
}

// Frames as the workbook reading program writes them.
class Frames {
public:
    // A frame is a tag byte, a four-byte length and the payload; the length counts the payload
    // alone. No rule is checked here, so tests can build broken frames as easily as good ones, and
    // returning the object lets calls be chained.
    Frames& frame(char tag, const QByteArray& payload) {
        bytes_ += tag + littleEndian(static_cast<quint64>(payload.size()), 4) + payload;
        return *this;
    }
    // The payload is a readable flag (one byte), the row count (four), the column count (two),
    // then the name up to the frame's end. A sheet "S" of one row and one column thus has a
    // payload of 1 + 4 + 2 + 1 = 8 bytes.
    Frames& sheet(const QByteArray& name, quint32 rows, quint32 columns, bool readable = true) {
        return frame(
            'S', littleEndian(readable ? 1 : 0, 1) + littleEndian(rows, 4) + littleEndian(columns, 2) + name);
    }
    // Row (four bytes), column (two) and kind (one) come before the value, which has no length of
    // its own: it runs to the end of the frame. The cell belongs to the sheet frame written last
    // before it.
    Frames& cell(quint32 row, quint32 column, char kind, const QByteArray& value) {
        return frame('C', littleEndian(row, 4) + littleEndian(column, 2) + kind + value);
    }
    Frames& whole(quint32 row, quint32 column, qint64 value) {
        return cell(row, column, 'i', littleEndian(static_cast<quint64>(value), 8));
    }
    // Copies the bit pattern of the double, since a plain conversion to an integer would drop the
    // fraction. For 2.5 the bits are 0x4004000000000000.
    Frames& floating(quint32 row, quint32 column, double value) {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return cell(row, column, 'd', littleEndian(bits, 8));
    }
    // The frames closed by the end frame.
    QByteArray end() const { return bytes_ + 'Z' + littleEndian(0, 4); }

private:
    // The heading every stream begins with. It is not a frame, so it carries no tag or length, and
    // tests drop it with mid(4) to put something else in front.
    QByteArray bytes_ = "XLC1";
};

// Puts the whole state of a cell in one string to compare: kind and text, then "=" and the number
// if there is one, then "@" and the date if it is valid. The kind indexes the array, so the names
// must stay in the order of the enum's values.
QString describe(const SheetCell& cell) {
    const char* kinds[] = {"empty", "text", "number", "date", "datetime", "time"};
    QString out = QString::fromLatin1(kinds[static_cast<int>(cell.kind)]) + ":" + cell.text;
    if (!cell.number.isNull()) out += "=" + QString::fromStdString(cell.number.toString());
    if (cell.date.isValid()) out += "@" + cell.date.toString(Qt::ISODate);
    return out;
}

// Covers the cell kinds, a gap in a row, a sheet that cannot be read and a sheet without a name.
// The cells are written row by row and by rising column, the order the parser insists on.
TEST(WorkbookContentsTest, FramesGiveTheSheetsAndTheirCells) {
    const QByteArray frames = Frames()
                                  .sheet("Prices", 3, 4)
                                  .cell(0, 0, 't', "Name")
                                  .whole(0, 3, -42)
                                  .cell(1, 0, 't', "FUTCOM GOLD")
                                  .floating(1, 1, 0.1)
                                  .cell(1, 2, 'D', "2010-01-20")
                                  .cell(2, 0, 'D', "2010-01,20")
                                  .cell(2, 1, 'T', "2010-01-20 09:15:00")
                                  .cell(2, 2, 'h', "09:15:00")
                                  .cell(2, 3, 't', "")
                                  .sheet("Locked", 0, 0, false)
                                  .sheet("", 1, 1)
                                  .end();
    const std::optional<WorkbookContents> contents = WorkbookContents::fromFrames(frames);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->refusal(), WorkbookContents::Refusal::None);
    ASSERT_EQ(contents->sheets().size(), 3u);
    const core::WorkbookSheet& prices = contents->sheets()[0];
    EXPECT_EQ(prices.name, QStringLiteral("Prices"));
    EXPECT_TRUE(prices.readable);
    EXPECT_EQ(prices.rows, 3);
    EXPECT_EQ(prices.columns, 4);
    EXPECT_FALSE(contents->sheets()[1].readable);
    EXPECT_EQ(contents->sheets()[2].name, QString());

    // A date cell keeps its text even when that is no date: "2010-01,20" stays of kind date but
    // has no "@" part. An empty text reads as an empty cell, and so does a position that was never
    // written or lies outside the sheet, negative ones included. The floating 0.1 must come back
    // as exactly 0.1, not as its longer binary expansion.
    const struct {
        int row, column;
        const char* is;
    } cells[] = {{0, 0, "text:Name"},       {0, 3, "number:-42=-42"},
                 {0, 1, "empty:"},          {1, 0, "text:FUTCOM GOLD"},
                 {1, 1, "number:0.1=0.1"},  {1, 2, "date:2010-01-20@2010-01-20"},
                 {2, 0, "date:2010-01,20"}, {2, 1, "datetime:2010-01-20 09:15:00@2010-01-20"},
                 {2, 2, "time:09:15:00"},   {2, 3, "empty:"},
                 {3, 0, "empty:"},          {0, 4, "empty:"},
                 {-1, 0, "empty:"},         {0, -1, "empty:"}};
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(describe(contents->cell(prices, c.row, c.column)), QString::fromLatin1(c.is));
    }
}

// A refusal is a well-formed answer, so parsing succeeds and the reason is carried in the
// contents. That differs from broken frames, for which fromFrames() gives no contents at all.
TEST(WorkbookContentsTest, RefusalsOfTheFile) {
    const struct {
        const char* payload;
        WorkbookContents::Refusal refusal;
    } cases[] = {{"w", WorkbookContents::Refusal::NotWorkbook}, {"p", WorkbookContents::Refusal::Password}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const auto contents = WorkbookContents::fromFrames(Frames().frame('F', c.payload).end());
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->refusal(), c.refusal);
        EXPECT_TRUE(contents->sheets().empty());
    }
}

TEST(WorkbookContentsTest, EveryCutOfTheFramesIsRefused) {
    const QByteArray frames =
        Frames().sheet("Sheet1", 2, 2).cell(0, 0, 't', "a").floating(1, 1, 2.5).sheet("Two", 1, 1).end();
    // Shows that the uncut frames are accepted; otherwise the loop below could pass because of
    // some unrelated mistake in them.
    ASSERT_TRUE(WorkbookContents::fromFrames(frames));
    // Some cuts fall exactly between two frames and leave only whole ones. These must be refused
    // too, because the end frame is missing: it is what tells a finished output from one that
    // stopped early.
    for (qsizetype size = 0; size < frames.size(); ++size)
        EXPECT_FALSE(WorkbookContents::fromFrames(frames.left(size))) << "cut at " << size;
}

// The cases each break a rule in frames that are otherwise closed properly, so a refusal points at
// that rule. Where a length of 1000 is claimed, only 12 bytes follow: seven of payload and five of
// the end frame. The short sheet has six bytes where flag, rows and columns need seven, and the
// short cell has six, which leaves none for its kind.
TEST(WorkbookContentsTest, FramesThatBreakTheirRulesAreRefused) {
    // Eight zero bytes would be a complete floating value, so the one byte added to them is what
    // makes that case wrong.
    const QByteArray eightBytes(8, '\0');
    const struct {
        const char* name;
        QByteArray frames;
    } cases[] = {
        {"another heading", "XLC2" + Frames().end().mid(4)},
        {"bytes after the end", Frames().sheet("S", 1, 1).end() + "x"},
        {"a length past the end",
         "XLC1S" + littleEndian(1000, 4) + littleEndian(1, 7) + Frames().end().mid(4)},
        {"an unknown frame", Frames().frame('Q', "").end()},
        {"an end frame with a payload", Frames().frame('Z', "x").end()},
        {"a cell before any sheet", Frames().whole(0, 0, 1).end()},
        {"a cell past the sheet's rows", Frames().sheet("S", 2, 2).whole(2, 0, 1).end()},
        {"a cell past the sheet's columns", Frames().sheet("S", 2, 2).whole(0, 2, 1).end()},
        {"a cell of an unreadable sheet", Frames().sheet("S", 0, 0, false).whole(0, 0, 1).end()},
        {"cells out of order", Frames().sheet("S", 2, 2).whole(1, 0, 1).whole(0, 1, 1).end()},
        {"the same cell twice", Frames().sheet("S", 2, 2).whole(0, 1, 1).whole(0, 1, 2).end()},
        {"a number of four bytes", Frames().sheet("S", 1, 1).cell(0, 0, 'i', "1234").end()},
        {"a floating number of nine bytes",
         Frames().sheet("S", 1, 1).cell(0, 0, 'd', eightBytes + "x").end()},
        {"an unknown kind of cell", Frames().sheet("S", 1, 1).cell(0, 0, 'x', "1").end()},
        {"a short cell", Frames().sheet("S", 1, 1).frame('C', littleEndian(0, 6)).end()},
        {"a short sheet", Frames().frame('S', littleEndian(1, 6)).end()},
        {"an unreadable sheet with rows", Frames().sheet("S", 1, 1, false).end()},
        {"a sheet neither readable nor not", Frames().frame('S', littleEndian(2, 7)).end()},
        {"an unknown refusal", Frames().frame('F', "x").end()},
        {"a refusal after a sheet", Frames().sheet("S", 1, 1).frame('F', "w").end()},
        {"a sheet after a refusal", Frames().frame('F', "w").sheet("S", 1, 1).end()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(WorkbookContents::fromFrames(c.frames));
    }
}

TEST(WorkbookChildTest, AChildThatMisbehavesIsReportedAndNeverRead) {
    // Long enough that a slow machine does not turn one of the other outcomes into a timeout.
    const int kMinute = 60'000;
    const struct {
        const char* how;
        int milliseconds;
        WorkbookChild::Status status;
    } cases[] = {
        {"empty", kMinute, WorkbookChild::Status::Read},
        {"crash", kMinute, WorkbookChild::Status::Failed},
        {"fail", kMinute, WorkbookChild::Status::Failed},
        {"garbled", kMinute, WorkbookChild::Status::Malformed},
        {"flood", kMinute, WorkbookChild::Status::TooLarge},
        // It never ends: the limit only sets how long the test waits for its end.
        {"hang", 200, WorkbookChild::Status::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The second limit, 1 << 20, is 1,048,576 and is the one the flooding child exceeds.
        const WorkbookChild::Limits limits{c.milliseconds, 1 << 20};
        const WorkbookChild::Result result =
            WorkbookChild::read(QStringLiteral(BRENIT_FAKE_READXLS), {QString::fromLatin1(c.how)}, limits);
        EXPECT_EQ(result.status, c.status);
        // Contents exist exactly when the status is Read, so a caller can't pick up part of a
        // failed child's output.
        EXPECT_EQ(result.contents.has_value(), c.status == WorkbookChild::Status::Read);
    }
    // Adjacent string literals are joined, which gives a path with no program behind it. This and
    // the empty path below must both come back as NotStarted, apart from the failures of a child
    // that did run.
    EXPECT_EQ(WorkbookChild::read(QStringLiteral(BRENIT_FAKE_READXLS "-missing"), {}, {}).status,
              WorkbookChild::Status::NotStarted);
    EXPECT_EQ(WorkbookChild::read(QString(), {}, {}).status, WorkbookChild::Status::NotStarted);
}

TEST(WorkbookChildTest, TheReadingProgramIsFound) {
    const QString program = WorkbookChild::program();
    ASSERT_FALSE(program.isEmpty());
    // The leading slash requires a path with a directory, not a bare program name.
    EXPECT_TRUE(program.endsWith(QStringLiteral("/brenit-readxls"))) << program.toStdString();
}

// A workbook whose string length sends the workbook library reading past a buffer on the stack
// while it opens the file: refused with a message naming the file, and the desk goes on.
TEST(WorkbookChildTest, AWorkbookThatFaultsTheLibraryIsRefused) {
    const QString file = QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/data/overlongstring.xls");
    // A missing file would also fail to open, and the test would then pass without reaching the
    // faulty string.
    ASSERT_TRUE(QFile::exists(file));
    core::SheetReader reader(file);
    EXPECT_FALSE(reader.open());
    EXPECT_TRUE(reader.errorString().contains(file)) << reader.errorString().toStdString();
    EXPECT_TRUE(reader.sheetNames().isEmpty());
    // Reading on after a failed open must give no row, so a caller that loops over rows simply
    // ends.
    EXPECT_FALSE(reader.nextRow());
}

// The workbook library holds a table of every cell up to a sheet's last: a file of a few
// kilobytes whose one cell is the last of a sheet (row 65536, column 256) asks 256 MB for it, and
// as much again for each further sheet. The child may not take that much: the workbook is refused
// like any unreadable one, saying why.
TEST(WorkbookChildTest, AWorkbookThatNeedsMoreMemoryThanTheLimitIsRefused) {
    BRENIT_REQUIRE_XLS_WRITER();
    QTemporaryDir dir;
    // Builds 65536 rows, all empty but the last, which gets 256 values of which only the last is
    // set. The table up to that cell has 65536 x 256 = 16,777,216 places, so 256 MB comes to 16
    // bytes for each.
    QList<QVariantList> lastCellOnly(65536);
    lastCellOnly.last() = QVariantList(256);
    lastCellOnly.last().last() = 1;
    const struct {
        // One sheet alone passes the limit of 192 MB; twenty would ask for 5,120 MB.
        const char* name;
        int sheets;
    } cases[] = {{"one sheet", 1}, {"twenty sheets", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<testsupport::XlsSheet> sheets;
        for (int i = 1; i <= c.sheets; ++i) sheets.append({QStringLiteral("Sheet%1").arg(i), lastCellOnly});
        // Named by the sheet count, 1.xls and 20.xls, so the second case does not write over the
        // first and the path in the message tells them apart.
        const QString path = dir.filePath(QStringLiteral("%1.xls").arg(c.sheets));
        testsupport::writeXls(path, sheets);
        // Keeps the fixture honest: the file itself must stay tiny, so the refusal can only come
        // from the memory its reading takes.
        ASSERT_LT(QFile(path).size(), 20'000);
        core::SheetReader reader(path);
        EXPECT_FALSE(reader.open());
        EXPECT_EQ(
            reader.errorString(),
            QStringLiteral("The workbook %1 cannot be read: reading it takes more than 192 MB of memory.")
                .arg(path));
        EXPECT_TRUE(reader.sheetNames().isEmpty());
    }
}

// A cell's text is read whole: a NUL inside it does not end it, so a reader refuses it as it
// refuses any control character instead of taking the text before it ("GO" for "GO\0LD").
TEST(WorkbookChildTest, ACellsTextIsReadWholeNulsIncluded) {
    BRENIT_REQUIRE_XLS_WRITER();
    QTemporaryDir dir;
    const QChar nul(0);
    // The NUL stands in the middle, at the start, at the end and twice in a row; one text has a
    // different control character, and one is 341 characters long with its NUL after the first 40.
    // The last is plain, as a check that ordinary text is unaffected.
    const QStringList texts{QStringLiteral("GO") + nul + QStringLiteral("LD"),
                            QString(nul) + QStringLiteral("GOLD"),
                            QStringLiteral("GOLD") + nul,
                            QStringLiteral("G") + nul + nul + QStringLiteral("D"),
                            QStringLiteral("A\x01B"),
                            QString(40, QLatin1Char('X')) + nul + QString(300, QLatin1Char('Y')),
                            QStringLiteral("GOLD")};
    QList<QVariantList> rows;
    // Each text becomes one row, so its index in the list is also its zero-based row in the sheet.
    for (const QString& text : texts) rows.append({text, 1});
    const QString path = dir.filePath(QStringLiteral("texts.xls"));
    testsupport::writeXls(path, {{QStringLiteral("Texts"), rows}});
    core::SheetReader reader(path);
    ASSERT_TRUE(reader.open()) << reader.errorString().toStdString();
    ASSERT_TRUE(reader.selectSheet(QStringLiteral("Texts")));
    for (int row = 0; row < texts.size(); ++row) {
        SCOPED_TRACE(row);
        // QString carries its length and compares all of it, so a text cut at its NUL would differ
        // here.
        EXPECT_EQ(reader.cell(row, 0).text, texts[row]);
        EXPECT_EQ(reader.cell(row, 0).kind, SheetCell::Kind::Text);
    }
}

}  // namespace
