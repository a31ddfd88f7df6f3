#include "margin/reports/mg13import.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "core/base/linesource.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/query.h"
#include "core/db/transaction.h"
#include "core/functions.h"

namespace margin {

namespace {

const QString kImportTitle = QStringLiteral("Import");
const QString kValidateTitle = QStringLiteral("Validate");
const QString kMessageTitle = QStringLiteral("Message");

Mg13Outcome refuse(const QString& text, const QString& title, msg::Icon icon,
                   Mg13Field focus = Mg13Field::None) {
    Mg13Outcome outcome;
    outcome.message = {text, title, icon, msg::Buttons::Ok};
    outcome.focus = focus;
    return outcome;
}

// The fields of a line, by position from 1 (as the line source counts them).
enum Mg13Column : int { kWdate = 1, kActualCode, kMargin, kUnused, kInitMargin, kMtmValue };
constexpr int kFieldCount = kMtmValue;

QString fieldName(int field) {
    switch (field) {
        case kWdate:
            return QStringLiteral("WDATE");
        case kActualCode:
            return QStringLiteral("ACTUALCODE");
        case kMargin:
            return QStringLiteral("MARGIN");
        case kInitMargin:
            return QStringLiteral("INITMARGIN");
        case kMtmValue:
            return QStringLiteral("MTMVALUE");
        default:
            return QStringLiteral("field %1").arg(field);
    }
}

core::LineFormat mg13Format() {
    core::LineFormat format;
    format.kind = QStringLiteral("margin file");
    format.fields = kFieldCount;
    // The whole line is kept in RECORDMIRROR: a longer one cannot be imported, and is read past
    // without being held.
    format.maxLength = kMirrorWidth;
    // The exchange's file is complete when imported: a last line without its end is a line.
    format.lastLine = core::LineFormat::LastLine::Read;
    format.chunk = 1 << 20;
    return format;
}

// The client code each code of the file stands for, on one basis.
struct ClientCodes {
    QHash<QString, QString> client;  // code of the file -> client code
    QSet<QString> shared;            // short names of several clients (short basis)
    QStringList sharedInOrder;       // the same, in the database's order
};

ClientCodes clientCodes(db::Database& db, ImportBasis basis) {
    ClientCodes codes;
    const bool byShortName = basis == ImportBasis::Short;
    if (byShortName) {
        db::Query shared(db, QStringLiteral("SELECT SHORTNM FROM SYSADM.PARTYMST WHERE SHORTNM IS NOT NULL"
                                            " GROUP BY SHORTNM HAVING COUNT(*) > 1 ORDER BY SHORTNM"));
        shared.exec();
        while (shared.next()) {
            codes.sharedInOrder << shared.text(0);
            codes.shared.insert(codes.sharedInOrder.back());
        }
    }
    db::Query parties(db, byShortName ? QStringLiteral("SELECT PAR_CODE, SHORTNM FROM SYSADM.PARTYMST"
                                                       " WHERE SHORTNM IS NOT NULL")
                                      : QStringLiteral("SELECT PAR_CODE, PAR_CODE FROM SYSADM.PARTYMST"
                                                       " WHERE PAR_CODE IS NOT NULL"));
    parties.raw().setForwardOnly(true);
    parties.exec();
    while (parties.next()) {
        const QString key = parties.text(1);
        // A client without a code books its line on the PRO code, as an unknown code does.
        if (key.isEmpty() || parties.text(0).isEmpty() || codes.shared.contains(key)) continue;
        codes.client.insert(key, parties.text(0));
    }
    return codes;
}

// The faults of a file read line by line, and the number of its good lines.
struct Mg13Read {
    QStringList faults;
    qint64 faultCount = 0;
    qint64 lines = 0;
};

// Reads the file, handing each good line to `each` (valid during the call) as it is read.
Mg13Read readMg13(QIODevice& device, const QDate& tradeDate,
                  const std::function<void(const Mg13Line&)>& each) {
    Mg13Read read;
    core::ProblemList problems;
    core::LineSource source(device, mg13Format());
    QByteArray lastDateText;
    QDate lastDate;
    if (!source.open()) {
        problems.add(source.errorString());
    } else {
        while (source.next()) {
            const core::TextLine& line = source.line();
            if (line.isBlank()) continue;
            const qint64 lineNo = line.number();
            auto fault = [&](const QString& what) {
                problems.add(QStringLiteral("Line %1: %2").arg(lineNo).arg(what));
            };
            if (line.isTooLong()) {
                fault(QStringLiteral("the line is longer than %1 characters").arg(kMirrorWidth));
                continue;
            }
            if (line.controlField() > 0) {
                fault(QStringLiteral("%1 holds a control character (0x%2)")
                          .arg(fieldName(line.controlField()))
                          .arg(line.controlByte(), 2, 16, QLatin1Char('0')));
                continue;
            }
            if (line.fieldCount() < kFieldCount) {
                fault(QStringLiteral("fewer than six fields"));
                continue;
            }
            Mg13Line row;
            row.lineNo = static_cast<int>(lineNo);
            // Every line of a day's file carries the same date: it is parsed once per spelling.
            const QByteArrayView dateField = line.trimmed(kWdate);
            if (dateField != QByteArrayView(lastDateText)) {
                lastDateText = dateField.toByteArray();
                lastDate = QDate::fromString(core::decodeText(dateField), QStringLiteral("d-M-yyyy"));
            }
            row.wdate = lastDate;
            if (!row.wdate.isValid()) {
                fault(QStringLiteral("\"%1\" is not a date").arg(core::shownField(line.raw(kWdate))));
                continue;
            }
            if (row.wdate != tradeDate) {
                fault(QStringLiteral("File Doesn't belong to given date"));
                continue;
            }
            // The code is taken as written, blanks included.
            row.actualcode = core::decodeText(line.raw(kActualCode));
            if (row.actualcode.size() > kActualCodeWidth) {
                fault(QStringLiteral("the client code is longer than %1 characters").arg(kActualCodeWidth));
                continue;
            }
            row.mirror = line.wholeLine();
            bool figures = true;
            for (const auto& [field, value] : {std::pair{kMargin, &row.margin},
                                               {kInitMargin, &row.initmargin},
                                               {kMtmValue, &row.mtmvalue}}) {
                if (auto error = core::readDecimal(line.raw(field), fieldName(field), kFigureBound, value)) {
                    fault(error->message());
                    figures = false;
                    break;
                }
            }
            if (!figures) continue;
            ++read.lines;
            each(row);
        }
        if (!source.errorString().isEmpty()) problems.add(source.errorString());
    }
    read.faults = problems.listed();
    read.faultCount = problems.count();
    return read;
}

}  // namespace

Mg13File parseMg13(QIODevice& device, const QDate& tradeDate) {
    Mg13File file;
    Mg13Read read = readMg13(device, tradeDate, [&](const Mg13Line& line) { file.lines.append(line); });
    file.faults = std::move(read.faults);
    file.faultCount = read.faultCount;
    file.empty = file.lines.isEmpty() && file.faults.isEmpty();
    return file;
}

Mg13File parseMg13(const QByteArray& bytes, const QDate& tradeDate) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return parseMg13(buffer, tradeDate);
}

