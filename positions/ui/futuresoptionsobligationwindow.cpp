/*
 * Builds a form with two read-only money boxes and fills them from a single database step. The
 * step only sets local values, and the boxes are written after it has ended, so
 * computeObligation() can be run again to refresh them.
 */
#include "positions/ui/futuresoptionsobligationwindow.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "core/functions.h"
#include "core/globals.h"
#include "core/ui/controls.h"
#include "positions/netpos/netposition.h"

namespace positions {

FuturesOptionsObligationWindow::FuturesOptionsObligationWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Obligation"), parent) {
    setObjectName(QStringLiteral("FUT_OPT_OBLI"));
    // Money boxes: a firm's figure is shown whole, however long.
    futuresBox = controls::figureBox(QStringLiteral("Text1"));
    optionsBox = controls::figureBox(QStringLiteral("Text2"));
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
    const QDate business = QDate::fromString(functions::gCurDate, "dd-MM-yyyy");
    // Both global texts must have the day first, as in "05-03-2024" for 5 March 2024; another
    // shape gives an invalid QDate.
    const QDate previousClose = QDate::fromString(functions::gPClosDate, "dd-MM-yyyy");
    // An optional left empty means its figure was never reached, which differs from a figure with
    // an empty text. That is why the result of runRead() need not be tested, and a box without a
    // new figure keeps its old text.
    std::optional<QString> futures;
    std::optional<QString> options;
    runRead([&](db::Database& db) {
        futures = obligationText(futuresObligation(db, business, previousClose));
        options = obligationText(optionsObligation(db));
        return core::Outcome();
    });
    if (futures) futuresBox->setText(*futures);
    if (options) optionsBox->setText(*options);
}

}  // namespace positions
