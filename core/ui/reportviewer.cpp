/*
 * Shows a report one page at a time in a modal dialog, and sends the same source to a printer or a
 * PDF file. setReportSource only stores the source, drops the laid-out page and settles the
 * printer. setCurrentPage then lays one page out into document_, and setZoom sizes the sheet,
 * whose paint event draws that document. A caller therefore sets the source first and calls
 * showReport afterwards; until then the sheet stays blank. Printing and saving go through
 * printPages and leave the page on screen as it is.
 */
#include "core/ui/reportviewer.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "core/functions.h"
#include "core/report/printing.h"
#include "core/ui/shortwork.h"

namespace ui {

namespace {
// Returned by reference, so setSaveChooser and saveAsPdf share the one function object. It starts
// empty, which saveAsPdf takes to mean the ordinary file dialog.
ReportViewer::SaveChooser& saveChooser() {
    static ReportViewer::SaveChooser chooser;
    return chooser;
}

// A sheet's margin on the screen, in document units (1 cm).
constexpr double kMargin = core::report::kDocumentDpi / 2.54;
}  // namespace

// The sheet of the page shown: white paper at the zoom, the page's document drawn within its
// margins.
class ReportViewer::Page final : public QWidget {
public:
    explicit Page(ReportViewer& viewer) : QWidget(&viewer), viewer_(viewer) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QTextDocument* document = viewer_.document_.get();
        // There is no document between setReportSource and the first setCurrentPage, so only the
        // white paper is painted.
        if (document == nullptr) return;
        // The scale comes before the shift, so the margin grows with the zoom: at zoom 2 the text
        // starts 2 * kMargin pixels from the edge, matching the size setZoom gives the sheet.
        painter.scale(viewer_.zoom_, viewer_.zoom_);
        painter.translate(kMargin, kMargin);
        document->drawContents(&painter);
    }

private:
    ReportViewer& viewer_;
};

// The source starts as an empty whole report rather than null, because pageCount, rows and the
// print paths dereference source_ without a check.
ReportViewer::ReportViewer(QWidget* parent)
    : QDialog(parent),
      source_(std::make_shared<core::report::WholeReport>(core::report::Report())),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("ReportViewer"));
    setWindowTitle(QStringLiteral("Daily Margin Debit/Credit List"));
    setModal(true);
    // Closing must not delete the dialog: ReportWindow::viewReport keeps it on the stack, and Qt
    // deleting it as well would destroy it twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tools_ = new QToolBar(this);
    layout->addWidget(tools_);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("crv"));
    scrollArea_->setAlignment(Qt::AlignHCenter);
    scrollArea_->setBackgroundRole(QPalette::Dark);
    sheet_ = new Page(*this);
    scrollArea_->setWidget(sheet_);
    layout->addWidget(scrollArea_, 1);

    auto add = [this](const QString& name, const QString& text, auto slot) {
        QAction* action = tools_->addAction(text, this, slot);
        action->setObjectName(name);
        return action;
    };
    add(QStringLiteral("firstPage"), QStringLiteral("|<"), [this] { setCurrentPage(1); });
    // No bounds check is needed here or for the next page, since setCurrentPage clamps: from page
    // 1 this asks for 0 and stays on 1.
    add(QStringLiteral("previousPage"), QStringLiteral("<"), [this] { setCurrentPage(currentPage() - 1); });
    add(QStringLiteral("nextPage"), QStringLiteral(">"), [this] { setCurrentPage(currentPage() + 1); });
    add(QStringLiteral("lastPage"), QStringLiteral(">|"), [this] { setCurrentPage(pageCount()); });
    tools_->addSeparator();
    add(QStringLiteral("zoomIn"), QStringLiteral("Zoom In"), [this] { setZoom(zoom_ * 1.25); });
    add(QStringLiteral("zoomOut"), QStringLiteral("Zoom Out"), [this] { setZoom(zoom_ / 1.25); });
    // The zoom is the viewport's width, less 2 pixels, over the paper's width at zoom 1: a
    // viewport of 1002 and a paper of 800 would give 1.25.
    add(QStringLiteral("fitWidth"), QStringLiteral("Fit Width"),
        [this] { setZoom((scrollArea_->viewport()->width() - 2) / core::report::paperPixels().width()); });
    tools_->addSeparator();
    add(QStringLiteral("printReport"), QStringLiteral("Print"), [this] { printReport(); });
    add(QStringLiteral("savePdf"), QStringLiteral("Save as PDF"), [this] { saveAsPdf(); });
    setWindowState(Qt::WindowMaximized);
}

// Defined here because the header only forward-declares QPrinter and QTextDocument, and their
// unique_ptr members need the complete types to be destroyed.
ReportViewer::~ReportViewer() = default;