bool marginPosted(db::Database& db, const QDate& date) {
    db::Query query(db, QStringLiteral("SELECT 1 FROM sysadm.partytrn WHERE WDATE = :d AND NARR = :narr"));
    query.bind(QStringLiteral(":d"), date)
        .bind(QStringLiteral(":narr"), QStringLiteral("Daily Margin(MG13)"))
        .exec();
    return query.next();
}

bool partyCodeExists(db::Database& db, const QString& code) {
    if (code.isEmpty()) return false;
    db::Query query(db, QStringLiteral("SELECT PAR_CODE FROM SYSADM.PARTYMST WHERE PAR_CODE = :code"));
    query.bind(QStringLiteral(":code"), code).exec();
    return query.next();
}

Mg13Outcome importMg13(db::Database& db, const Mg13Request& request, const Mg13Progress& progress) {
    try {
        if (request.tradeDate.trimmed().isEmpty())
            return refuse(QStringLiteral("Trade Date is Missing!"), kValidateTitle, msg::Icon::Information,
                          Mg13Field::TradeDate);
        const QDate date = QDate::fromString(request.tradeDate.trimmed(), QStringLiteral("dd-MM-yyyy"));
        if (!date.isValid())
            return refuse(QStringLiteral("Invalid Date"), QString(), msg::Icon::None, Mg13Field::TradeDate);
        if (request.filePath.isEmpty() && !request.deleteOnly)
            return refuse(QStringLiteral("File Path is Missing!"), kValidateTitle, msg::Icon::Information,
                          Mg13Field::FilePath);
        if (!request.proCode.isEmpty() && !partyCodeExists(db, request.proCode))
            return refuse(QStringLiteral("Invalid Code!"), kValidateTitle, msg::Icon::Information,
                          Mg13Field::ProCode);
        if (marginPosted(db, date))
            return refuse(QStringLiteral("Margin Posted for this Date! Can't Delete Now!"), kValidateTitle,
                          msg::Icon::Information);

        const db::Binds dayBinds{{QStringLiteral(":d"), date}};
        const QString deleteDay =
            QStringLiteral("DELETE FROM SYSADM.FOMARGIN WHERE WDATE = :d AND FILETYPE = 'MG13'");
        if (request.deleteOnly) {
            db::Transaction tx(db);
            db.exec(deleteDay, dayBinds);
            tx.commit();
            Mg13Outcome outcome =
                refuse(QStringLiteral("Import Deleted Successfully"), kMessageTitle, msg::Icon::Information);
            outcome.ok = true;
            return outcome;
        }

        // The file is read at once and checked whole before anything is deleted; its lines are
        // then read again from the very bytes they were checked in and written as they come, so
        // a day's file is never held line by line.
        QFile input(request.filePath);
        if (!QFileInfo(request.filePath).isFile() || !input.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("File does not exist"), kImportTitle, msg::Icon::Critical,
                          Mg13Field::FilePath);
        QByteArray bytes = input.readAll();
        const bool readFailed = input.error() != QFileDevice::NoError;
        const QString readError = input.errorString();
        input.close();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Mg13Read checked = readMg13(buffer, date, [](const Mg13Line&) {});
        if (readFailed) {
            // As the line source says it of a file it cannot read.
            checked.faults = {
                QStringLiteral("Cannot read the margin file %1: %2").arg(request.filePath, readError)};
            checked.faultCount = 1;
        }
        if (checked.lines == 0 && checked.faults.isEmpty())
            return refuse(QStringLiteral("File is empty"), kImportTitle, msg::Icon::Critical);
        if (!checked.faults.isEmpty()) {
            QStringList text{QStringLiteral("The file is not imported:")};
            text << core::ProblemList::lines(checked.faults, checked.faultCount);
            text << QStringLiteral("File: %1").arg(core::shownField(QFileInfo(request.filePath).fileName()));
            return refuse(text.join(QLatin1Char('\n')), kImportTitle, msg::Icon::Critical);
        }

        db::Transaction tx(db);
        // Each line's client code is worked out here from the client master, read once: the
        // code itself when it is a client code (or, on the short basis, the one client with that
        // short name), else the PRO code. A short name shared by several clients maps to none:
        // the import is refused, naming those the file holds.
        const ClientCodes codes = clientCodes(db, request.basis);
        db.exec(deleteDay, dayBinds);
        const std::vector<qint64> serials = functions::NextSequenceValues(db, checked.lines);
        if (progress) progress(QStringLiteral("IMPORTING FILE"), 0);
        qint64 imported = 0;
        QSet<QString> sharedInFile;
        {
            db::BulkInserter insert(
                db, QStringLiteral("SYSADM.FOMARGIN"),
                {QStringLiteral("WDATE"), QStringLiteral("CLIENTCD"), QStringLiteral("ACTUALCODE"),
                 QStringLiteral("MARGIN"), QStringLiteral("INITMARGIN"), QStringLiteral("MTMVALUE"),
                 QStringLiteral("SLNO"), QStringLiteral("RECORDMIRROR"), QStringLiteral("FILETYPE")});
            buffer.seek(0);
            readMg13(buffer, date, [&](const Mg13Line& line) {
                if (imported >= checked.lines)
                    throw db::DbError(QStringLiteral("The margin file changed while it was imported."));
                if (codes.shared.contains(line.actualcode)) sharedInFile.insert(line.actualcode);
                const auto mapped = codes.client.constFind(line.actualcode);
                // An empty code is NULL in the table, and NULL matches no client.
                const bool known = !line.actualcode.isEmpty() && mapped != codes.client.constEnd();
                insert.date(line.wdate)
                    .text(known ? *mapped : request.proCode)
                    .text(line.actualcode)
                    .decimal(line.margin)
                    .decimal(line.initmargin)
                    .decimal(line.mtmvalue)
                    .integer(serials[size_t(imported)])
                    .text(line.mirror)
                    .text(u"MG13");
                insert.endRow();
                ++imported;
                if (progress && imported % 1000 == 0) progress(QStringLiteral("IMPORTING FILE"), imported);
            });
            insert.finish();
        }
        if (!sharedInFile.isEmpty()) {
            QStringList names;
            for (const QString& name : codes.sharedInOrder)
                if (sharedInFile.contains(name)) names << name;
            tx.rollback();
            return refuse(QStringLiteral("Several clients have the short name %1: the file is not imported.")
                              .arg(names.join(QStringLiteral(", "))),
                          kImportTitle, msg::Icon::Critical);
        }
        if (progress) progress(QStringLiteral("IMPORTING FILE"), imported);
        if (progress) progress(QStringLiteral("UPDATING CLIENT CODE"), imported);
        tx.commit();

        Mg13Outcome outcome = refuse(QStringLiteral("Margin File Imported Successfully"), kMessageTitle,
                                     msg::Icon::Information);
        outcome.ok = true;
        outcome.imported = imported;
        return outcome;
    } catch (const db::DbError& error) {
        return refuse(error.message(), QStringLiteral("Error"), msg::Icon::Information);
    }
}

}  // namespace margin
