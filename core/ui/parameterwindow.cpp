#include "core/ui/parameterwindow.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/db/dberror.h"
#include "core/functions.h"
#include "core/globals.h"
#include "core/messagesink.h"
#include "core/numbers.h"
#include "core/ui/datebox.h"
#include "core/ui/widgetfunctions.h"

namespace {

QComboBox* fixedList(const QString& name, const QStringList& entries) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItems(entries);
    combo->setCurrentIndex(-1);
    return combo;
}

QLineEdit* textBox(const QString& name, int maxLength) {
    auto* box = new QLineEdit;
    box->setObjectName(name);
    box->setMaxLength(maxLength);
    return box;
}

// Chooses the entry equal to the text; no choice when there is none.
void choose(QComboBox* combo, const QString& text) { combo->setCurrentIndex(combo->findText(text)); }

QString chosen(const QComboBox* combo) { return combo->currentIndex() < 0 ? QString() : combo->currentText(); }

}  // namespace

Parameter::Parameter(db::Database& db, QWidget* parent) : QWidget(parent, Qt::Window), db_(db) {
    setObjectName(QStringLiteral("Parameter"));
    setWindowTitle(QStringLiteral("Parameters"));
    buildControls();
}

void Parameter::buildControls() {
    auto* outer = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* options = menuBar->addMenu(QStringLiteral("&Options"));
    QAction* save = options->addAction(QStringLiteral("Save"));
    save->setShortcut(QKeySequence(Qt::Key_F9));
    save->setShortcutContext(Qt::WindowShortcut);
    connect(save, &QAction::triggered, this, &Parameter::Command1_Click);
    QAction* exit = options->addAction(QStringLiteral("Exit"));
    connect(exit, &QAction::triggered, this, &Parameter::Command2_Click);
    outer->setMenuBar(menuBar);

    auto* grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const QString& caption, QWidget* field, int column, QWidget* after = nullptr) {
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        grid->addWidget(label, row, column * 3);
        if (after != nullptr) {
            auto* box = new QHBoxLayout;
            box->addWidget(field, 1);
            box->addWidget(after);
            grid->addLayout(box, row, column * 3 + 1);
        } else {
            grid->addWidget(field, row, column * 3 + 1);
        }
    };
    auto mins = [] { return new QLabel(QStringLiteral("Mins")); };
    auto hint = [] { return new QLabel(QStringLiteral("A-Actual L-Lakh")); };
    auto browseButton = [](const QString& name) {
        auto* button = new QToolButton;
        button->setObjectName(name);
        button->setText(QStringLiteral("..."));
        button->setToolTip(QStringLiteral("Browse File to Import"));
        return button;
    };

    Text1 = textBox(QStringLiteral("Text1"), 100);
    Command3 = browseButton(QStringLiteral("Command3"));
    addRow(QStringLiteral("Trade File Path"), Text1, 0, Command3);
    ++row;
    Combo1 = fixedList(QStringLiteral("Combo1"), parameterform::tradeIntervals());
    addRow(QStringLiteral("Trade Import in"), Combo1, 0, mins());
    ++row;
    Text3 = textBox(QStringLiteral("Text3"), 10);
    addRow(QStringLiteral("PRO Code"), Text3, 0);
    ++row;
    Text2 = textBox(QStringLiteral("Text2"), 100);
    Command4 = browseButton(QStringLiteral("Command4"));
    addRow(QStringLiteral("Rate File Path"), Text2, 0, Command4);
    ++row;
    Combo2 = fixedList(QStringLiteral("Combo2"), parameterform::rateIntervals());
    addRow(QStringLiteral("Rate Import in"), Combo2, 0, mins());
    Combo3 = fixedList(QStringLiteral("Combo3"), parameterform::refreshIntervals());
    addRow(QStringLiteral("Data Refresh in"), Combo3, 1, mins());
    ++row;
    Text4 = textBox(QStringLiteral("Text4"), 10);
    addRow(QStringLiteral("Member ID"), Text4, 0);
    Combo4 = fixedList(QStringLiteral("Combo4"), parameterform::yesNo());
    addRow(QStringLiteral("Userid wise Import"), Combo4, 1);
    ++row;
    Text5 = new DateBox;
    Text5->setObjectName(QStringLiteral("Text5"));
    Text5->setMaxLength(10);
    addRow(QStringLiteral("Previous Day Closing Rate Date"), Text5, 0);
    Combo5 = fixedList(QStringLiteral("Combo5"), parameterform::yesNo());
    addRow(QStringLiteral("Rate Import using Loader"), Combo5, 1);
    ++row;
    Combo7 = fixedList(QStringLiteral("Combo7"), parameterform::yesNo());
    addRow(QStringLiteral("Trade Import using Loader"), Combo7, 0);
    Text6 = textBox(QStringLiteral("Text6"), 10);
    addRow(QStringLiteral("Total Margin (In Lacs)"), Text6, 1);
    ++row;
    Combo6 = fixedList(QStringLiteral("Combo6"), parameterform::yesNo());
    addRow(QStringLiteral("Option Premium"), Combo6, 0);
    Combo8 = fixedList(QStringLiteral("Combo8"), parameterform::figureUnits());
    addRow(QStringLiteral("Totals In"), Combo8, 1, hint());
    ++row;
    Combo9 = fixedList(QStringLiteral("Combo9"), parameterform::optionPlBases());
    addRow(QStringLiteral("Option P/L"), Combo9, 0);
    Combo10 = fixedList(QStringLiteral("Combo10"), parameterform::figureUnits());
    addRow(QStringLiteral("Detail In"), Combo10, 1, hint());
    ++row;
    Combo11 = fixedList(QStringLiteral("Combo11"), parameterform::yesNo());
    addRow(QStringLiteral("Client Option P/L Flag"), Combo11, 0);
    Combo12 = fixedList(QStringLiteral("Combo12"), parameterform::ctclIdModes());
    addRow(QStringLiteral("CTCLID PARA"), Combo12, 1);
    ++row;
    Combo14 = fixedList(QStringLiteral("Combo14"), {});
    addRow(QStringLiteral("BroadCast Rate"), Combo14, 0);
    ++row;
    Combo13 = new QComboBox;
    Combo13->setObjectName(QStringLiteral("Combo13"));
    Combo13->setEditable(true);
    addRow(QStringLiteral("Default Gateway For SMS"), Combo13, 0);
    ++row;
    Text15 = textBox(QStringLiteral("Text15"), 50);
    addRow(QStringLiteral("Prefix For SMS"), Text15, 0);
    ++row;
    Text16 = textBox(QStringLiteral("Text16"), 50);
    addRow(QStringLiteral("Suffix For SMS"), Text16, 0);
    ++row;
    Text10 = textBox(QStringLiteral("Text10"), 8);
    addRow(QStringLiteral("BackOff. Link"), Text10, 0);
    Command1 = new QPushButton(QStringLiteral("Save(F9)"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command2 = new QPushButton(QStringLiteral("Exit(Esc)"));
    Command2->setObjectName(QStringLiteral("Command2"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    grid->addLayout(buttons, row, 4);
    outer->addLayout(grid);

    connect(Command1, &QPushButton::clicked, this, &Parameter::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Parameter::Command2_Click);
    connect(Command3, &QToolButton::clicked, this, &Parameter::Command3_Click);
    connect(Command4, &QToolButton::clicked, this, &Parameter::Command4_Click);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, Command2, &QPushButton::click);

    // A text that is not a number cannot stay in "Total Margin (In Lacs)".
    connect(Text6, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty() && !functions::ParseAmount(text)) Text6->clear();
    });
    // Capitals as they are typed, Enter moves on, the whole text selected on entering.
    for (QLineEdit* box : {Text1, Text2, Text3}) {
        connect(box, &QLineEdit::textEdited, box, [box](const QString& text) {
            const QString upper = text.toUpper();
            if (upper == text) return;
            const int cursor = box->cursorPosition();
            box->setText(upper);
            box->setCursorPosition(cursor);
        });
        box->installEventFilter(this);
    }
    Combo1->installEventFilter(this);
    Combo2->installEventFilter(this);

    QWidget* order[] = {Text1, Combo1, Text3, Text2, Combo2, Command1, Command2, Command3, Command4, Combo3,
                        Text4, Combo4, Text5, Combo5, Combo6, Combo7, Text6, Combo8, Combo9, Combo10,
                        Combo11, Combo12, Combo13, Text16, Text15, Combo14, Text10};
    for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

bool Parameter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (auto* box = qobject_cast<QLineEdit*>(watched)) {
            QMetaObject::invokeMethod(box, [box] { functions::SelectAllText(box); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Parameter::Form_Load() {
    Combo14->clear();
    Combo14->addItems(parameterform::yesNo());
    // The gateway list belongs to the SMS gateway settings; the stored name shows in any case.
    Combo13->clear();
    showValues(parameterform::load(db_));
}

void Parameter::showValues(const parameterform::Values& v) {
    Text1->setText(v.tradeFile);
    choose(Combo1, v.tradeTime);
    Text3->setText(v.proCode);
    Text2->setText(v.rateFile);
    choose(Combo2, v.rateTime);
    choose(Combo3, v.refTime);
    Text4->setText(v.memberId);
    choose(Combo4, v.userIdImp);
    Text5->setText(v.pclosDate);
    choose(Combo5, v.rateLoaderImp);
    choose(Combo7, v.tradeLoaderImp);
    Text6->setText(v.limit);
    choose(Combo6, v.optPrem);
    choose(Combo8, v.figureIn);
    choose(Combo9, v.optPl);
    choose(Combo10, v.detFigureIn);
    choose(Combo11, v.optPlClient);
    choose(Combo12, v.ctclIdPara);
    choose(Combo14, v.brRate);
    Combo13->setCurrentText(v.defaultGateway);
    Text15->setText(v.prefix);
    Text16->setText(v.suffix);
    Text10->setText(v.nseLink);
}

parameterform::Values Parameter::readValues() const {
    parameterform::Values v;
    v.tradeFile = Text1->text();
    v.tradeTime = chosen(Combo1);
    v.proCode = Text3->text();
    v.rateFile = Text2->text();
    v.rateTime = chosen(Combo2);
    v.refTime = chosen(Combo3);
    v.memberId = Text4->text();
    v.userIdImp = chosen(Combo4);
    v.pclosDate = Text5->text();
    v.rateLoaderImp = chosen(Combo5);
    v.tradeLoaderImp = chosen(Combo7);
    v.limit = Text6->text();
    v.optPrem = chosen(Combo6);
    v.figureIn = chosen(Combo8);
    v.optPl = chosen(Combo9);
    v.detFigureIn = chosen(Combo10);
    v.optPlClient = chosen(Combo11);
    v.ctclIdPara = chosen(Combo12);
    v.brRate = chosen(Combo14);
    v.defaultGateway = Combo13->currentText();
    v.prefix = Text15->text();
    v.suffix = Text16->text();
    v.nseLink = Text10->text();
    return v;
}

QWidget* Parameter::control(const QString& name) const { return findChild<QWidget*>(name); }

void Parameter::Command1_Click() {
    // F9 does not leave the date box: a short form (ddmmyy, ddmmyyyy) of a date is written out
    // here as leaving the box would; anything else is refused by the checks.
    const QString closingDate = functions::NormaliseDateText(Text5->text());
    if (closingDate != Text5->text() && functions::IsDateText(closingDate)) Text5->setText(closingDate);
    const parameterform::Values values = readValues();
    const parameterform::Problem problem = parameterform::check(values);
    if (problem.isProblem()) {
        msg::show(problem.message, QStringLiteral("Validate"), msg::Icon::Information);
        if (QWidget* field = control(problem.field)) field->setFocus();
        return;
    }
    try {
        parameterform::save(db_, values);
    } catch (const db::DbError& e) {
        functions::ShowError(e);
        return;
    }
    msg::show(QStringLiteral("Parameters Updated Successfully"), QStringLiteral("Message"), msg::Icon::Information);
}

void Parameter::Command2_Click() {
    try {
        const functions::SettingsRowControls controls = functions::LoadProgramSettings(db_);
        functions::gBrRate = chosen(Combo14);
        emit reloaded(controls);
    } catch (const db::DbError& e) {
        functions::ShowError(e);
        return;
    }
    close();
}

void Parameter::Command3_Click() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Trade File To Import"), Text1->text(),
        QStringLiteral("Trade Files (*.txt);;Trade Files (*.csv);;All Files (*.*)"));
    if (!file.isEmpty()) Text1->setText(file);
}

void Parameter::Command4_Click() {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select Closing File To Import"), Text2->text(),
        QStringLiteral("Trade Files (*.txt);;Trade Files (*.csv);;All Files (*.*)"));
    if (!file.isEmpty()) Text2->setText(file);
}
