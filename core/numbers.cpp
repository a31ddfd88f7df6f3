#include "core/numbers.h"

#include <QRegularExpression>

namespace functions {

std::optional<double> ParseAmount(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace functions
