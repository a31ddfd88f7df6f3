#include "core/ui/reportviewer.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/functions.h"
#include "core/report/printing.h"

namespace ui {

namespace {
FrmMG13::SaveChooser& saveChooser() {
    static FrmMG13::SaveChooser chooser;
    return chooser;
}
}  // namespace

FrmMG13::FrmMG13(QWidget* parent)
    : QDialog(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("FrmMG13"));
    setWindowTitle(QStringLiteral("Daily Margin Debit/Credit List"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tools_ = new QToolBar(this);
    layout->addWidget(tools_);
    crv_ = new QPrintPreviewWidget(printer_.get(), this);
    crv_->setObjectName(QStringLiteral("crv"));
    layout->addWidget(crv_, 1);
    connect(crv_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) { paint(printer); });

    auto add = [this](const QString& name, const QString& text, auto slot) {
        QAction* action = tools_->addAction(text, this, slot);
        action->setObjectName(name);
        return action;
    };
    add(QStringLiteral("firstPage"), QStringLiteral("|<"), [this] { crv_->setCurrentPage(1); });
    add(QStringLiteral("previousPage"), QStringLiteral("<"),
        [this] { crv_->setCurrentPage(crv_->currentPage() - 1); });
    add(QStringLiteral("nextPage"), QStringLiteral(">"),
        [this] { crv_->setCurrentPage(crv_->currentPage() + 1); });
    add(QStringLiteral("lastPage"), QStringLiteral(">|"),
        [this] { crv_->setCurrentPage(crv_->pageCount()); });
    tools_->addSeparator();
    add(QStringLiteral("zoomIn"), QStringLiteral("Zoom In"), [this] { crv_->zoomIn(); });
    add(QStringLiteral("zoomOut"), QStringLiteral("Zoom Out"), [this] { crv_->zoomOut(); });
    add(QStringLiteral("fitWidth"), QStringLiteral("Fit Width"), [this] { crv_->fitToWidth(); });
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
    report_ = report;
    document_ = core::report::toDocument(report_);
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
    crv_->updatePreview();
}

int FrmMG13::pageCount() const {
    return document_ ? document_->pageCount() : 0;
}

void FrmMG13::paint(QPrinter* printer) {
    if (!document_) return;
    document_->print(printer);
}

bool FrmMG13::savePdf(const QString& path, QString* error) {
    if (!document_) document_ = core::report::toDocument(report_);
    QPdfWriter writer(path);
    writer.setPageSize(core::report::paperSize());
    writer.setTitle(report_.title.trimmed());
    QTextDocument copy;
    copy.setHtml(core::report::toHtml(report_));
    copy.print(&writer);
    // QPdfWriter has no error of its own: the file tells whether it was written.
    QFile file(path);
    if (!file.exists() || file.size() == 0) {
        if (error) *error = QStringLiteral("The file %1 could not be written.").arg(path);
        return false;
    }
    return true;
}

void FrmMG13::printReport() {
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() == QDialog::Accepted) paint(printer_.get());
}

void FrmMG13::saveAsPdf() {
    const QString path = saveChooser() ? saveChooser()(this)
                                       : QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"), {},
                                                                      QStringLiteral("PDF files (*.pdf)"));
    if (path.isEmpty()) return;
    QString error;
    if (!savePdf(path, &error)) functions::ShowError(error);
}

}  // namespace ui
