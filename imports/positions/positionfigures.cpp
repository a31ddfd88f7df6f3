/*
 * Words the refusal of a figure that breaks its bound. problem tests one value and takes its
 * wording from reason, so callers that test figures elsewhere can use the same words. worthProblem
 * tests quantity and price together, since each can fit its own bound while their product is too
 * large.
 */
#include "imports/positions/positionfigures.h"

#include "core/db/numberbound.h"
#include "core/schema/programtables.h"

namespace positions::figures {

QString reason(const core::FieldError& error, const core::NumberBound& bound) {
    // A quantity with decimals is no whole number, whatever its decimals.
    if (error.problem == core::FieldProblem::TooManyDecimals && bound.scale == 0)
        return QStringLiteral("is not a whole number");
    return error.reason();
}

QString problem(const core::Decimal& value, const core::NumberBound& bound) {
    // The name is left empty because the caller puts its own before the text.
    const std::optional<core::FieldError> error = core::checkDecimal(value, QString(), bound);
    if (!error) return {};
    return QStringLiteral("\"%1\" %2").arg(error->value, reason(*error, bound));
}

QString worthProblem(const core::Decimal& quantity, const core::Decimal& price) {
    static const db::NumberBound amount(schema::liveMarginAmount());
    if (amount.holdsProduct(quantity, price)) return {};
    return QStringLiteral("%1 at the price %2 is worth more than a position's value can hold")
        .arg(QString::fromStdString(quantity.toShortString()), QString::fromStdString(price.toShortString()));
}

}  // namespace positions::figures
