/*
 * Brings client balances into sysadm.partytrn as opening entries, taken either from a delimited
 * file or from the net of a back-office ledger. Both routes first build the whole list of balances
 * in memory and refuse it as a whole if one of them cannot be stored. Only then does writeEntries
 * change the table, in a single transaction, so a refused, failed or cancelled run leaves the
 * earlier entries in place. The outcome carries the message to show; a cancelled run returns an
 * empty one.
 */
#include "imports/market/balanceimport.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/appsettings.h"
#include "core/base/fieldreader.h"
#include "core/base/progress.h"
#include "core/db/bulkinserter.h"
#include "core/db/dberror.h"
#include "core/db/rowreader.h"
#include "core/db/transaction.h"
#include "core/linkdatabase.h"

namespace market::balances {

namespace {

using core::Decimal;

const QString kValidate = QStringLiteral("Validate");
const QString kUnchanged = QStringLiteral("Nothing has been imported.");
// The back office's group of client accounts, and the SCRIPCD of its margin postings.
const QString kClientGroup = QStringLiteral("Sundry Debtors/Creditors");
const QString kMarginPosting = QStringLiteral("F&OMAR");

// For input turned down before writeEntries is called, which is what makes the added sentence
// about nothing being imported true.
core::Outcome refused(const QString& text) {
    core::Outcome outcome;
    outcome.addMessage(text + QLatin1Char('\n') + kUnchanged, kValidate, msg::Icon::Warning);
    return outcome;
}

// For database errors. The added sentence relies on writeEntries committing only as its last step.
core::Outcome failed(const QString& text) {
    core::Outcome outcome;
    outcome.addMessage(text + QLatin1Char('\n') + kUnchanged, QStringLiteral("Error"), msg::Icon::Warning);
    return outcome;
}

// Belongs together with the separator chosen in readBalanceFile: Talwen is field 1 between commas,
// every other layout field 3 between bars.
int amountField(Layout layout) {
    return layout == Layout::Talwen ? 1 : 3;
}

// An amount of money: two decimals at most, a sign allowed, at most fourteen whole digits.
core::NumberBound amountBound() {
    core::NumberBound bound;
    // Precision counts all digits: 16 less the 2 decimals leaves the 14 whole digits.
    bound.precision = 16;
    bound.scale = 2;
    bound.negativeAllowed = true;
    return bound;
}

// The balances a balance file could not bring either: each written as the CREDIT or DEBIT it
// becomes, within the amounts a file's balance may be (amountBound()), one line per client naming
// it; empty when every balance can be written.
QString unstorable(const std::vector<Balance>& balances) {
    // The sign is already expressed by the choice of column, so the bound is applied to the
    // absolute amount: -250.50 is checked as a DEBIT of 250.50.
    core::NumberBound entry = amountBound();
    entry.negativeAllowed = false;
    core::ProblemList problems;
    for (const Balance& balance : balances) {
        const QString field = balance.amount.sign() < 0 ? QStringLiteral("DEBIT") : QStringLiteral("CREDIT");
        if (const auto error = core::checkDecimal(balance.amount.abs(), field, entry))
            problems.add(
                QStringLiteral("Client %1: %2.").arg(core::shownField(balance.client), error->message()));
    }
    return problems.lines().join(QLatin1Char('\n'));
}

// Writes the balances as opening entries in one transaction; a Norvath run passes over a client
// that has an entry, also one written earlier in the run. Returns the entries written, or
// nothing when cancelled (rolled back).
std::optional<qint64> writeEntries(db::Database& db, const std::vector<Balance>& balances, const QDate& date,
                                   bool appendOnly, bool skipKnownClients, core::Progress& progress) {
    // Opened before the delete so that the delete and the new entries stand or fall together.
    db::Transaction tx(db);
    progress.setStatus(QStringLiteral("Deleting Previous Financial"));
    if (!appendOnly) db.exec(QStringLiteral("DELETE FROM sysadm.partytrn"));
    QSet<QString> known;
    // Existing clients matter only when appending; otherwise the table has just been emptied. The
    // set is still filled during a replacing run, to catch a client that occurs twice in the list.
    if (skipKnownClients && appendOnly) {
        db::RowReader present(db, QStringLiteral("SELECT DISTINCT PARTY_CD FROM sysadm.partytrn"
                                                 " WHERE PARTY_CD IS NOT NULL"));
        while (present.next()) known.insert(db::textOf(present.text(0)));
    }
    qint64 written = 0;
    {
        // The column order here must match the order of the calls that fill each row below.
        db::BulkInserter entries(
            db, QStringLiteral("sysadm.partytrn"),
            {QStringLiteral("PARTY_CD"), QStringLiteral("WDATE"), QStringLiteral("CREDIT"),
             QStringLiteral("DEBIT"), QStringLiteral("TRN_TYPE"), QStringLiteral("VALUE_DATE")});
        const QString opening = QStringLiteral("O");
        const Decimal zero(0);
        for (const Balance& balance : balances) {
            // Tested before the client is marked as known, so a zero balance does not block a
            // later non-zero one of the same client.
            if (balance.amount.isZero()) continue;
            if (skipKnownClients) {
                // The first non-zero balance wins: with 100 and then 50 for one client, only 100
                // is written.
                if (known.contains(balance.client)) continue;
                known.insert(balance.client);
            }
            // Leaving here skips the commit, which undoes the delete as well as the rows written
            // so far. Cancelling is looked at before each entry, not after the last one.
            if (progress.isCancelled()) return std::nullopt;
            // One side is always zero and neither is negative: 100 gives CREDIT 100 and DEBIT 0,
            // -250.50 gives CREDIT 0 and DEBIT 250.50.
            const bool credit = balance.amount.sign() > 0;
            entries.text(balance.client)
                .date(date)
                .decimal(credit ? balance.amount : zero)
                .decimal(credit ? zero : -balance.amount)
                .text(opening)
                .date(date)
                .endRow();
            progress.setStatus(QStringLiteral("Importing For Client ") + balance.client);
            progress.setValue(++written);
        }
        // The inserter has to be finished, and its block left, before the transaction commits.
        entries.finish();
    }
    tx.commit();
    return written;
}

core::Outcome written(qint64 count) {
    core::Outcome outcome;
    // Set even for a count of 0, since a replacing run may have deleted entries without writing
    // new ones.
    outcome.changed = true;
    outcome.records = count;
    outcome.addMessage(QStringLiteral("File Successfully Updated"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace

// Only describes the layout; readClientAmounts does the reading and checking. No database is
// involved, so problems surface before the table is touched.
BalanceFile readBalanceFile(QIODevice& device, Layout layout, core::Progress& progress) {
    ClientAmountFormat format;
    format.kind = QStringLiteral("balance file");
    format.separator = layout == Layout::Talwen ? ',' : '|';
    format.amountField = amountField(layout);
    format.clientWidth = kClientWidth;
    format.bound = amountBound();
    return readClientAmounts(device, format, progress);
}

core::Outcome importBalanceFile(db::Database& db, const FileRequest& request, core::Progress& progress) {
    if (!request.date.isValid()) {
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("Please Specify Date"), kValidate, msg::Icon::Warning);
        return outcome;
    }
    const QString name = request.fileName.trimmed();
    if (name.isEmpty()) {
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("File Name Can't Blank"), kValidate, msg::Icon::Warning);
        return outcome;
    }
    // A directory fails this test too, not just a missing path.
    if (!QFileInfo(name).isFile()) {
        core::Outcome outcome;
        outcome.addMessage(QStringLiteral("File Doesn't Exist"), kValidate, msg::Icon::Warning);
        return outcome;
    }
    QFile device(name);
    if (!device.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("The file %1 cannot be opened: %2").arg(name, device.errorString()));
    // The file is read to its end before any writing, so a bad last line still leaves the table as
    // it was.
    const BalanceFile file = readBalanceFile(device, request.layout, progress);
    device.close();
    // Tested ahead of the rows, so that a cancelled read is not reported as a file without
    // balances.
    if (file.cancelled) return {};
    if (!file.problems.isEmpty()) return refused(file.problems + QStringLiteral("\nFile: ") + name);
    // Without this a replacing run would delete all entries and put nothing in their place.
    if (file.rows.empty()) return refused(QStringLiteral("The file %1 holds no balance.").arg(name));
    try {
        // Only the Norvath layout passes over known clients; with any other, a repeated client
        // gets one entry per line.
        const std::optional<qint64> count = writeEntries(db, file.rows, request.date, request.appendOnly,
                                                         request.layout == Layout::Norvath, progress);
        if (!count) return {};
        return written(*count);
    } catch (const db::DbError& e) {
        return failed(e.message());
    }
}

// Gives one net balance per client from the ledger rows up to and including the business date. The
// join limits the result to accounts of the client group, so a ledger code without a PARTYMST
// record is left out.
std::vector<Balance> readLinkedBalances(db::Database& backOffice, const LinkRequest& request) {
    QString sql = QStringLiteral(
        "SELECT T.PARTY_CD, T.CREDIT, T.DEBIT FROM sysadm.partytrn T"
        " JOIN sysadm.PARTYMST P ON P.PAR_CODE = T.PARTY_CD"
        " WHERE P.GROUPCODE = :grp AND T.PARTY_CD IS NOT NULL AND T.WDATE <= :day");
    db::Binds binds{{QStringLiteral(":grp"), kClientGroup}, {QStringLiteral(":day"), request.businessDate}};
    if (!request.includeMargin) {
        // The NULL test is needed because in SQL a comparison with NULL is not true; rows without
        // a SCRIPCD would otherwise drop out along with the margin postings.
        sql += QStringLiteral(" AND (T.SCRIPCD IS NULL OR T.SCRIPCD <> :margin)");
        binds.append({QStringLiteral(":margin"), kMarginPosting});
    }
    QStringList ignored;
    // Each code becomes a bound value with its own placeholder, numbered by the codes kept so far:
    // "A1, ,B2" gives :ignored0 for A1 and :ignored1 for B2.
    for (const QString& code : request.ignoreClients.split(QLatin1Char(','))) {
        const QString trimmed = code.trimmed();
        if (trimmed.isEmpty()) continue;
        const QString name = QStringLiteral(":ignored%1").arg(ignored.size());
        ignored << name;
        binds.append({name, trimmed});
    }
    // An empty list would produce NOT IN (), which is not valid SQL.
    if (!ignored.isEmpty())
        sql += QStringLiteral(" AND T.PARTY_CD NOT IN (") + ignored.join(QStringLiteral(", ")) +
               QLatin1Char(')');

    // Summed here, exactly: the ledger's amounts as the database holds them.
    std::unordered_map<std::string, core::DecimalSum> sums;
    {
        // A read with values runs inside a transaction on PostgreSQL; it writes nothing.
        db::Transaction reading(backOffice);
        db::RowReader rows(backOffice, sql, binds);
        std::string client;
        while (rows.next()) {
            const std::string_view code = rows.text(0);
            client.assign(code.data(), code.size());
            core::DecimalSum& sum = sums[client];
            // Credit less debit, with a missing amount taken as 0: a credit of 100 and a debit of
            // 30.25 on two rows net to 69.75.
            sum.add(rows.decimal(1).valueOr(Decimal(0)) - rows.decimal(2).valueOr(Decimal(0)));
        }
    }
    std::vector<Balance> balances;
    balances.reserve(sums.size());
    for (const auto& [code, sum] : sums) {
        const Decimal balance = sum.valueOr(Decimal(0));
        if (balance.isZero()) continue;
        balances.push_back(Balance{0, QString::fromStdString(code), balance});
    }
    // The hash map yields clients in no fixed order; sorting makes the entries and the problem
    // lines come out the same way on each run. Codes are unique here, so there are no ties.
    std::sort(balances.begin(), balances.end(),
              [](const Balance& a, const Balance& b) { return a.client < b.client; });
    return balances;
}

core::Outcome importLinkedBalances(db::Database& db, db::Database& backOffice, const LinkRequest& request,
                                   core::Progress& progress) {
    // Without the business date no ledger row would count and the ledger would be emptied.
    if (!request.businessDate.isValid()) return refused(QStringLiteral("The business date is not set."));
    try {
        const std::vector<Balance> balances = readLinkedBalances(backOffice, request);
        // Ledger sums have not passed a file reader's checks, so they are held to the same limits
        // here, before writeEntries can delete anything.
        if (const QString problems = unstorable(balances); !problems.isEmpty())
            return refused(QStringLiteral("The back office's balances cannot be imported:\n") + problems);
        // Known clients are not skipped: each client occurs once in the summed list, and an
        // appending run adds its entry beside those already there.
        const std::optional<qint64> count =
            writeEntries(db, balances, request.businessDate, request.appendOnly, false, progress);
        if (!count) return {};
        return written(*count);
    } catch (const db::DbError& e) {
        return failed(e.message());
    }
}

core::Outcome importLinkedBalances(db::Database& db, const QString& settingsFile, const QString& profile,
                                   const LinkRequest& request, core::Progress& progress) {
    // Checked here as well so that no connection is opened for a request that would be refused
    // anyway.
    if (!request.businessDate.isValid()) return refused(QStringLiteral("The business date is not set."));
    std::unique_ptr<db::Database> backOffice;
    try {
        backOffice = core::openLinkDatabase(core::AppSettings(settingsFile), profile,
                                            QStringLiteral("The back-office database"));
    } catch (const core::LinkUnavailable& e) {
        return failed(e.text());
    }
    // The connection is owned by this function and stays open until the import returns.
    return importLinkedBalances(db, *backOffice, request, progress);
}

}  // namespace market::balances
