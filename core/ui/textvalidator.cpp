/*
 * Refuses text that holds a control character and accepts the rest, turning it into capitals in
 * place when asked to.
 */
#include "core/ui/textvalidator.h"

#include <algorithm>

#include "core/base/linesource.h"

namespace ui {

TextValidator::TextValidator(bool capitals, QObject* parent) : QValidator(parent), capitals_(capitals) {}

QValidator::State TextValidator::validate(QString& input, int& pos) const {
    if (core::firstControlCharacter(input) >= 0) return Invalid;
    if (capitals_) {
        input = input.toUpper();
        // Keeps the cursor within the converted text.
        pos = std::min(pos, int(input.size()));
    }
    return Acceptable;
}

}  // namespace ui
