#pragma once

#include "core/ui/form.h"

class QLineEdit;
class QPushButton;

namespace positions {

// "Obligation": the firm's futures and options obligation, computed as it opens. Opened
// modally; Esc or its Close button closes it.
class FuturesOptionsObligationWindow : public ui::Form {
    Q_OBJECT
public:
    static constexpr char kWindowKey[] = "positions::FuturesOptionsObligationWindow";

    explicit FuturesOptionsObligationWindow(db::Database& db, QWidget* parent = nullptr);

    QLineEdit* futuresBox = nullptr;  // Future
    QLineEdit* optionsBox = nullptr;  // Option
    QPushButton* closeButton = nullptr;

    // Computes both figures; a failing query shows one "Error" message.
    void computeObligation();
    // The registry runs it once the window is made.
    static constexpr auto kOpeningStep = &FuturesOptionsObligationWindow::computeObligation;
};

}  // namespace positions
