/*
 * Copies the client master from one database to another through a comma-separated text file. One
 * column list drives both directions: it builds the SELECT and the INSERT, numbers the fields of a
 * line and names them in messages. The import goes over the lines twice, first checking each one
 * against the column widths, the earlier lines and the master, then inserting them all in a single
 * transaction.
 */
#include "imports/positions/clienttransfer.h"

#include <QSet>
#include <stdexcept>

#include "core/base/fieldreader.h"
#include "core/base/messagesink.h"
#include "core/base/progress.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/schema/backofficetables.h"
#include "imports/positions/transferfile.h"

namespace positions::clients {

namespace {

// The order here is the field order of the file, so moving a column makes files written earlier
// read wrongly. PAR_CODE must stay first, because the import takes the client code from field 0.
const QStringList kColumns = {
    QStringLiteral("PAR_CODE"),    QStringLiteral("PAR_NAME"),    QStringLiteral("PAR_ADD1"),
    QStringLiteral("PAR_ADD2"),    QStringLiteral("PAR_ADD3"),    QStringLiteral("PAR_ADD4"),
    QStringLiteral("PHNOS"),       QStringLiteral("GROUPCLIENT"), QStringLiteral("BRANCHIND"),
    QStringLiteral("GROUPLEVEL1"), QStringLiteral("GROUPCODE")};

// Marked noreturn because it always throws; the checks that call it go on only with good values.
[[noreturn]] void refuse(const transfer::FileLine& line, int field, const QString& what) {
    throw std::runtime_error(transfer::fieldProblem(line, field, kColumns[field], what).toStdString());
}

core::Outcome said(const QString& text, qint64 records) {
    core::Outcome outcome;
    outcome.changed = true;
    outcome.records = records;
    outcome.addMessage(text, QStringLiteral("Message"), msg::Icon::Information);
    return outcome;
}

}  // namespace

core::Outcome exportClients(db::Database& other, const QString& typedFileName, core::Progress& progress) {
    db::Query rows(other,
                   QStringLiteral("SELECT %1 FROM sysadm.PARTYMST").arg(kColumns.join(QStringLiteral(", "))));
    rows.exec();
    transfer::LineWriter file(transfer::exportFileName(typedFileName));
    qint64 written = 0;
    while (rows.next()) {
        QStringList values;
        for (int i = 0; i < kColumns.size(); ++i) {
            QString value = rows.text(i);
            // A comma left in a value would split it into two fields and shift all that follow.
            // For example "12, King's Road" is written as "12 Kings Road".
            value.remove(QLatin1Char('\'')).remove(QLatin1Char(','));
            values << value;
        }
        file.write(values.join(QLatin1Char(',')));
        progress.setValue(++written);
    }
    file.commit();
    return said(QStringLiteral("Position Exported Successfully"), written);
}

core::Outcome importClients(db::Database& db, const QString& fileName, core::Progress& progress) {
    // Every line must have as many fields as there are columns, which lets the loops below index
    // the fields by column without a test of their own.
    const std::vector<transfer::FileLine> lines =
        transfer::readLines(fileName, static_cast<int>(kColumns.size()));
    const db::TableDef master = schema::partyMasterTable();
    QSet<QString> codes;
    for (const transfer::FileLine& line : lines) {
        for (int i = 0; i < kColumns.size(); ++i) {
            const int width = master.column(kColumns[i])->length;
            if (line.fields[i].size() > width)
                refuse(line, i,
                       QStringLiteral("\"%1\" is longer than %2 characters")
                           .arg(core::shownField(line.fields[i]))
                           .arg(width));
        }
        const QString& code = line.fields[0];
        // A code of nothing but space (blanks, a tab, a no-break space) is no code either.
        if (code.trimmed().isEmpty()) refuse(line, 0, QStringLiteral("the client code is empty"));
        // The query below cannot find a repeat within the file, since nothing is inserted until
        // all lines are checked. Codes are compared exactly as written, case and surrounding space
        // included.
        if (codes.contains(code))
            refuse(line, 0, QStringLiteral("the client %1 is on an earlier line too").arg(code));
        codes.insert(code);
        if (db.scalar(QStringLiteral("SELECT 1 FROM sysadm.PARTYMST WHERE PAR_CODE = :code"),
                      {{QStringLiteral(":code"), code}})
                .isValid())
            refuse(line, 0, QStringLiteral("the client %1 is in the client master already").arg(code));
    }
    QStringList placeholders;
    // Gives :v0 to :v10 for the eleven columns; the same names serve in the statement and in the
    // binding, so value i lands in column i.
    for (int i = 0; i < kColumns.size(); ++i) placeholders << QStringLiteral(":v%1").arg(i);
    // Opened only after the last check. A failing insert throws past the commit, so no part of the
    // file stays in the master.
    db::Transaction tx(db);
    db::Query insert(db,
                     QStringLiteral("INSERT INTO sysadm.PARTYMST (%1) VALUES (%2)")
                         .arg(kColumns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))));
    qint64 inserted = 0;
    for (const transfer::FileLine& line : lines) {
        for (int i = 0; i < kColumns.size(); ++i) insert.bind(placeholders[i], line.fields[i]);
        insert.exec();
        progress.setValue(++inserted);
    }
    tx.commit();
    return said(QStringLiteral("Position File Imported Successfully"), inserted);
}

}  // namespace positions::clients
