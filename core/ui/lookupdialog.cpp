/*
 * Lists the rows of a lookup in a grid, narrows them as the search text changes and hands back the
 * picked one. load and search both read into a local row set and pass it to fill only after the
 * read has succeeded, so a failed read leaves the grid as it was. Double-click and Enter both lead
 * to pickRow, which stores the row, signals it and closes the window. showLookup runs these steps
 * in order and waits in its own event loop until the window is destroyed.
 */
#include "core/ui/lookupdialog.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QStyle>

#include "core/ui/controls.h"
#include "core/ui/typedcapitals.h"

namespace ui {

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int kDefaultWidth = 100;  // pixels, for a column the lookup gives no width

class LookupRowSource final : public GridRowSource {
public:
    explicit LookupRowSource(core::LookupRows&& rows) : rows_(std::move(rows)) {}
    int rowCount() const override { return rows_.rowCount(); }
    QVariant value(int row, int column) const override {
        // A grid column that the read returned no data for shows as empty instead of reaching past
        // the row set.
        if (column >= rows_.columnCount()) return {};
        QString text = rows_.text(row, column);
        return text.isEmpty() ? QVariant() : QVariant(std::move(text));
    }

private:
    core::LookupRows rows_;
};
}  // namespace

std::shared_ptr<const GridRowSource> lookupRowSource(core::LookupRows&& rows) {
    return std::make_shared<const LookupRowSource>(std::move(rows));
}

// The base class is built before lookup_, so the caption is read from the definition before the
// definition is moved away.
LookupDialog::LookupDialog(db::Database& db, core::LookupDefinition definition, QWidget* parent)
    : Form(db, definition.caption, parent), lookup_(std::move(definition)) {
    setObjectName(lookup_.name);
    searchBox = controls::textBox(QStringLiteral("Text1"));
    searchLabel = addRow(lookup_.label, searchBox);
    searchLabel->setObjectName(QStringLiteral("Label1"));

    grid_ = controls::gridView(lookup_.gridName);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QList<GridColumn> columns;
    int width = 0;
    for (const core::LookupColumn& c : lookup_.columns) {
        // A width of 1500 twips gives 100 pixels, with any remainder dropped; zero or less takes
        // the default.
        const int pixels = c.twips > 0 ? c.twips / kTwipsPerPixel : kDefaultWidth;
        columns.append(GridColumn{.caption = c.heading, .width = pixels, .sortable = false});
        width += pixels;
    }
    grid_->grid()->setColumns(columns);
    addWide(grid_);
    emptySourceLabel = controls::label(QStringLiteral("emptySource"), QString());
    emptySourceLabel->setWordWrap(true);
    emptySourceLabel->setVisible(false);
    addWide(emptySourceLabel);

    closeButton = addButton(QStringLiteral("Command1"), {});
    closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    if (!lookup_.closeTip.isEmpty()) closeButton->setToolTip(lookup_.closeTip);
    setEscapeButton(closeButton);

    if (lookup_.typedUpperCase) {
        capitalsAsTyped(searchBox);
        enterMovesOn({searchBox});
    }
    // textChanged also fires when code sets the text, so a list read follows that as well as
    // typing.
    connect(searchBox, &QLineEdit::textChanged, this, [this] { search(); });
    connect(grid_, &GridView::cellDoubleClicked, this, [this](int row, int) { pickRow(row); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // The filter sees Enter before the grid handles the key itself.
    grid_->installEventFilter(this);
    resize(std::max(width + 60, 360), 420);
}

bool LookupDialog::load() {
    core::LookupRows rows(0);
    bool emptySource = false;
    if (!runRead([&](db::Database& db) {
            rows = core::lookupRows(db, lookup_, std::nullopt);
            // The table is checked only when the list came back empty and the lookup names a
            // source, which saves the second query in the usual case.
            emptySource =
                rows.rowCount() == 0 && lookup_.source && core::backOfficeTableIsEmpty(db, *lookup_.source);
            return core::Outcome();
        }))
        return false;
    fill(std::move(rows));
    // emptySource is true only if lookup_.source is set, so it may be dereferenced here.
    emptySourceLabel->setText(emptySource ? core::emptySourceText(*lookup_.source) : QString());
    emptySourceLabel->setVisible(emptySource);
    return true;
}

void LookupDialog::search() {
    const QString typed = searchBox->text();
    core::LookupRows rows(0);
    if (!runRead([&](db::Database& db) {
            rows = core::lookupRows(db, lookup_, typed);
            return core::Outcome();
        }))
        return;
    fill(std::move(rows));
}

void LookupDialog::fill(core::LookupRows&& rows) {
    // The grid reads the cells where they are: a list of every contract holds some 100,000 rows.
    grid_->grid()->takeRows(lookupRowSource(std::move(rows)));
    // The first row becomes current, so Enter in the grid picks it without moving first. With no
    // rows the current index stays invalid, its row is -1, and pickRow does nothing.
    if (grid_->grid()->rowCount() > 0) grid_->setCurrentIndex(grid_->grid()->index(0, 0));
}

void LookupDialog::pickRow(int row) {
    const GridModel& model = *grid_->grid();
    // Once a row is picked, a further double-click or Enter cannot replace it or send the signal
    // twice.
    if (row < 0 || row >= model.rowCount() || picked_) return;
    core::PickedRow pick;
    for (int c = 0; c < model.columnCount(); ++c) pick.values << model.text(row, c);
    // The pick is stored before the signal goes out, because receivers read it through picked().
    picked_ = std::move(pick);
    emit rowPicked();
    close();
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pickRow(grid_->currentIndex().row());
            // The key is used up here, so neither the grid nor the form acts on it again.
            return true;
        }
    }
    return Form::eventFilter(watched, event);
}

std::optional<core::PickedRow> showLookup(db::Database& db, core::LookupDefinition definition,
                                          QWidget* parent) {
    auto* lookup = new LookupDialog(db, std::move(definition), parent);
    QEventLoop loop;
    std::optional<core::PickedRow> picked;
    // The row is copied out while the window still exists; by the time the loop ends the window
    // and its own copy are gone.
    QObject::connect(lookup, &LookupDialog::rowPicked, &loop,
                     [&picked, lookup] { picked = lookup->picked(); });
    // The list is read before the window is shown, so after a failure there is nothing to close
    // and the window is simply deleted.
    if (!lookup->load()) {
        delete lookup;
        return std::nullopt;
    }
    // From here on closing destroys the window, and that is what ends the loop below. Waiting for
    // destroyed covers a pick, the close button and the title bar alike; without the attribute the
    // window would only hide and the loop would go on.
    lookup->setAttribute(Qt::WA_DeleteOnClose);
    lookup->setWindowModality(Qt::ApplicationModal);
    QObject::connect(lookup, &QObject::destroyed, &loop, &QEventLoop::quit);
    lookup->show();
    lookup->raise();
    lookup->activateWindow();
    loop.exec();
    return picked;
}

}  // namespace ui
