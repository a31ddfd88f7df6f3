#include "margin/reports/mg13import.h"

#include <QFile>
#include <QFileInfo>
#include <limits>
#include <vector>

#include "core/base/windows1252.h"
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

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

}  // namespace

core::Decimal leadingDecimal(QStringView text) {
    QString number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i])) ++i;
    };
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    skipBlanks();
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) number += text[i++];
    bool digits = false;
    bool point = false;
    for (skipBlanks(); i < n; skipBlanks()) {
        const QChar c = text[i];
        if (isDigit(c)) {
            digits = true;
            number += c;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
        ++i;
    }
    if (!digits) return core::Decimal(0);
    // An exponent counts only when digits follow it.
    if (i < n && (text[i].toUpper() == QLatin1Char('E') || text[i].toUpper() == QLatin1Char('D'))) {
        qsizetype j = i + 1;
        QString exponent = QStringLiteral("E");
        while (j < n && isBlank(text[j])) ++j;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-'))) exponent += text[j++];
        bool expDigits = false;
        for (; j < n; ++j) {
            if (isBlank(text[j])) continue;
            if (!isDigit(text[j])) break;
            expDigits = true;
            exponent += text[j];
        }
        if (expDigits) number += exponent;
    }
    if (number.endsWith(QLatin1Char('.'))) number.chop(1);
    const std::optional<core::Decimal> value = core::Decimal::parse(number.toStdString());
    return value ? *value : core::Decimal(0);
}

Mg13File parseMg13(const QByteArray& bytes, const QDate& tradeDate) {
    Mg13File file;
    const QString text = core::windows1252::decode(bytes);
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    int lineNo = 0;
    for (QStringView line : lines) {
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty()) continue;
        auto fault = [&](const QString& what) {
            if (file.faults.size() < kMaxFaults)
                file.faults << QStringLiteral("Line %1: %2").arg(lineNo).arg(what);
        };
        const QList<QStringView> fields = line.split(QLatin1Char(','));
        if (fields.size() < 6) {
            fault(QStringLiteral("fewer than six fields"));
            continue;
        }
        Mg13Line row;
        row.lineNo = lineNo;
        row.wdate = QDate::fromString(fields[0].trimmed().toString(), QStringLiteral("d-M-yyyy"));
        if (!row.wdate.isValid()) {
            fault(QStringLiteral("\"%1\" is not a date").arg(fields[0].toString()));
            continue;
        }
        if (row.wdate != tradeDate) {
            fault(QStringLiteral("File Doesn't belong to given date"));
            continue;
        }
        row.actualcode = fields[1].toString();
        if (row.actualcode.size() > kActualCodeWidth) {
            fault(QStringLiteral("the client code is longer than %1 characters").arg(kActualCodeWidth));
            continue;
        }
        row.mirror = line.toString();
        if (row.mirror.size() > kMirrorWidth) {
            fault(QStringLiteral("the line is longer than %1 characters").arg(kMirrorWidth));
            continue;
        }
        row.margin = leadingDecimal(fields[2]);
        row.initmargin = leadingDecimal(fields[4]);
        row.mtmvalue = leadingDecimal(fields[5]);
        file.lines << row;
    }
    file.empty = file.lines.isEmpty() && file.faults.isEmpty();
    return file;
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

        QFile input(request.filePath);
        if (!QFileInfo(request.filePath).isFile() || !input.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("File does not exist"), kImportTitle, msg::Icon::Critical,
                          Mg13Field::FilePath);
        const Mg13File file = parseMg13(input.readAll(), date);
        input.close();
        if (file.empty) return refuse(QStringLiteral("File is empty"), kImportTitle, msg::Icon::Critical);
        if (!file.faults.isEmpty())
            return refuse(QStringLiteral("The file is not imported:\n") + file.faults.join(QLatin1Char('\n')),
                          kImportTitle, msg::Icon::Critical);

        db::Transaction tx(db);
        db.exec(deleteDay, dayBinds);
        const std::vector<qint64> serials =
            functions::NextSequenceValues(db, static_cast<qint64>(file.lines.size()));
        if (progress) progress(QStringLiteral("IMPORTING FILE"), 0);
        qint64 imported = 0;
        {
            db::BulkInserter insert(
                db, QStringLiteral("SYSADM.FOMARGIN"),
                {QStringLiteral("WDATE"), QStringLiteral("ACTUALCODE"), QStringLiteral("MARGIN"),
                 QStringLiteral("INITMARGIN"), QStringLiteral("MTMVALUE"), QStringLiteral("SLNO"),
                 QStringLiteral("RECORDMIRROR"), QStringLiteral("FILETYPE")});
            for (qsizetype i = 0; i < file.lines.size(); ++i) {
                const Mg13Line& line = file.lines[i];
                insert.date(line.wdate)
                    .text(line.actualcode)
                    .decimal(line.margin)
                    .decimal(line.initmargin)
                    .decimal(line.mtmvalue)
                    .integer(serials[size_t(i)])
                    .text(line.mirror)
                    .text(u"MG13");
                insert.endRow();
                ++imported;
                if (progress && imported % 1000 == 0) progress(QStringLiteral("IMPORTING FILE"), imported);
            }
            insert.finish();
        }
        if (progress) progress(QStringLiteral("IMPORTING FILE"), imported);
        if (progress) progress(QStringLiteral("UPDATING CLIENT CODE"), imported);

        if (request.basis == ImportBasis::Short) {
            // A short name shared by two clients maps to neither: refused, naming it.
            db::Query shared(db,
                             QStringLiteral("SELECT P.SHORTNM FROM SYSADM.PARTYMST P WHERE P.SHORTNM IN"
                                            " (SELECT F.ACTUALCODE FROM SYSADM.FOMARGIN F WHERE F.WDATE = :d"
                                            " AND F.FILETYPE = 'MG13') GROUP BY P.SHORTNM"
                                            " HAVING COUNT(*) > 1 ORDER BY P.SHORTNM"));
            shared.bind(dayBinds).exec();
            QStringList names;
            while (shared.next()) names << shared.text(0);
            if (!names.isEmpty()) {
                tx.rollback();
                return refuse(
                    QStringLiteral("Several clients have the short name %1: the file is not imported.")
                        .arg(names.join(QStringLiteral(", "))),
                    kImportTitle, msg::Icon::Critical);
            }
            db.exec(QStringLiteral(
                        "UPDATE SYSADM.FOMARGIN SET CLIENTCD = (SELECT P.PAR_CODE FROM SYSADM.PARTYMST P"
                        " WHERE P.SHORTNM = SYSADM.FOMARGIN.ACTUALCODE)"
                        " WHERE WDATE = :d AND FILETYPE = 'MG13'"),
                    dayBinds);
        } else {
            db.exec(QStringLiteral(
                        "UPDATE SYSADM.FOMARGIN SET CLIENTCD = (SELECT P.PAR_CODE FROM SYSADM.PARTYMST P"
                        " WHERE P.PAR_CODE = SYSADM.FOMARGIN.ACTUALCODE)"
                        " WHERE WDATE = :d AND FILETYPE = 'MG13'"),
                    dayBinds);
        }
        // Only the imported day's unmapped rows go to the PRO code.
        db.exec(QStringLiteral("UPDATE SYSADM.FOMARGIN SET CLIENTCD = :pro"
                               " WHERE CLIENTCD IS NULL AND WDATE = :d AND FILETYPE = 'MG13'"),
                {{QStringLiteral(":pro"), request.proCode}, {QStringLiteral(":d"), date}});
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
