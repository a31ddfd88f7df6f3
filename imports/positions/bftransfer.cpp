/*
 * Carries one date's 'BF' rows between databases by way of a comma-separated text file. The export
 * streams a query straight into a line writer, while the import and its checks meet in a vector of
 * Position: readPositions() fills it without touching the database, and importPositions() opens
 * its transaction only once that vector is complete. The field order in the file is fixed by the
 * export's SELECT list and repeated as field numbers in readPositions(), so the two must change
 * together. Failures travel as exceptions, which leave an open transaction or file uncommitted.
 */
#include "imports/positions/bftransfer.h"

#include <stdexcept>
#include <vector>

#include "core/base/decimalvariant.h"
#include "core/base/fieldreader.h"
#include "core/base/messagesink.h"
#include "core/base/progress.h"
#include "core/base/windows1252.h"
#include "core/dates.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/functions.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/positionfigures.h"
#include "imports/positions/transferfile.h"

namespace positions::bf {

namespace {

// The number of columns in the export's SELECT, read back as fields 0 to 8. Field 0, the trade
// date, is not looked at on reading: imported rows are stored under the day the caller passes.
constexpr int kFields = 9;
// Any number a decimal holds, of either sign.
constexpr core::NumberBound kAnyNumber{76, 38, true, true, false};

// dd-MON-yyyy ("28-JUL-2022"), the way the file writes its dates.
QString fileDate(const QDate& date) {
    // An invalid date, such as a NULL column, becomes an empty field, so the commas around it
    // still stand and the later fields keep their numbers.
    if (!date.isValid()) return {};
    return QStringLiteral("%1-%2-%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(dates::monthAbbreviation(date.month()))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

}  // namespace

// Works line by line and throws at the first value that fails, so the caller gets either the
// positions of the whole file or none. The result keeps the order of the lines.
std::vector<Position> readPositions(const QString& fileName, const QDate& day) {
    const db::TableDef trades = schema::fotrnmastTable();
    // The widths come from the schema definition rather than from numbers here. The looked-up
    // column is dereferenced at once, so a name passed in must be one that the fotrnmast
    // definition has.
    const auto width = [&](const char* column) { return trades.column(QString::fromLatin1(column))->length; };
    std::vector<Position> positions;
    // A date without BF positions exports an empty file, which imports as no position.
    for (const transfer::FileLine& line :
         transfer::readLines(fileName, kFields, transfer::EmptyFile::Taken)) {
        // Leaves by throwing, and the code below counts on that: after a call to refuse() the
        // value just tested is taken as good, as with the dereference of the expiry.
        const auto refuse = [&](int field, const char* column, const QString& what) {
            throw std::runtime_error(
                transfer::fieldProblem(line, field, QString::fromLatin1(column), what).toStdString());
        };
        // The field as written, or without any space around it (blanks, a tab, a no-break space).
        const auto text = [&](int field, const char* column, bool trimmed = false) {
            // Trimming comes before the width test, so space around a trimmed field does not count
            // towards its length, while in an untrimmed field it does.
            const QString value = trimmed ? line.fields[field].trimmed() : line.fields[field];
            if (value.size() > width(column))
                refuse(field, column,
                       QStringLiteral("\"%1\" is longer than %2 characters")
                           .arg(core::shownField(value))
                           .arg(width(column)));
            return value;
        };
        // A figure within its bound; an empty field is none.
        const auto number = [&](int field, const char* column, core::NumberBound bound) {
            // The bound is a copy, so this changes the rule for this call alone and leaves the
            // shared constants in figures as they are.
            bound.emptyIsZero = false;
            core::Decimal value;
            // The field's bytes as the file wrote them (Windows-1252), so a refusal shows them.
            QByteArray bytes;
            core::windows1252::encodeInto(line.fields[field], bytes);
            if (const auto error = core::readDecimal(bytes, QString::fromLatin1(column), bound, &value))
                refuse(field, column,
                       QStringLiteral("\"%1\" %2").arg(error->value, figures::reason(*error, bound)));
            return value;
        };
        Position p;
        p.symbol = text(1, "SYMBOL");
        // The expiry passes two tests: it must first read as a date at all, and then checkExpiry()
        // judges it against the day of the import. The messages quote the field as it stands in
        // the file, not the parsed date.
        const std::optional<QDate> expiry = dates::parseFileDate(line.fields[2].trimmed());
        if (!expiry)
            refuse(2, "EXPIRYDATE",
                   QStringLiteral("\"%1\" is not a date").arg(core::shownField(line.fields[2])));
        p.expiry = *expiry;
        QByteArray expiryBytes;
        core::windows1252::encodeInto(line.fields[2], expiryBytes);
        if (const auto error = core::checkExpiry(p.expiry, expiryBytes, QStringLiteral("EXPIRYDATE"), day))
            refuse(2, "EXPIRYDATE", QStringLiteral("\"%1\" %2").arg(error->value, error->reason()));
        p.contract = text(3, "SECURITYNAME");
        // The indicator is '1' bought or '2' sold, as the trade table keeps it, and agrees with
        // the quantity's sign; it is empty on a row posted from a trade file, which keeps none.
        p.buySell = text(4, "BUYSELLIND", true);
        // Any number first: its sign must agree with the indicator before its size is judged.
        p.quantity = number(5, "TRN_QTY", kAnyNumber);
        // Has to come before the sign test below, which knows only '1' and '2' and would let
        // another indicator through unnoticed.
        if (!p.buySell.isEmpty() && p.buySell != QLatin1String("1") && p.buySell != QLatin1String("2"))
            refuse(4, "BUYSELLIND",
                   QStringLiteral("\"%1\" is no buy/sell indicator (1 bought, 2 sold)").arg(p.buySell));
        // For example '1' with -50 and '2' with 50 are refused, while '1' with 50 and '2' with -50
        // pass. A quantity of 0 passes with either indicator, and an empty indicator is not
        // compared at all.
        if ((p.buySell == QLatin1String("1") && p.quantity.sign() < 0) ||
            (p.buySell == QLatin1String("2") && p.quantity.sign() > 0))
            refuse(
                4, "BUYSELLIND",
                QStringLiteral("\"%1\" (%2) disagrees with the quantity %3")
                    .arg(p.buySell,
                         p.buySell == QLatin1String("1") ? QStringLiteral("bought") : QStringLiteral("sold"),
                         core::shownField(line.fields[5].trimmed())));
        // The same field read again, now against the bound for quantities. With this bound in the
        // first reading, a quantity wrong in both size and sign would be refused for its size and
        // not for the disagreement.
        p.quantity = number(5, "TRN_QTY", figures::kQuantity);
        p.price = number(6, "TRADEPRICE", figures::kPrice);
        p.netPrice = number(7, "NETPRICE", figures::kPrice);
        // The refresh values the position at the higher of its prices.
        const QString worth = figures::worthProblem(p.quantity, qMax(p.price, p.netPrice));
        if (!worth.isEmpty()) refuse(5, "TRN_QTY", worth);
        // The client's code without any space around it, as the trade table's other rows name
        // the client; a code of nothing but space is none.
        p.client = text(8, "CLIENTCODE", true);
        if (p.client.isEmpty()) refuse(8, "CLIENTCODE", QStringLiteral("the client code is empty"));
        positions.push_back(std::move(p));
    }
    return positions;
}

namespace {

// The record count is left to the caller: the export and the import set it afterwards, the
// deletion does not.
core::Outcome said(const QString& text, const QString& title) {
    core::Outcome outcome;
    outcome.changed = true;
    outcome.addMessage(text, title, msg::Icon::Information);
    return outcome;
}

}  // namespace

// Rows are written as they are fetched, so the whole result is never held here. The SELECT has no
// ORDER BY, so the order of the lines is whatever the database returns.
core::Outcome exportPositions(db::Database& other, const QDate& day, const QString& typedFileName,
                              core::Progress& progress) {
    db::Query rows(other,
                   QStringLiteral("SELECT TRADE_DATE, SYMBOL, EXPIRYDATE, SECURITYNAME, BUYSELLIND, TRN_QTY,"
                                  " TRADEPRICE, NETPRICE, CLIENTCODE FROM sysadm.fotrnmast"
                                  " WHERE TRADE_DATE = :day AND TRADESTATUS = 'BF'"));
    rows.exactNumbers().bind(QStringLiteral(":day"), day).exec();
    transfer::LineWriter file(transfer::exportFileName(typedFileName));
    qint64 written = 0;
    while (rows.next()) {
        file.write(QStringList{fileDate(rows.date(0)), rows.text(1), fileDate(rows.date(2)), rows.text(3),
                               rows.text(4), core::decimalText(rows.decimal(5)),
                               core::decimalText(rows.decimal(6)), core::decimalText(rows.decimal(7)),
                               rows.text(8)}
                       .join(QLatin1Char(',')));
        progress.setValue(++written);
    }
    // Reached only after the last row. An exception from the query or the writer skips it, and an
    // older file of that name then stays in place.
    file.commit();
    core::Outcome outcome = said(QStringLiteral("Position Exported Successfully"), QStringLiteral("Message"));
    outcome.records = written;
    return outcome;
}

// Selects a constant, since only the existence of a row matters: a valid value means at least one
// row, an invalid one means none.
bool hasPositions(db::Database& db, const QDate& day) {
    return db
        .scalar(
            QStringLiteral("SELECT 1 FROM sysadm.fotrnmast WHERE TRADE_DATE = :day AND TRADESTATUS = 'BF'"),
            {{QStringLiteral(":day"), day}})
        .isValid();
}

core::Outcome importPositions(db::Database& db, const QDate& day, const QString& fileName, bool replace,
                              core::Progress& progress) {
    // Read before the transaction starts, so a refused file has deleted nothing and holds no
    // transaction open while it is parsed.
    const std::vector<Position> positions = readPositions(fileName, day);
    db::Transaction tx(db);
    if (hasPositions(db, day)) {
        // Nothing has been written at this point, so leaving without a commit loses nothing. The
        // caller can ask the user and call again with replace set.
        if (!replace) return {};
        db.exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE TRADE_DATE = :day AND TRADESTATUS = 'BF'"),
                {{QStringLiteral(":day"), day}});
    }
    // Takes all serial numbers in one call, one for each position, rather than one call per
    // insert.
    const std::vector<qint64> serials =
        functions::NextSequenceValues(db, static_cast<qint64>(positions.size()));
    // Prepared once and bound anew for each position. Columns the file does not carry get the same
    // constants on every row.
    db::Query insert(
        db, QStringLiteral("INSERT INTO sysadm.fotrnmast (TRADE_DATE, TRADESTATUS, INSTRUMENT_TYPE,"
                           " STRIKEPRICE, OPTIONTYPE, BOOKTYPE, BOOKTYPENAME, MKT_TYPE, OPENCLOSFLAG,"
                           " TRN_SLNO, SYMBOL, EXPIRYDATE, SECURITYNAME, BUYSELLIND, TRN_QTY,"
                           " TRADEPRICE, NETPRICE, CLIENTCODE) VALUES (:day, 'BF', 'FUTCOM', 0, 'FF',"
                           " '01', 'RL', '01', 'OPEN', :serial, :symbol, :expiry, :contract,"
                           " :buysell, :qty, :price, :net, :client)"));
    qint64 inserted = 0;
    for (const Position& p : positions) {
        // The count of rows inserted so far is also the index of the next serial: the first
        // position takes serials[0], the second serials[1]. The count may therefore go up only
        // after the insert.
        insert.bind({{QStringLiteral(":day"), day},
                     {QStringLiteral(":serial"), serials[static_cast<std::size_t>(inserted)]},
                     {QStringLiteral(":symbol"), p.symbol},
                     {QStringLiteral(":expiry"), p.expiry},
                     {QStringLiteral(":contract"), p.contract},
                     {QStringLiteral(":buysell"), p.buySell},
                     {QStringLiteral(":qty"), core::decimalVariant(p.quantity)},
                     {QStringLiteral(":price"), core::decimalVariant(p.price)},
                     {QStringLiteral(":net"), core::decimalVariant(p.netPrice)},
                     {QStringLiteral(":client"), p.client}});
        insert.exec();
        progress.setValue(++inserted);
    }
    // The insert above does not name ORGCLIENTID, so the new rows get it here. Running inside the
    // transaction, it is undone together with the inserts if anything fails before the commit.
    db.exec(QStringLiteral("UPDATE sysadm.fotrnmast SET ORGCLIENTID = CLIENTCODE WHERE TRADESTATUS = 'BF'"));
    tx.commit();
    core::Outcome outcome =
        said(QStringLiteral("Position File Imported Successfully"), QStringLiteral("Message"));
    outcome.records = inserted;
    return outcome;
}

// The number of deleted rows is not looked at: a date without 'BF' rows ends with the same
// message.
core::Outcome deletePositions(db::Database& db, const QDate& day) {
    db::Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM sysadm.fotrnmast WHERE TRADE_DATE = :day AND TRADESTATUS = 'BF'"),
            {{QStringLiteral(":day"), day}});
    tx.commit();
    return said(QStringLiteral("BF Transaction Deleted"), QString());
}

}  // namespace positions::bf
