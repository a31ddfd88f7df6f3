#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/gui/gridmodel.h"
#include "core/report/report.h"
#include "core/ui/form.h"

class QAction;
class QMenu;
class QPushButton;

namespace ui {

class ReportViewer;
class GridView;

// The report kind: a window whose report is viewed, printed as report.txt by the site's print
// command, or written as report.txt. The window gives its report as a read (reportRead()): made on
// the window's thread from what its controls ask, then run off it on the connection it is given
// (Form::runRead), handing over the title and columns once, then each row in order; the read
// touches no widget. The kind keeps the rows in a temporary file, not in memory, so a report of
// any size is shown page by page, written and printed without the window or the kind holding it
// whole; each of View, Dos Print and Export asks the window for its read once.
//
//     class TurnoverWindow final : public ui::ReportWindow {
//         ...
//         TurnoverWindow(db::Database& db) : ReportWindow(db, QStringLiteral("Turnover")) {
//             clientBox = controls::textBox(QStringLiteral("Text1"));
//             addRow(QStringLiteral("Client"), clientBox);
//             viewButton = addButton(QStringLiteral("Command1"), QStringLiteral("View"));
//             exportButton = addButton(QStringLiteral("Command3"), QStringLiteral("Export"));
//             connect(viewButton, &QPushButton::clicked, this, [this] { viewReport(); });
//             connect(exportButton, &QPushButton::clicked, this, [this] { exportReport(); });
//         }
//         ReportRead reportRead() override {
//             const QString client = clientBox->text();  // the controls, read here
//             return [client](db::Database& db, core::report::ReportSink& report) {
//                 report.begin(turnoverTitle(), turnoverColumns());
//                 TurnoverReader rows(db, client);  // the read, one row at a time
//                 QStringList cells;
//                 while (rows.next(cells)) report.add(cells);
//                 report.add({QStringLiteral("Total"), rows.totalText()}, core::report::RowKind::Total);
//             };
//         }
//         void exportReport() {
//             if (writeReportText()) msg::show(QStringLiteral("Report Exported Successfully"), ...);
//         }
//     };
//
// A window whose report is small may read it whole and hand it over with
// core::report::handOver(report, sink).
//
// The kind also gives the usual shape of a report window (buildReportWindow()): filter boxes
// (the window's own) over the report grid (`Grid1`), the buttons "Show(F8)", "View(F11)",
// "Dos Print(F12)" and "Exit (Esc)" and the menu "&Options" with the same commands on F8, F11
// and F12. Show fills the grid with the report's data rows (ten rows, and one empty row after
// the data from ten records on; a header click sorts); its columns of figures and dates widen to
// their widest cell, so no figure is cut. Every action reads as the kit's runRead does, off the
// window's thread with the busy pointer on the window, and reports a failure as one "Error"
// message; a failing Show leaves the grid empty.
class ReportWindow : public Form {
    Q_OBJECT
public:
    ~ReportWindow() override;

    // The usual shape, made by buildReportWindow().
    GridView* reportGrid = nullptr;
    QPushButton* showButton = nullptr;
    QPushButton* viewButton = nullptr;
    QPushButton* dosPrintButton = nullptr;
    QPushButton* exitButton = nullptr;
    QMenu* optionsMenu = nullptr;

    // Show(F8): fills the grid with the report's data rows. A window whose grid shows its rows
    // its own way (cell colours, typed cells, a totals row) fills it here itself.
    virtual void showRows();
    // View(F11): the report afresh, shown in the viewer (modal; returns once it is closed). False
    // (after one "Error" message) when the report could not be made.
    bool viewReport();
    // Dos Print(F12): report.txt afresh, then the print command. False after one "Error" message.
    bool dosPrint();
    // The report afresh as report.txt in the output folder (60 lines a page). False after one
    // "Error" message.
    bool writeReportText();
    // Exit (Esc).
    void exitWindow();
    // Makes the grid sort on a header click, the ascending indicator shown.
    void makeGridSortable();

    // Set by tests and the program in place of the settings file's values and the system's
    // printer list.
    void setOutputFolder(const QString& folder) { outputFolder_ = folder; }
    void setPrintCommand(const QString& command) { printCommand_ = command; }
    void setInstalledPrinters(const QStringList& printers) { printers_ = printers; }
    QString outputFolder() const;
    QString printCommand() const;

signals:
    // The viewer is about to be shown modally (tests close it from here).
    void viewerOpened(ui::ReportViewer* viewer);

protected:
    ReportWindow(db::Database& db, const QString& caption, QWidget* parent = nullptr);

    // The window's report handed over a row at a time on `db` (see above); it throws on a failure
    // (a database error, a read that cannot go on).
    using ReportRead = std::function<void(db::Database& db, core::report::ReportSink& report)>;
    // The read of the report as the controls ask for it now (called on the window's thread; what
    // it throws fails the read with one "Error" message).
    virtual ReportRead reportRead() = 0;
    // Show has filled the grid with `records` data rows, its read having run to its end, or -1:
    // the read failed and the grid is empty (a window that says why a result is empty does it here).
    virtual void rowsShown(int records) { Q_UNUSED(records) }
    // The viewer's caption for a report of this title: the title itself unless the window says
    // otherwise.
    virtual QString viewerCaption(const QString& reportTitle) const { return reportTitle; }

    // Places the report grid, the buttons and the menu under the rows the window has added.
    void buildReportWindow();
    // The empty rows the grid is designed with (ten unless the window says otherwise): Show
    // leaves max(designed rows, records + 1) rows.
    void setDesignedRows(int rows) { designedRows_ = rows; }
    int designedRows() const { return designedRows_; }
    // The report grid's columns (set once by buildReportWindow).
    virtual QList<GridColumn> gridColumns() const { return {}; }
    // The report's columns as the grid's: their captions, numbers right-aligned.
    QList<core::report::Column> gridReportColumns() const;

private:
    int designedRows_ = 10;
    std::optional<QString> outputFolder_;
    std::optional<QString> printCommand_;
    QStringList printers_;
};

// The pixels of a grid column that holds `characters` characters (the grids' width unit).
int characterWidth(int characters);

}  // namespace ui
