#include "core/db/cellcolumns.h"

#include <stdexcept>

#include "core/base/decimalvariant.h"
#include "core/db/numberbound.h"

namespace db {

namespace {

// The figures a NUMBER column takes as typed: NUMBER(p,s) by its precision and scale (a scale
// without precision: 38 digits in all), a NUMBER without either 20 digits before the point and
// 18 after it, within the 38 digits of an exact decimal. Either sign.
core::NumberBound typedBound(const Column& column) {
    core::NumberBound bound;
    bound.negativeAllowed = true;
    if (column.isScaledNumber()) {
        bound.precision = column.precision > 0 ? column.precision : core::Decimal::kMaxDigits;
        bound.scale = column.scale;
    } else {
        bound.precision = core::Decimal::kMaxDigits;
        bound.scale = 18;
    }
    return bound;
}

core::FieldError outOfRange(const Column& column, const QString& field, const QString& value) {
    core::FieldError error;
    error.problem = core::FieldProblem::OutOfRange;
    error.field = field;
    error.value = core::shownField(value);
    error.range = typedBound(column).range();
    return error;
}

}  // namespace

std::optional<core::FieldError> checkValue(const Column& column, const QString& field,
                                           const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    switch (column.kind) {
        case Column::Kind::Varchar:
        case Column::Kind::Char:
            return core::checkText(value.toString(), field, column.length);
        case Column::Kind::Text:
            return core::checkText(value.toString(), field);
        case Column::Kind::Number: {
            const QMetaType type = value.metaType();
            if (type == QMetaType::fromType<core::Decimal>() || core::isNumberType(type)) {
                const core::Decimal figure = core::decimalOf(value);
                if (figure.isNull() || NumberBound(column).holds(figure)) return std::nullopt;
                return outOfRange(column, field, core::decimalText(figure));
            }
            const QString text = value.toString();
            if (text.isEmpty()) return std::nullopt;
            return core::readDecimal(text.toUtf8(), field, typedBound(column), nullptr);
        }
        case Column::Kind::Date:
        case Column::Kind::Timestamp:
        case Column::Kind::Identity:
            break;
    }
    return std::nullopt;
}

CellColumns::CellColumns(const TableDef& table, const QList<Cell>& cells) {
    for (const Cell& cell : cells) {
        const Column* column = table.column(cell.column);
        if (column == nullptr)
            throw std::logic_error(
                QStringLiteral("%1 has no column %2").arg(table.qualifiedName(), cell.column).toStdString());
        cells_.append({cell.cell, cell.caption, *column});
    }
}

std::optional<CellColumns::Refusal> CellColumns::check(const QVariantList& values, int row) const {
    for (const Bound& bound : cells_) {
        const std::optional<core::FieldError> error =
            checkValue(bound.column, bound.caption, values.value(bound.cell));
        if (!error) continue;
        Refusal refusal;
        refusal.cell = bound.cell;
        refusal.error = *error;
        refusal.message = error->message() + QLatin1Char('.');
        if (row > 0) refusal.message = QStringLiteral("Row %1: %2").arg(row).arg(refusal.message);
        return refusal;
    }
    return std::nullopt;
}

}  // namespace db
