#pragma once

#include <QString>
#include <QStringList>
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

// The shape the report windows share: filter boxes (the window's own), the report grid
// `Grid1`, the buttons "Show(F8)", "View(F11)", "Dos Print(F12)" and "Exit (Esc)" and the
// menu "&Options" with the same commands on F8, F11 and F12.
//
// A window gives its grid's columns, its report's title and fetchReport(), which runs its
// query (GetQuery, with bound values) and returns the rows as a report. Show fills the grid
// from it (ten rows, and one empty row after the data from ten records on; a header click
// sorts); View builds the report afresh and shows it in the viewer; Dos Print builds it afresh,
// writes it as paginated text (60 lines a page) to report.txt in the output folder and starts
// the site's print command with that file. View and Dos Print report any failure as one
// "Error" message; a failing Show shows one message and leaves the grid empty.
class ReportWindow : public Form {
    Q_OBJECT
public:
    ~ReportWindow() override;

    GridView* Grid1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QMenu* mnuOptions = nullptr;

    // Show(F8): fills the grid from the query.
    void Command1_Click();
    // View(F11): the report afresh, shown in the viewer (modal; returns once it is closed).
    void Command2_Click();
    // Dos Print(F12): report.txt afresh, then the print command.
    void Command3_Click();
    // Exit (Esc).
    void Command4_Click();

    // Builds the report afresh; false (after one "Error" message) when the query fails.
    bool showmbills();
    // showmbills, then report.txt in the output folder; false after one "Error" message.
    bool comtm_Export();
    // Makes the grid sort on a header click, the ascending indicator shown.
    void Grid_sort();

    // The report of the last View or Dos Print.
    const core::report::Report& currentReport() const { return report_; }
    // The title the viewer is captioned with.
    virtual QString reportTitle() const = 0;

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

    // Places the grid, the buttons and the menu under the rows the window has added.
    void buildReportWindow();
    // The grid's columns (set once by buildReportWindow).
    virtual QList<GridColumn> gridColumns() const = 0;
    // Runs the window's query on its connection and returns the rows; throws on a database
    // failure.
    virtual core::report::Report fetchReport() = 0;

private:
    void fillGrid(const core::report::Report& report);

    core::report::Report report_;
    std::optional<QString> outputFolder_;
    std::optional<QString> printCommand_;
    QStringList printers_;
};

// The pixels of a grid column that holds `characters` characters (the grids' width unit).
int characterWidth(int characters);

}  // namespace ui
