/*
 * Composes the error text once, at construction, so what() and message() both give the driver's
 * words, with the statement on its own line when there is one.
 */
#include "core/db/dberror.h"

namespace db {

namespace {
std::string composeWhat(const QString& driverText, const QString& statement) {
    QString text = driverText;
    if (!statement.isEmpty()) text += QStringLiteral("\nStatement: ") + statement;
    return text.toStdString();
}
}  // namespace

DbError::DbError(const QString& driverText, const QString& statement)
    : std::runtime_error(composeWhat(driverText, statement)),
      driverText_(driverText),
      statement_(statement) {}

QString DbError::message() const {
    return QString::fromStdString(what());
}

}  // namespace db
