#include "imports/market/contractimport.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

#include "core/base/progress.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/tradeprices.h"
#include "imports/market/contractfile.h"
#include "imports/market/contractstore.h"

namespace market::contracts {

namespace {

const QString kValidate = QStringLiteral("Validate");

core::Outcome refused(const QString& text, const QString& title = kValidate) {
    core::Outcome outcome;
    outcome.addMessage(text, title, msg::Icon::Warning);
    return outcome;
}

}  // namespace

core::Outcome ContractImport::run(const Request& request, core::Progress& progress) {
    const QString name = request.fileName.trimmed();
    if (name.isEmpty()) return refused(QStringLiteral("File Name Can't Blank"));
    if (!QFileInfo(request.fileName).isFile()) return refused(QStringLiteral("File Doesn't Exist"));
    // The whole file first: what is stored is what was checked, whatever happens to the file
    // meanwhile.
    QFile file(request.fileName);
    if (!file.open(QIODevice::ReadOnly))
        return refused(
            QStringLiteral("The file %1 cannot be opened: %2").arg(request.fileName, file.errorString()),
            QStringLiteral("Error"));
    const QByteArray contents = file.readAll();
    file.close();

    // One pass: each record is written as it is checked, inside the transaction, and a file with
    // a line that cannot be stored is refused and rolled back. A database failure stops the
    // writing, and is reported once the file has been checked whole: a file's own fault is
    // named first.
    std::optional<QString> failure;
    const auto write = [&](auto&& step) {
        if (failure) return;
        try {
            step();
        } catch (const db::DbError& e) {
            failure = e.message();
        }
    };
    const auto failed = [](const FileRead& read, const QString& text) {
        core::Outcome outcome;
        outcome.records = read.lines;
        outcome.addMessage(text, QStringLiteral("Error"), msg::Icon::Warning);
        return outcome;
    };
    std::optional<db::Transaction> tx;
    write([&] { tx.emplace(db_); });
    // Declared after the transaction: an unfinished load is abandoned before the rollback.
    ContractStore store(db_);
    FileRead read;
    if (request.securityMaster) {
        write([&] { store.beginSecurityMaster(); });
        read = readSecurityMaster(
            contents, progress, [&](const MasterRow& row) { write([&] { store.addSecurityMaster(row); }); });
    } else {
        write([&] { store.beginTokens(); });
        read = readTokens(contents, progress,
                          [&](const TokenRecord& record) { write([&] { store.addToken(record); }); });
    }
    if (read.cancelled) return {};  // rolled back
    // A file without an option or a future (empty, or not the contract file) would leave the
    // desk without a contract: it is refused like a faulty one.
    const QString problem =
        !read.error.isEmpty() ? read.error
        : read.records == 0
            ? (read.lines == 0 ? QStringLiteral("The file is empty; it holds no contract.")
                               : QStringLiteral("The file holds no option or future (no line whose field 2 "
                                                "begins with OPT or FUT); it is not the contract file."))
            : QString();
    if (!problem.isEmpty()) {
        core::Outcome outcome = refused(problem + QStringLiteral("\nFile: ") + request.fileName +
                                        QStringLiteral("\nNothing has been imported."));
        outcome.records = read.lines;
        return outcome;
    }
    write([&] { store.finish(); });
    if (!request.securityMaster) write([&] { core::addPriceRowsFromTrades(db_); });
    if (progress.isCancelled()) return {};  // rolled back
    write([&] { tx->commit(); });
    if (failure) return failed(read, *failure);

    core::Outcome outcome;
    outcome.records = read.lines;
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("File Successfully Updated"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace market::contracts
