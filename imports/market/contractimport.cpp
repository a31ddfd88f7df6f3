#include "imports/market/contractimport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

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
    QByteArray contents = file.readAll();
    file.close();
    QBuffer buffer(&contents);

    const auto check = [&]() -> FileRead {
        buffer.open(QIODevice::ReadOnly);
        FileRead read =
            request.securityMaster ? readSecurityMaster(buffer, progress) : readTokens(buffer, progress);
        buffer.close();
        return read;
    };
    const FileRead checked = check();
    if (checked.cancelled) return {};
    if (!checked.error.isEmpty()) {
        core::Outcome outcome = refused(checked.error + QStringLiteral("\nFile: ") + request.fileName +
                                        QStringLiteral("\nNothing has been imported."));
        outcome.records = checked.lines;
        return outcome;
    }

    core::Outcome outcome;
    outcome.records = checked.lines;
    try {
        db::Transaction tx(db_);
        ContractStore store(db_);
        buffer.open(QIODevice::ReadOnly);
        if (request.securityMaster) {
            store.beginSecurityMaster();
            readSecurityMaster(buffer, core::Progress::none(),
                               [&](const MasterRow& row) { store.addSecurityMaster(row); });
            store.finish();
        } else {
            store.beginTokens();
            readTokens(buffer, core::Progress::none(),
                       [&](const TokenRecord& record) { store.addToken(record); });
            store.finish();
            core::addPriceRowsFromTrades(db_);
        }
        buffer.close();
        if (progress.isCancelled()) return {};  // rolled back
        tx.commit();
    } catch (const db::DbError& e) {
        core::Outcome failed;
        failed.records = checked.lines;
        failed.addMessage(e.message(), QStringLiteral("Error"), msg::Icon::Warning);
        return failed;
    }
    outcome.changed = true;
    outcome.addMessage(QStringLiteral("File Successfully Updated"), QStringLiteral("Message"),
                       msg::Icon::Information);
    return outcome;
}

}  // namespace market::contracts
