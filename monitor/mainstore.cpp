#include "monitor/mainstore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "core/base/decimalvariant.h"

namespace monitor::mainstore {

std::optional<core::Decimal> parseDeposit(const QString& text) {
    // The whole part: plain digits, Indian groups (one or two digits, pairs, then the last three)
    // or western groups (one to three digits, then threes).
    static const QString whole =
        QStringLiteral("[0-9]+|[0-9]{1,2}(?:,[0-9]{2})*,[0-9]{3}|[0-9]{1,3}(?:,[0-9]{3})+");
    // A sign, then the whole part with decimals after one point, or the decimals alone.
    static const QRegularExpression form(
        QStringLiteral("^[+-]?(?:(?:%1)(?:\\.[0-9]*)?|\\.[0-9]+)$").arg(whole));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch()) return std::nullopt;
    return core::parseDecimal(QString(trimmed).remove(QLatin1Char(',')));
}

void saveDeposit(db::Database& db, const core::Decimal& deposit) {
    db.exec(QStringLiteral("UPDATE sysadm.parameter SET FO_DEPOSIT = :deposit"),
            {{QStringLiteral(":deposit"), core::decimalVariant(deposit)}});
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
