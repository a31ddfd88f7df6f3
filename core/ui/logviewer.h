#pragma once

#include <QDialog>
#include <QPlainTextEdit>

namespace ui {

// A text file shown read-only (the backup's log), in a window of its own over its caller.
class LogViewer final : public QDialog {
    Q_OBJECT
public:
    LogViewer(const QString& file, QWidget* parent);

    QPlainTextEdit* text() const { return text_; }

    // At most this much of a file is shown (its start).
    static constexpr qint64 kShownBytes = 8 * 1024 * 1024;

private:
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace ui
