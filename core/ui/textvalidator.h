#pragma once

#include <QValidator>

namespace ui {

// What a text box or a grid cell's editor takes: no control character (core::isControlCharacter:
// a NUL, a tab, a line end among them), as the file readers take no control byte. A key or a
// paste that would put one into the text changes nothing, so such a character never reaches a
// statement; a text the program sets holding one is not acceptable input. With `capitals` the
// text is held in capitals.
class TextValidator final : public QValidator {
public:
    explicit TextValidator(bool capitals, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;

private:
    bool capitals_;
};

}  // namespace ui
