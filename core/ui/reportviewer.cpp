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
FrmMG13::SaveChooser& saveChooser() {
    static FrmMG13::SaveChooser chooser;
    return chooser;
}

// A sheet's margin on the screen, in document units (1 cm).
constexpr double kMargin = core::report::kDocumentDpi / 2.54;
}  // namespace

// The sheet of the page shown: white paper at the zoom, the page's document drawn within its
// margins.
class FrmMG13::Page final : public QWidget {
public:
    explicit Page(FrmMG13& viewer) : QWidget(&viewer), viewer_(viewer) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QTextDocument* document = viewer_.document_.get();
        if (document == nullptr) return;
        painter.scale(viewer_.zoom_, viewer_.zoom_);
        painter.translate(kMargin, kMargin);
        document->drawContents(&painter);
    }

private:
    FrmMG13& viewer_;
};

FrmMG13::FrmMG13(QWidget* parent)
    : QDialog(parent),
      source_(std::make_shared<core::report::WholeReport>(core::report::Report())),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("FrmMG13"));
    setWindowTitle(QStringLiteral("Daily Margin Debit/Credit List"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tools_ = new QToolBar(this);
    layout->addWidget(tools_);
    crv_ = new QScrollArea(this);
    crv_->setObjectName(QStringLiteral("crv"));
    crv_->setAlignment(Qt::AlignHCenter);
    crv_->setBackgroundRole(QPalette::Dark);
    sheet_ = new Page(*this);
    crv_->setWidget(sheet_);
    layout->addWidget(crv_, 1);

    auto add = [this](const QString& name, const QString& text, auto slot) {
        QAction* action = tools_->addAction(text, this, slot);
        action->setObjectName(name);
        return action;
    };
    add(QStringLiteral("firstPage"), QStringLiteral("|<"), [this] { setCurrentPage(1); });
    add(QStringLiteral("previousPage"), QStringLiteral("<"), [this] { setCurrentPage(currentPage() - 1); });
    add(QStringLiteral("nextPage"), QStringLiteral(">"), [this] { setCurrentPage(currentPage() + 1); });
    add(QStringLiteral("lastPage"), QStringLiteral(">|"), [this] { setCurrentPage(pageCount()); });
    tools_->addSeparator();
    add(QStringLiteral("zoomIn"), QStringLiteral("Zoom In"), [this] { setZoom(zoom_ * 1.25); });
    add(QStringLiteral("zoomOut"), QStringLiteral("Zoom Out"), [this] { setZoom(zoom_ / 1.25); });
    add(QStringLiteral("fitWidth"), QStringLiteral("Fit Width"),
        [this] { setZoom((crv_->viewport()->width() - 2) / core::report::paperPixels().width()); });
    tools_->addSeparator();
    add(QStringLiteral("printReport"), QStringLiteral("Print"), [this] { printReport(); });
    add(QStringLiteral("savePdf"), QStringLiteral("Save as PDF"), [this] { saveAsPdf(); });
    setWindowState(Qt::WindowMaximized);
}

FrmMG13::~FrmMG13() = default;

QStringList FrmMG13::installedPrinterNames() {
    return QPrinterInfo::availablePrinterNames();
}

void FrmMG13::setSaveChooser(SaveChooser chooser) {
    saveChooser() = std::move(chooser);
}

void FrmMG13::setReportSource(const core::report::Report& report, const QStringList& installedPrinters) {
    setReportSource(std::make_shared<core::report::WholeReport>(report), installedPrinters);
}

const core::report::Report& FrmMG13::report() const {
    static const core::report::Report none;
    const auto* whole = dynamic_cast<const core::report::WholeReport*>(source_.get());
    return whole != nullptr ? whole->report() : none;
}

void FrmMG13::setReportSource(std::shared_ptr<const core::report::ReportSource> report,
                              const QStringList& installedPrinters) {
    source_ = std::move(report);
    page_ = 0;
    document_.reset();
    const QString chosen = core::report::chooseReportPrinter(
        installedPrinters.isEmpty() ? installedPrinterNames() : installedPrinters);
    if (!chosen.isEmpty()) {
        printer_->setPrinterName(chosen);
        core::report::setProgramPrinter(chosen);
    } else if (!core::report::programPrinter().isEmpty()) {
        printer_->setPrinterName(core::report::programPrinter());
    }
    printer_->setPageSize(core::report::paperSize());
}

void FrmMG13::ViewReport() {
    setCurrentPage(1);
}

int FrmMG13::pageCount() const {
    return core::report::pageCount(*source_);
}

void FrmMG13::setCurrentPage(int page) {
    page_ = std::clamp(page, 1, pageCount()) - 1;
    const QSizeF paper = core::report::paperPixels();
    document_ = core::report::pageDocument(*source_, page_, paper - QSizeF(2 * kMargin, 2 * kMargin));
    setZoom(zoom_);
}

void FrmMG13::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    // A page whose texts wrap may be longer than the paper: the sheet grows with it.
    QSizeF size = core::report::paperPixels();
    if (document_) size.setHeight(std::max(size.height(), document_->size().height() + 2 * kMargin));
    sheet_->resize((size * zoom_).toSize());
    sheet_->update();
}

void FrmMG13::savePdf(const QString& path) {
    const std::string failed = QStringLiteral("The file %1 could not be written.").arg(path).toStdString();
    {
        QPdfWriter writer(path);
        writer.setPageSize(core::report::paperSize());
        writer.setTitle(source_->title().trimmed());
        if (!core::report::printPages(*source_, writer)) throw std::runtime_error(failed);
    }
    // QPdfWriter has no error of its own: the file tells whether it was written.
    QFile file(path);
    if (!file.exists() || file.size() == 0) throw std::runtime_error(failed);
}

void FrmMG13::printReport() {
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() == QDialog::Accepted && !core::report::printPages(*source_, *printer_))
        functions::ShowError(
            QStringLiteral("The report could not be printed on %1.").arg(printer_->printerName()));
}

void FrmMG13::saveAsPdf() {
    const QString path = saveChooser() ? saveChooser()(this)
                                       : QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"), {},
                                                                      QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty()) return;
    runShortWork([&] {
        savePdf(path);
        return core::Outcome();
    });
}

}  // namespace ui
