#include "monitor/mainstore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace monitor::mainstore {

void saveDeposit(db::Database& db, double deposit) {
    db.exec(QStringLiteral("UPDATE sysadm.parameter SET FO_DEPOSIT = :deposit"),
            {{QStringLiteral(":deposit"), deposit}});
}

}  // namespace monitor::mainstore

namespace monitor {

QString receiverProgramPath(const QString& configured, const QString& programFolder) {
    if (configured.isEmpty()) return {};
    return QFileInfo(configured).isAbsolute() ? configured : QDir(programFolder).filePath(configured);
}

bool startReceiver(const QString& programPath, const QString& serviceAlias) {
    if (programPath.isEmpty() || !QFileInfo(programPath).isFile()) return false;
    return QProcess::startDetached(programPath, {serviceAlias});
}

}  // namespace monitor
