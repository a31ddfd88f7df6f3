/*
 * Reads the start of a text file once, while the window is being built, and shows it unwrapped in
 * a fixed-width font; later changes to the file do not appear.
 */
#include "core/ui/logviewer.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/controls.h"

namespace ui {

LogViewer::LogViewer(const QString& file, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LogViewer"));
    // The window deletes itself when closed, so it must be created with new, and a pointer to it
    // does not outlive the closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QDir::toNativeSeparators(file));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("LogText"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("monospace"));
    // The hint lets Qt choose another typewriter font where no family has this name.
    fixed.setStyleHint(QFont::TypeWriter);
    text_->setFont(fixed);
    QFile log(file);
    if (log.open(QIODevice::ReadOnly)) {
        QString shown = QString::fromUtf8(log.read(kShownBytes));
        if (log.size() > kShownBytes) shown += QStringLiteral("\n... (the rest of the file is not shown)");
        text_->setPlainText(shown);
    } else {
        // A file that cannot be opened still gives a window, with the reason in place of the text.
        text_->setPlainText(log.errorString());
    }
    auto* close = controls::button(QStringLiteral("CloseLog"), QStringLiteral("&Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(720, 480);
}

}  // namespace ui