QStringList ReportViewer::installedPrinterNames() {
    return QPrinterInfo::availablePrinterNames();
}

void ReportViewer::setSaveChooser(SaveChooser chooser) {
    saveChooser() = std::move(chooser);
}

void ReportViewer::setReportSource(const core::report::Report& report, const QStringList& installedPrinters) {
    setReportSource(std::make_shared<core::report::WholeReport>(report), installedPrinters);
}

const core::report::Report& ReportViewer::report() const {
    // A static empty report, so the returned reference stays valid when the source was not given
    // whole.
    static const core::report::Report none;
    const auto* whole = dynamic_cast<const core::report::WholeReport*>(source_.get());
    return whole != nullptr ? whole->report() : none;
}

void ReportViewer::setReportSource(std::shared_ptr<const core::report::ReportSource> report,
                                   const QStringList& installedPrinters) {
    source_ = std::move(report);
    page_ = 0;
    // The old page belongs to the previous source, so it is dropped at once; showReport lays out
    // the new first page.
    document_.reset();
    const QString chosen = core::report::chooseReportPrinter(
        installedPrinters.isEmpty() ? installedPrinterNames() : installedPrinters);
    // A report printer found in the list is used and remembered for the program. Failing that, the
    // remembered one is used, and if there is none printer_ keeps the printer it already has.
    if (!chosen.isEmpty()) {
        printer_->setPrinterName(chosen);
        core::report::setProgramPrinter(chosen);
    } else if (!core::report::programPrinter().isEmpty()) {
        printer_->setPrinterName(core::report::programPrinter());
    }
    printer_->setPageSize(core::report::paperSize());
}

void ReportViewer::showReport() {
    setCurrentPage(1);
}

int ReportViewer::pageCount() const {
    return core::report::pageCount(*source_);
}

void ReportViewer::setCurrentPage(int page) {
    // Pages are 1-based outside and 0-based in page_: with 5 pages, a request for 9 becomes 5 and
    // is stored as 4. The clamp needs pageCount() to be at least 1.
    page_ = std::clamp(page, 1, pageCount()) - 1;
    const QSizeF paper = core::report::paperPixels();
    // The margin is taken off both sides of the paper, and the paint event puts it back by
    // shifting the drawing.
    document_ = core::report::pageDocument(*source_, page_, paper - QSizeF(2 * kMargin, 2 * kMargin));
    // The zoom is unchanged; the call is made to fit the sheet to the new document and repaint it.
    setZoom(zoom_);
}

void ReportViewer::setZoom(double zoom) {
    // Nine Zoom In steps from 1.0 give about 7.45 and the tenth stops at 8. Zooming out from there
    // gives 6.4, so the steps do not retrace exactly once a limit is hit.
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    // A page whose texts wrap may be longer than the paper, and one whose figures (never
    // wrapped) need more room wider: the sheet grows with it.
    QSizeF size = core::report::paperPixels();
    if (document_) {
        size.setHeight(std::max(size.height(), document_->size().height() + 2 * kMargin));
        size.setWidth(std::max(size.width(), document_->size().width() + 2 * kMargin));
    }
    sheet_->resize((size * zoom_).toSize());
    // Asked for explicitly, since a resize to the same size repaints nothing although the document
    // may be another page.
    sheet_->update();
}

void ReportViewer::savePdf(const QString& path) {
    const std::string failed = QStringLiteral("The file %1 could not be written.").arg(path).toStdString();
    {
        // The writer has a block of its own so that it is destroyed, and the file finished, before
        // the size is checked below.
        QPdfWriter writer(path);
        writer.setPageSize(core::report::paperSize());
        writer.setTitle(source_->title().trimmed());
        if (!core::report::printPages(*source_, writer)) throw std::runtime_error(failed);
    }
    // QPdfWriter has no error of its own: the file tells whether it was written.
    QFile file(path);
    if (!file.exists() || file.size() == 0) throw std::runtime_error(failed);
}

void ReportViewer::printReport() {
    // The dialog works on printer_ itself, so what the user picks there is what printPages uses
    // and stays set for the next print.
    QPrintDialog dialog(printer_.get(), this);
    // A cancelled dialog ends the condition early: nothing is printed and no message appears.
    if (dialog.exec() == QDialog::Accepted && !core::report::printPages(*source_, *printer_))
        functions::ShowError(
            QStringLiteral("The report could not be printed on %1.").arg(printer_->printerName()));
}

void ReportViewer::saveAsPdf() {
    const QString path = saveChooser() ? saveChooser()(this)
                                       : QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"), {},
                                                                      QStringLiteral("PDF files (*.pdf)"));
    // An empty path means the choice was cancelled, so nothing is written.
    if (path.isEmpty()) return;
    runShortWork([&] {
        savePdf(path);
        return core::Outcome();
    });
}

}  // namespace ui
