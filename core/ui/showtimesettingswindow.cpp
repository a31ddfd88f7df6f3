/*
 * Builds a small form that shows and saves the minutes kept for a report, whose list holds a
 * single fixed entry. The constructor makes the controls and connects them; the opening step then
 * selects the report and has its minutes read into the box. Reading and saving both go through
 * runRead, and when that returns false the method ends with the fields as they were.
 */
#include "core/ui/showtimesettingswindow.h"

#include <QSignalBlocker>

#include "core/base/messagesink.h"
#include "core/importsettings.h"
#include "core/ui/controls.h"

namespace ui {

namespace importsettings = core::importsettings;

ShowTimeSettingsWindow::ShowTimeSettingsWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Change Time Setting"), parent) {
    setObjectName(QStringLiteral("time_sett"));
    reportList = controls::fixedList(QStringLiteral("Combo1"), {importsettings::kNetPos});
    reportLabel = addRow(QStringLiteral("Report"), reportList);
    reportLabel->setObjectName(QStringLiteral("Label1"));
    minutesBox = controls::textBox(QStringLiteral("Text1"));
    minutesBox->setMaximumWidth(60);
    minutesLabel = controls::label(QStringLiteral("Label4"), QStringLiteral("Minutes"));
    showTimeLabel = addRow(QStringLiteral("Show Time"), minutesBox, minutesLabel);
    showTimeLabel->setObjectName(QStringLiteral("Label3"));
    saveButton = addButton(QStringLiteral("Command4"), QStringLiteral("&Save"));
    saveButton->setToolTip(QStringLiteral("Save"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    exitButton->setToolTip(QStringLiteral("Close"));
    setEscapeButton(exitButton);
    connect(reportList, &QComboBox::currentTextChanged, this, &ShowTimeSettingsWindow::showChosenMinutes);
    connect(saveButton, &QPushButton::clicked, this, &ShowTimeSettingsWindow::saveMinutes);
    connect(exitButton, &QPushButton::clicked, this, &ShowTimeSettingsWindow::exitWindow);
}

void ShowTimeSettingsWindow::chooseNetPosition() {
    // Showing the report counts as choosing it.
    const QSignalBlocker quiet(reportList);
    controls::choose(reportList, importsettings::kNetPos);
    showChosenMinutes();
}

void ShowTimeSettingsWindow::showChosenMinutes() {
    const QString chosen = controls::chosen(reportList);
    // Stays empty when the read finds no row for the report; the box then shows 5.
    std::optional<importsettings::Setting> row;
    if (!runRead([&](db::Database& db) {
            row = importsettings::read(db, chosen);
            return core::Outcome();
        }))
        return;
    minutesBox->setText(row ? row->minutes : QStringLiteral("5"));
}

void ShowTimeSettingsWindow::saveMinutes() {
    if (minutesBox->text().isEmpty()) return;
    const QString refusal = importsettings::checkMinutes(minutesBox->text(), QStringLiteral("Show Time"));
    // An empty refusal means that the text passed the check.
    if (!refusal.isEmpty()) {
        msg::show(refusal, QStringLiteral("Validate"), msg::Icon::Information);
        return;
    }
    const QString report = controls::chosen(reportList);
    const QString minutes = minutesBox->text();
    if (!runRead([&](db::Database& db) {
            importsettings::save(db, report, std::nullopt, minutes);
            return core::Outcome();
        }))
        return;
    // Comes before the box is set, since a change of report here runs showChosenMinutes, which
    // would overwrite the 1. That 1 is only shown: after saving 10 the box reads 1, and nothing
    // more is written.
    controls::choose(reportList, importsettings::kNetPos);
    minutesBox->setText(QStringLiteral("1"));
}

void ShowTimeSettingsWindow::exitWindow() {
    close();
}

}  // namespace ui
