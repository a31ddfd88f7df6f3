/*
 * Edits the stored import setting of an exchange: a file path and a number of minutes. The
 * constructor builds the rows and wires the controls; choosing an exchange reads its row into the
 * boxes, and saving runs the checks, then the write, then a reset of the boxes. Both reach the
 * database through runRead, and when that returns false the handler ends before it changes a box.
 */
#include "core/ui/importsettingswindow.h"

#include "core/base/messagesink.h"
#include "core/importsettings.h"
#include "core/ui/controls.h"

namespace ui {

namespace importsettings = core::importsettings;

namespace {

QLabel* named(QLabel* label, const QString& name) {
    label->setObjectName(name);
    return label;
}

// The first refusal of these checks, shown; true when there is none.
bool accepted(const QStringList& refusals) {
    // The order of the list decides which message appears: when both path and minutes are refused,
    // only the path's is shown, as it stands first.
    for (const QString& refusal : refusals) {
        if (refusal.isEmpty()) continue;
        msg::show(refusal, QStringLiteral("Validate"), msg::Icon::Information);
        return false;
    }
    return true;
}

}  // namespace

const QString ImportSettingsWindow::kOpenTitle = QStringLiteral("Open File To Import");
const QString ImportSettingsWindow::kFileFilter = QStringLiteral("Excel Files (*.xls);;All Files (*.*)");

ImportSettingsWindow::ImportSettingsWindow(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Import Settings"), parent) {
    setObjectName(QStringLiteral("imp_sett"));
    exchangeList = controls::fixedList(QStringLiteral("Combo1"), {importsettings::kTrade});
    exchangeLabel = named(addRow(QStringLiteral("Exchange"), exchangeList), QStringLiteral("Label1"));
    pathBox = controls::pathBox(QStringLiteral("Text1"));
    browseButton = controls::button(QStringLiteral("Command1"), QStringLiteral("Browse"));
    browseButton->setAutoDefault(false);
    pathLabel = named(addRow(QStringLiteral("File Path"), pathBox, browseButton), QStringLiteral("Label2"));
    minutesBox = controls::textBox(QStringLiteral("Text2"));
    minutesBox->setMaximumWidth(60);
    minutesLabel = controls::label(QStringLiteral("Label4"), QStringLiteral("Minutes"));
    minutesCaptionLabel =
        named(addRow(QStringLiteral("Import Time"), minutesBox, minutesLabel), QStringLiteral("Label3"));
    saveButton = addButton(QStringLiteral("Command4"), QStringLiteral("&Save"));
    saveButton->setToolTip(QStringLiteral("Save"));
    exitButton = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    exitButton->setToolTip(QStringLiteral("Close"));
    setEscapeButton(exitButton);
    // activated comes with a user's pick, even of the entry already shown, so picking the only
    // entry again reloads its row.
    connect(exchangeList, &QComboBox::activated, this, &ImportSettingsWindow::showChosenRow);
    connect(browseButton, &QPushButton::clicked, this, &ImportSettingsWindow::browseFile);
    connect(saveButton, &QPushButton::clicked, this, &ImportSettingsWindow::saveSetting);
    connect(exitButton, &QPushButton::clicked, this, &ImportSettingsWindow::exitWindow);
}

void ImportSettingsWindow::chooseTrade() {
    controls::choose(exchangeList, importsettings::kTrade);
}

void ImportSettingsWindow::showChosenRow() {
    const QString chosen = controls::chosen(exchangeList);
    // Filled by reference inside the lambda. Still empty afterwards, it means no row, which gives
    // an empty path and 5 minutes; a stored row is shown with the values it has.
    std::optional<importsettings::Setting> row;
    if (!runRead([&](db::Database& db) {
            row = importsettings::read(db, chosen);
            return core::Outcome();
        }))
        return;
    pathBox->setText(row ? row->path : QString());
    minutesBox->setText(row ? row->minutes : QStringLiteral("5"));
}

void ImportSettingsWindow::browseFile() {
    const QString file = chooseFileToOpen(kOpenTitle, pathBox->text(), kFileFilter);
    if (!file.isEmpty()) pathBox->setText(file);
}

void ImportSettingsWindow::saveSetting() {
    if (pathBox->text().isEmpty() || minutesBox->text().isEmpty()) return;
    if (!accepted({importsettings::checkPath(pathBox->text(), QStringLiteral("File Path")),
                   importsettings::checkMinutes(minutesBox->text(), QStringLiteral("Import Time"))})) {
        return;
    }
    // The texts are taken out first, so the lambda touches no widget, which Qt allows only on the
    // GUI thread.
    const QString exchange = controls::chosen(exchangeList);
    const QString path = pathBox->text();
    const QString minutes = minutesBox->text();
    if (!runRead([&](db::Database& db) {
            importsettings::save(db, exchange, path, minutes);
            return core::Outcome();
        }))
        return;
    // Reached only after runRead returned true; otherwise the typed values stay. After a save of
    // 15 minutes the box shows 5 again, not the stored value.
    controls::choose(exchangeList, importsettings::kTrade);
    pathBox->clear();
    minutesBox->setText(QStringLiteral("5"));
}

void ImportSettingsWindow::exitWindow() {
    close();
}

}  // namespace ui
