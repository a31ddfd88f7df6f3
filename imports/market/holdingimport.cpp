/*
 * Replaces the stored holding value of each client, either from a comma-separated file or by
 * valuing the ledger of a linked back-office database. Both routes first build the complete list
 * in memory, one holding per client, and check each total against the column. Only then does
 * replaceHoldings() delete and insert in one transaction, so a refused source leaves the table
 * alone. Database errors while storing become messages in the outcome, and a cancelled import
 * returns an empty outcome without a message.
 */
#include "imports/market/holdingimport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/appsettings.h"
#include "core/base/progress.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/linkdatabase.h"
#include "imports/market/clientamountfile.h"

namespace market::holdings {

namespace {

using core::Decimal;

const QString kValidate = QStringLiteral("Validate");
const QString kUnchanged = QStringLiteral("Nothing has been imported.");
// The largest value NUMBER(14,2) holds, and one paisa past it.
const Decimal kBeyondColumn = *Decimal::parse("1000000000000");

// Applies to each amount in the file by itself. Sums of several amounts can still outgrow the
// column, which is why fitsColumn() checks them again.
core::NumberBound valueBound() {
    core::NumberBound bound;
    bound.precision = 14;
    bound.scale = 2;
    bound.negativeAllowed = true;
    return bound;
}

// Rounds before comparing, since the rounded value is what gets stored: 999999999999.994 fits,
// while 999999999999.995 becomes 1000000000000.00 and does not. abs() applies the same limit to
// negative values.
bool fitsColumn(const Decimal& value) {
    return value.round(2).abs() < kBeyondColumn;
}

QString figure(const Decimal& value) {
    return QString::fromStdString(value.toShortString());
}

// Sets neither `changed` nor `records`, so it suits only refusals made before anything is written.
core::Outcome validate(const QString& text) {
    core::Outcome outcome;
    outcome.addMessage(text, kValidate, msg::Icon::Warning);
    return outcome;
}

// Call this only after the commit, because it reports the table as changed.
core::Outcome written(qint64 count) {
    core::Outcome outcome;
    outcome.changed = true;
    outcome.records = count;
    outcome.addMessage(QStringLiteral("File Successfully Updated"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

// Replaces the table by the holdings in one transaction; nothing when cancelled (rolled back).
// `writing` is called before the first row is written.
std::optional<qint64> replaceHoldings(db::Database& db, const std::vector<Holding>& holdings,
                                      core::Progress& progress, const std::function<void()>& writing = {}) {
    // Covers the delete and every insert. Leaving early, by cancellation or by an exception,
    // destroys `tx` uncommitted and the former rows stay.
    db::Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM sysadm.holding"));
    // Calling an empty std::function would throw, hence the test. The call comes after the DELETE,
    // so a failure of that statement still counts as happening before writing began.
    if (writing) writing();
    qint64 count = 0;
    {
        // The inner block ends the inserter's life before the commit, and finish() has to run
        // inside it.
        db::BulkInserter rows(db, QStringLiteral("sysadm.holding"),
                              {QStringLiteral("PARTY_CD"), QStringLiteral("VALUE")});
        for (const Holding& holding : holdings) {
            // Asked before each row. A cancellation that arrives after the last row has been added
            // no longer stops the commit.
            if (progress.isCancelled()) return std::nullopt;
            // NUMBER(14,2): rounded to paise half away from zero, as the database stores it.
            rows.text(holding.client).decimal(holding.value.round(2)).endRow();
            progress.setStatus(QStringLiteral("Importing For Client ") + holding.client);
            progress.setValue(++count);
        }
        rows.finish();
    }
    tx.commit();
    return count;
}

// The first settlement of the date whose number begins with the two letters; empty when none.
QString settlement(db::Database& backOffice, const QDate& date, const QString& letters) {
    // SETTNO is compared as text, so NN10 sorts before NN9. When no row matches, MIN gives NULL,
    // which toString() turns into an empty string.
    return backOffice
        .scalar(QStringLiteral("SELECT MIN(SETTNO) FROM sysadm.settfile WHERE SETTNO IS NOT NULL"
                               " AND PERIODFROM = :day AND substr(SETTNO, 1, 2) = :letters"),
                {{QStringLiteral(":day"), date}, {QStringLiteral(":letters"), letters}})
        .toString();
}

// The rate of a ledger row: the closing rate, else the clearing rate, else 0.
Decimal rateOf(const Decimal& closing, const Decimal& clearing) {
    // Only NULL falls through to the next rate. A closing rate of 0 is used as it is, even when
    // the clearing rate is 12.
    if (!closing.isNull()) return closing;
    if (!clearing.isNull()) return clearing;
    return Decimal(0);
}

// One scrip of one client at one rate (and percentage): its quantity.
struct Group {
    // Kept beside the key because the values are later totalled by client alone, and the key is
    // not taken apart again.
    std::string client;
    Decimal rate;  // the valued rate: per unit, as counted
    core::DecimalSum quantity;
};

void appendKey(std::string& key, std::string_view part) {
    // The separator after each part keeps different rows apart: without it, "AB" with "C" and "A"
    // with "BC" would both give "ABC" and share a group.
    key.append(part.data(), part.size());
    key.push_back('\x1f');
}

}  // namespace

HoldingFile readHoldingFile(QIODevice& device, core::Progress& progress) {
    ClientAmountFormat format;
    format.kind = QStringLiteral("holding file");
    format.separator = ',';
    format.amountField = 1;
    format.clientWidth = kClientWidth;
    format.bound = valueBound();
    ClientAmountFile file = readClientAmounts(device, format, progress);
    HoldingFile holdings;
    holdings.lines = file.lines;
    holdings.problems = file.problems;
    holdings.cancelled = file.cancelled;
    // After a problem or a cancellation no holdings are handed over, not even those from lines
    // that were read correctly.
    if (!file.problems.isEmpty() || file.cancelled) return holdings;
    // The live grid joins one holding row per client: a client listed twice gets one summed row.
    QHash<QString, std::size_t> at;
    // `at` maps a client to its index in the vector; an index stays valid when push_back()
    // reallocates, which a pointer would not. Rows C1 100, C2 50, C1 25 become C1 125 and C2 50,
    // in order of first appearance.
    for (const ClientAmount& row : file.rows) {
        const auto found = at.constFind(row.client);
        if (found == at.constEnd()) {
            at.insert(row.client, holdings.holdings.size());
            holdings.holdings.push_back(Holding{row.client, row.amount});
        } else {
            holdings.holdings[*found].value += row.amount;
        }
    }
    // Two amounts of 600000000000 each pass the file's bound, yet their sum of 1200000000000 does
    // not fit. The first such client is reported and the list is emptied, so that no partial
    // result can be stored.
    for (const Holding& holding : holdings.holdings) {
        if (fitsColumn(holding.value)) continue;
        holdings.problems =
            QStringLiteral("The values of client %1 add up to %2, more than the value column holds.")
                .arg(holding.client, figure(holding.value));
        holdings.holdings.clear();
        break;
    }
    return holdings;
}

core::Outcome importHoldingFile(db::Database& db, const QString& fileName, core::Progress& progress) {
    const QString name = fileName.trimmed();
    if (name.isEmpty()) return validate(QStringLiteral("File Name Can't Blank"));
    if (!QFileInfo(name).isFile()) return validate(QStringLiteral("File Doesn't Exist"));
    QFile device(name);
    if (!device.open(QIODevice::ReadOnly))
        return validate(QStringLiteral("The file %1 cannot be opened: %2\n").arg(name, device.errorString()) +
                        kUnchanged);
    // The whole file is read and checked before the database is touched, and the device can be
    // closed at once because the result holds its own data.
    const HoldingFile file = readHoldingFile(device, progress);
    device.close();
    if (file.cancelled) return {};
    if (!file.problems.isEmpty())
        return validate(file.problems + QStringLiteral("\nFile: ") + name + QLatin1Char('\n') + kUnchanged);
    // Refused because replaceHoldings() would otherwise delete every stored holding and insert
    // none.
    if (file.holdings.empty())
        return validate(QStringLiteral("The file %1 holds no holding.\n").arg(name) + kUnchanged);
    // When the handler runs, the transaction inside replaceHoldings() has already been destroyed
    // uncommitted, so the text that nothing was imported holds.
    try {
        const std::optional<qint64> count = replaceHoldings(db, file.holdings, progress);
        if (!count) return {};
        return written(*count);
    } catch (const db::DbError& e) {
        core::Outcome outcome;
        outcome.addMessage(e.message() + QLatin1Char('\n') + kUnchanged, QStringLiteral("Error"),
                           msg::Icon::Critical);
        return outcome;
    }
}

// Works in two stages. Ledger rows are first netted into a quantity per client, scrip, series and
// rate; each net quantity is then multiplied by its rate and added to the client's total. Values
// are left unrounded here, since replaceHoldings() rounds the total once.
std::vector<Holding> valueHoldings(db::Database& backOffice, const QDate& date, Ledger ledger) {
    // Closing rates are looked up under the NN settlement and clearing rates under the BR
    // settlement of the same date. The rate tables are LEFT JOINed, so a ledger row that finds
    // neither rate is kept and counts at 0.
    const QString normal = settlement(backOffice, date, QStringLiteral("NN"));
    const QString second = settlement(backOffice, date, QStringLiteral("BR"));
    const bool darv = ledger == Ledger::Darv;
    // The loop below reads columns by position, so both queries must return the same nine; the
    // second fills the series and the percentages with '' and NULL. The last two are swapped on
    // purpose of the sign: column 7 is added and column 8 subtracted, giving debit minus credit
    // for Darv and credit minus debit otherwise.
    const QString sql =
        darv ? QStringLiteral(
                   "SELECT COALESCE(P.SHORTNM, D.CLIENTTO), D.SCRIPCD, COALESCE(SH.SH_SERIES, 'EQ'),"
                   " R.CLOS, C.CLG_RATE, R.RATE_VAR, C.RATE_VAR, D.DEBIT, D.CREDIT"
                   " FROM sysadm.DEMATLGR D"
                   " JOIN sysadm.PARTYMST P ON P.PAR_CODE = D.CLIENTTO"
                   " JOIN sysadm.SHAREMST SH ON SH.SH_CODE = D.SCRIPCD"
                   " LEFT JOIN sysadm.ratefile R ON R.RATE_CODE = D.SCRIPCD AND R.RATE_SETTNO = :normal"
                   " LEFT JOIN sysadm.clgrate C ON C.CLG_SCRIPCD = D.SCRIPCD AND C.CLG_SETTNO = :second"
                   " WHERE D.TRXTYPE = 'M' AND D.DDATE <= :day")
             : QStringLiteral(
                   "SELECT COALESCE(P.SHORTNM, D.CLIENTCD), COALESCE(SH.SH_SYMBOL, SH.SH_CODE), '',"
                   " R.CLOS, C.CLG_RATE, NULL, NULL, D.CREDIT, D.DEBIT"
                   " FROM sysadm.DEMATLGR D"
                   " JOIN sysadm.PARTYMST P ON P.PAR_CODE = D.CLIENTCD"
                   " JOIN sysadm.SHAREMST SH ON SH.SH_CODE = D.SCRIPCD"
                   " LEFT JOIN sysadm.ratefile R ON R.RATE_CODE = D.SCRIPCD AND R.RATE_SETTNO = :normal"
                   " LEFT JOIN sysadm.clgrate C ON C.CLG_SCRIPCD = D.SCRIPCD AND C.CLG_SETTNO = :second"
                   " WHERE D.TRXTYPE = 'C' AND D.DDATE <= :day");
    const db::Binds binds{{QStringLiteral(":normal"), normal},
                          {QStringLiteral(":second"), second},
                          {QStringLiteral(":day"), date}};
    const Decimal hundred(100);
    std::unordered_map<std::string, Group> groups;
    {
        // A read with values runs inside a transaction on PostgreSQL; it writes nothing.
        db::Transaction reading(backOffice);
        db::RowReader rows(backOffice, sql, binds);
        std::string key;
        while (rows.next()) {
            Decimal rate = rateOf(rows.decimal(3), rows.decimal(4));
            key.clear();
            appendKey(key, rows.text(0));
            appendKey(key, rows.text(1));
            appendKey(key, rows.text(2));
            if (darv) {
                // The percentage the rate counts at: the closing rate's, else the clearing rate's;
                // a scrip rated in neither counts at its whole rate. ROUND half away from zero.
                Decimal percent = rows.decimal(5);
                if (percent.isNull()) percent = rows.decimal(6);
                if (percent.isNull()) percent = hundred;
                appendKey(key, rate.toString());
                appendKey(key, percent.toString());
                // The percentage is applied to the unit rate and rounded before the quantity comes
                // in. A rate of 10.25 at 50 percent is 5.125, rounded to 5.13, so 100 units are
                // worth 513.00 and not 512.50.
                rate = (rate * percent / hundred).round(2);
            } else {
                appendKey(key, rate.toString());
            }
            // try_emplace() creates a group only for a new key; later rows with that key just add
            // their quantity.
            auto [group, added] = groups.try_emplace(key);
            if (added) {
                // The text is copied into the group because the view belongs to the current row
                // and may not outlive the next read.
                const std::string_view client = rows.text(0);
                group->second.client.assign(client.data(), client.size());
                group->second.rate = rate;
            }
            group->second.quantity.add(rows.decimal(7).valueOr(Decimal(0)) -
                                       rows.decimal(8).valueOr(Decimal(0)));
        }
    }
    std::unordered_map<std::string, core::DecimalSum> values;
    for (const auto& [key, group] : groups) {
        const Decimal quantity = group.quantity.valueOr(Decimal(0));
        // A group that nets to nothing, such as 100 in and 100 out, is left out; a client with
        // only such groups gets no holding. A nonzero quantity at rate 0 does produce a holding,
        // with value 0.
        if (quantity.isZero()) continue;
        values[group.client].add(quantity * group.rate);
    }
    std::vector<Holding> holdings;
    holdings.reserve(values.size());
    for (const auto& [client, value] : values)
        holdings.push_back(Holding{QString::fromStdString(client), value.valueOr(Decimal(0))});
    // The hash map has no defined order. Sorting makes the insert order, the progress texts and
    // the first client reported as too large repeatable.
    std::sort(holdings.begin(), holdings.end(),
              [](const Holding& a, const Holding& b) { return a.client < b.client; });
    return holdings;
}

core::Outcome importLinkedHoldings(db::Database& db, db::Database& backOffice, const QDate& date,
                                   Ledger ledger, core::Progress& progress) {
    if (!date.isValid()) return validate(QStringLiteral("Please Specify Date"));
    // Records the stage for the title of the error message: 2 while reading, valuing, checking and
    // deleting, 3 once the DELETE has succeeded and rows are being inserted.
    int mark = 1;
    QString reason;
    try {
        std::vector<Holding> holdings;
        mark = 2;
        holdings = valueHoldings(backOffice, date, ledger);
        // Thrown as a DbError so that it takes the same route to the user as a database failure.
        // Nothing has been deleted at this point.
        for (const Holding& holding : holdings)
            if (!fitsColumn(holding.value))
                throw db::DbError(
                    QStringLiteral("The holding of client %1 is valued at %2, more than the value "
                                   "column holds.")
                        .arg(holding.client, figure(holding.value)));
        // The lambda may capture `mark` by reference because it is called before replaceHoldings()
        // returns. An empty list is not refused on this route: it empties the table and reports 0
        // records.
        const std::optional<qint64> count = replaceHoldings(db, holdings, progress, [&mark] { mark = 3; });
        if (!count) return {};
        return written(*count);
    } catch (const db::DbError& e) {
        reason = e.message();
    }
    core::Outcome outcome;
    outcome.addMessage(QStringLiteral("Stock Import : ") + reason,
                       QStringLiteral("Error at Line : %1").arg(mark), msg::Icon::Critical);
    outcome.addMessage(QStringLiteral("Error During Stock File Import"), QStringLiteral("Error"),
                       msg::Icon::Critical);
    return outcome;
}

core::Outcome importLinkedHoldings(db::Database& db, const QString& settingsFile, const QString& profile,
                                   const QDate& date, Ledger ledger, core::Progress& progress) {
    // Checked before connecting, so a missing date does not open the linked database; the other
    // overload repeats the check for its direct callers.
    if (!date.isValid()) return validate(QStringLiteral("Please Specify Date"));
    std::unique_ptr<db::Database> backOffice;
    try {
        backOffice = core::openLinkDatabase(core::AppSettings(settingsFile), profile,
                                            QStringLiteral("The back-office database"));
    } catch (const core::LinkUnavailable& e) {
        // Builds the same pair of messages as the other overload, with stage 1, because no ledger
        // row has been read yet.
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("Stock Import : ") + e.text(), QStringLiteral("Error at Line : 1"),
                           msg::Icon::Critical);
        outcome.addMessage(QStringLiteral("Error During Stock File Import"), QStringLiteral("Error"),
                           msg::Icon::Critical);
        return outcome;
    }
    // `backOffice` owns the connection, which therefore stays open until this call has returned.
    return importLinkedHoldings(db, *backOffice, date, ledger, progress);
}

}  // namespace market::holdings
