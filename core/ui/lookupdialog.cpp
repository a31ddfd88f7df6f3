#include "core/ui/lookupdialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>
#include <exception>

#include "core/functions.h"
#include "core/ui/controls.h"
#include "core/ui/typedcapitals.h"
#include "core/ui/windowregistry.h"

namespace ui {

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int kDefaultWidth = 100;  // pixels, for a column the lookup gives no width
}  // namespace

LookupDialog::LookupDialog(db::Database& db, core::LookupDefinition definition, QWidget* parent)
    : Form(db, definition.caption, parent), lookup_(std::move(definition)) {
    setObjectName(lookup_.name);
    Text1 = controls::textBox(QStringLiteral("Text1"));
    Label1 = addRow(lookup_.label, Text1);
    Label1->setObjectName(QStringLiteral("Label1"));

    grid_ = controls::gridView(lookup_.gridName);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QList<GridColumn> columns;
    int width = 0;
    for (const core::LookupColumn& c : lookup_.columns) {
        const int pixels = c.twips > 0 ? c.twips / kTwipsPerPixel : kDefaultWidth;
        columns.append(GridColumn{.caption = c.heading, .width = pixels, .sortable = false});
        width += pixels;
    }
    grid_->grid()->setColumns(columns);
    addWide(grid_);

    Command1 = addButton(QStringLiteral("Command1"), {});
    Command1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    if (!lookup_.closeTip.isEmpty()) Command1->setToolTip(lookup_.closeTip);
    setEscapeButton(Command1);

    if (lookup_.typedUpperCase) {
        capitalsAsTyped(Text1);
        enterMovesOn({Text1});
    }
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    connect(grid_, &GridView::cellDoubleClicked, this, [this](int row, int) { pickRow(row); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    grid_->installEventFilter(this);
    resize(std::max(width + 60, 360), 420);
}

void LookupDialog::Form_Load() {
    fill(core::lookupRows(database(), lookup_, std::nullopt));
}

void LookupDialog::Text1_Change() {
    try {
        fill(core::lookupRows(database(), lookup_, Text1->text()));
    } catch (const std::exception& e) {
        functions::ShowError(e);
    }
}

void LookupDialog::fill(const QList<QVariantList>& rows) {
    grid_->grid()->replaceRows(rows);
    if (!rows.isEmpty()) grid_->setCurrentIndex(grid_->grid()->index(0, 0));
}

void LookupDialog::pickRow(int row) {
    const GridModel& model = *grid_->grid();
    if (row < 0 || row >= model.rowCount() || picked_) return;
    QStringList values;
    for (int c = 0; c < model.columnCount(); ++c) values << model.text(row, c);
    if (lookup_.pick) lookup_.pick(values);
    picked_ = true;
    emit rowPicked();
    close();
}

void LookupDialog::Command1_Click() {
    close();
}

void LookupDialog::closeEvent(QCloseEvent* event) {
    if (!closed_ && !picked_ && lookup_.closedWithoutPick) lookup_.closedWithoutPick();
    closed_ = true;
    Form::closeEvent(event);
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress && lookup_.enterPicks) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pickRow(grid_->currentIndex().row());
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

bool showLookup(LookupDialog* lookup) {
    QEventLoop loop;
    bool picked = false;
    QObject::connect(lookup, &LookupDialog::rowPicked, &loop, [&picked] { picked = true; });
    if (!WindowRegistry::runOpeningStep(lookup, [lookup] { lookup->Form_Load(); })) return false;
    lookup->setAttribute(Qt::WA_DeleteOnClose);
    lookup->setWindowModality(Qt::ApplicationModal);
    QObject::connect(lookup, &QObject::destroyed, &loop, &QEventLoop::quit);
    lookup->show();
    lookup->raise();
    lookup->activateWindow();
    loop.exec();
    return picked;
}

clienthelp::clienthelp(db::Database& db, QWidget* parent)
    : LookupDialog(db, core::clientHelpDefinition(), parent), DataGrid1(listGrid()) {}

symbolhelp::symbolhelp(db::Database& db, QWidget* parent)
    : LookupDialog(db, core::symbolHelpDefinition(), parent), Grid1(listGrid()) {}

conthelp::conthelp(db::Database& db, QWidget* parent)
    : LookupDialog(db, core::contHelpDefinition(), parent), DataGrid1(listGrid()) {}

queryhelp::queryhelp(db::Database& db, QWidget* parent)
    : LookupDialog(db, core::queryHelpDefinition(), parent), DataGrid1(listGrid()) {}

inshelp::inshelp(db::Database& db, QWidget* parent)
    : LookupDialog(db, core::insHelpDefinition(), parent), DataGrid1(listGrid()) {}

BRHELP::BRHELP(db::Database& db, QWidget* parent)
    : LookupDialog(db, core::brHelpDefinition(), parent), Grid1(listGrid()) {}

}  // namespace ui
