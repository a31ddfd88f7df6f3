#include "positions/ui/futuresoptionsobligationwindow.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>

#include "core/functions.h"
#include "core/globals.h"
#include "core/ui/controls.h"
#include "positions/netpos/netposition.h"

namespace positions {

FuturesOptionsObligationWindow::FuturesOptionsObligationWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Obligation"), parent) {
    setObjectName(QStringLiteral("FUT_OPT_OBLI"));
    futuresBox = controls::textBox(QStringLiteral("Text1"));
    optionsBox = controls::textBox(QStringLiteral("Text2"));
    futuresBox->setReadOnly(true);
    optionsBox->setReadOnly(true);
    futuresBox->setAlignment(Qt::AlignRight);
    optionsBox->setAlignment(Qt::AlignRight);
    addRow(QStringLiteral("Future"), futuresBox);
    addRow(QStringLiteral("Option"), optionsBox);
    closeButton = addButton(QStringLiteral("closeButton"), QStringLiteral("Close (Esc)"));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    setEscapeButton(closeButton);
}

void FuturesOptionsObligationWindow::computeObligation() {
    // Each box is filled once its figure is read: a failure in the options read leaves the
    // futures figure shown.
    runRead([this](db::Database& db) {
        futuresBox->setText(
            obligationText(futuresObligation(db, QDate::fromString(functions::gCurDate, "dd-MM-yyyy"),
                                             QDate::fromString(functions::gPClosDate, "dd-MM-yyyy"))));
        optionsBox->setText(obligationText(optionsObligation(db)));
        return core::Outcome();
    });
}

}  // namespace positions
