#include "core/ui/importsettingswindow.h"

#include "core/base/messagesink.h"
#include "core/functions.h"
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
    for (const QString& refusal : refusals) {
        if (refusal.isEmpty()) continue;
        msg::show(refusal, QStringLiteral("Validate"), msg::Icon::Information);
        return false;
    }
    return true;
}

}  // namespace

const QString imp_sett::kOpenTitle = QStringLiteral("Open File To Import");
const QString imp_sett::kFileFilter = QStringLiteral("Excel Files (*.xls);;All Files (*.*)");

imp_sett::imp_sett(db::Database& db, QWidget* parent) : Form(db, QStringLiteral("Import Settings"), parent) {
    setObjectName(QStringLiteral("imp_sett"));
    Combo1 = controls::fixedList(QStringLiteral("Combo1"), {importsettings::kTrade});
    Label1 = named(addRow(QStringLiteral("Exchange"), Combo1), QStringLiteral("Label1"));
    Text1 = controls::textBox(QStringLiteral("Text1"));
    Text1->setMinimumWidth(320);
    Command1 = controls::button(QStringLiteral("Command1"), QStringLiteral("Browse"));
    Command1->setAutoDefault(false);
    Label2 = named(addRow(QStringLiteral("File Path"), Text1, Command1), QStringLiteral("Label2"));
    Text2 = controls::textBox(QStringLiteral("Text2"));
    Text2->setMaximumWidth(60);
    Label4 = controls::label(QStringLiteral("Label4"), QStringLiteral("Minutes"));
    Label3 = named(addRow(QStringLiteral("Import Time"), Text2, Label4), QStringLiteral("Label3"));
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("&Save"));
    Command4->setToolTip(QStringLiteral("Save"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    Command2->setToolTip(QStringLiteral("Close"));
    setEscapeButton(Command2);
    connect(Combo1, &QComboBox::activated, this, &imp_sett::Combo1_Click);
    connect(Command1, &QPushButton::clicked, this, &imp_sett::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &imp_sett::Command4_Click);
    connect(Command2, &QPushButton::clicked, this, &imp_sett::Command2_Click);
}

void imp_sett::Form_Load() {
    controls::choose(Combo1, importsettings::kTrade);
}

void imp_sett::Combo1_Click() {
    const std::optional<importsettings::Setting> row =
        importsettings::read(database(), controls::chosen(Combo1));
    Text1->setText(row ? row->path : QString());
    Text2->setText(row ? row->minutes : QStringLiteral("5"));
}

void imp_sett::Command1_Click() {
    const QString file = chooseFileToOpen(kOpenTitle, Text1->text(), kFileFilter);
    if (!file.isEmpty()) Text1->setText(file);
}

void imp_sett::Command4_Click() {
    if (Text1->text().isEmpty() || Text2->text().isEmpty()) return;
    if (!accepted({importsettings::checkPath(Text1->text(), QStringLiteral("File Path")),
                   importsettings::checkMinutes(Text2->text(), QStringLiteral("Import Time"))})) {
        return;
    }
    try {
        importsettings::save(database(), controls::chosen(Combo1), Text1->text(), Text2->text());
    } catch (const std::exception& e) {
        functions::ShowError(e);
        return;
    }
    controls::choose(Combo1, importsettings::kTrade);
    Text1->clear();
    Text2->setText(QStringLiteral("5"));
}

void imp_sett::Command2_Click() {
    close();
}

time_sett::time_sett(db::Database& db, QWidget* parent)
    : Form(db, QStringLiteral("Change Time Setting"), parent) {
    setObjectName(QStringLiteral("time_sett"));
    Combo1 = controls::fixedList(QStringLiteral("Combo1"), {importsettings::kNetPos});
    Label1 = named(addRow(QStringLiteral("Report"), Combo1), QStringLiteral("Label1"));
    Text1 = controls::textBox(QStringLiteral("Text1"));
    Text1->setMaximumWidth(60);
    Label4 = controls::label(QStringLiteral("Label4"), QStringLiteral("Minutes"));
    Label3 = named(addRow(QStringLiteral("Show Time"), Text1, Label4), QStringLiteral("Label3"));
    Command4 = addButton(QStringLiteral("Command4"), QStringLiteral("&Save"));
    Command4->setToolTip(QStringLiteral("Save"));
    Command2 = addButton(QStringLiteral("Command2"), QStringLiteral("&Exit"));
    Command2->setToolTip(QStringLiteral("Close"));
    setEscapeButton(Command2);
    connect(Combo1, &QComboBox::currentTextChanged, this, &time_sett::Combo1_Change);
    connect(Command4, &QPushButton::clicked, this, &time_sett::Command4_Click);
    connect(Command2, &QPushButton::clicked, this, &time_sett::Command2_Click);
}

void time_sett::Form_Load() {
    // Showing the report counts as choosing it.
    const QSignalBlocker quiet(Combo1);
    controls::choose(Combo1, importsettings::kNetPos);
    Combo1_Change();
}

void time_sett::Combo1_Change() {
    const std::optional<importsettings::Setting> row =
        importsettings::read(database(), controls::chosen(Combo1));
    Text1->setText(row ? row->minutes : QStringLiteral("5"));
}

void time_sett::Command4_Click() {
    if (Text1->text().isEmpty()) return;
    if (!accepted({importsettings::checkMinutes(Text1->text(), QStringLiteral("Show Time"))})) return;
    try {
        importsettings::save(database(), controls::chosen(Combo1), std::nullopt, Text1->text());
    } catch (const std::exception& e) {
        functions::ShowError(e);
        return;
    }
    controls::choose(Combo1, importsettings::kNetPos);
    Text1->setText(QStringLiteral("1"));
}

void time_sett::Command2_Click() {
    close();
}

}  // namespace ui
