#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/report/report.h"

class QPrinter;
class QScrollArea;
class QTextDocument;
class QToolBar;

namespace ui {

// The report viewer: a modal, maximised window captioned with the report's title that shows
// the report page by page (each page laid out when it is shown), with tools to move between pages, zoom,
// print and save as PDF. The printer is the report printer chosen from the installed ones (the last
// "Hewlett-Packard HP-GL/2 Plotter" or "Epson LQ-1070 ESC/P 2", which also becomes the
// program's printer), else the default; the paper is the report paper.
class ReportViewer : public QDialog {
    Q_OBJECT
public:
    // `installedPrinters`: the system's printer names in its order; empty takes the system's
    // list (tests hand their own).
    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    // The report viewer control's source: the report to show (the caption is set by the caller),
    // whole or as a source whose rows are read a page at a time.
    void setReportSource(const core::report::Report& report, const QStringList& installedPrinters = {});
    void setReportSource(std::shared_ptr<const core::report::ReportSource> report,
                         const QStringList& installedPrinters = {});
    // Shows the report's pages.
    void showReport();

    // The report shown.
    const core::report::ReportSource& rows() const { return *source_; }
    // The report shown when it was given whole; empty when it was given as a source.
    const core::report::Report& report() const;
    QPrinter* printer() const { return printer_.get(); }
    int pageCount() const;
    // The page shown (1-based) and the document it is drawn from.
    int currentPage() const { return page_ + 1; }
    void setCurrentPage(int page);
    const QTextDocument* pageDocument() const { return document_.get(); }

    // Writes the report as PDF. Throws std::runtime_error with the reason when the file cannot be
    // written.
    void savePdf(const QString& path);
    // Prints on the chosen printer with the print dialog.
    void printReport();

    // Answers in place of the save dialog (tests); an empty function restores the dialog.
    using SaveChooser = std::function<QString(QWidget* parent)>;
    static void setSaveChooser(SaveChooser chooser);

    // The system's printer names, in its order.
    static QStringList installedPrinterNames();

private:
    class Page;

    void saveAsPdf();
    void setZoom(double zoom);

    std::shared_ptr<const core::report::ReportSource> source_;
    int page_ = 0;
    double zoom_ = 1.0;
    std::unique_ptr<QTextDocument> document_;  // the page shown
    std::unique_ptr<QPrinter> printer_;
    QScrollArea* scrollArea_ = nullptr;
    Page* sheet_ = nullptr;
    QToolBar* tools_ = nullptr;
};

}  // namespace ui
