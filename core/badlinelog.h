#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <memory>

namespace core {

// The full list of the lines an import could not take, when there are more than its message
// lists: a log file in the output folder, named by the import and the time
// (tradeimport-20220728-101500.log; -2, -3 ... for another import within the same second),
// written as the lines come, so a file of a million bad lines costs no memory.
//
// A timer import reads the same file again and again: once finish() finds that this import
// logged exactly what the last import of the same source logged, and that log is still there,
// the new log is removed and fileName() names the earlier one.
class BadLineLog {
public:
    // `name` starts the file name ("tradeimport"); `folder` empty: the output folder of the
    // settings. `heading` is the log's first line.
    BadLineLog(QString name, QString folder, QString heading);
    ~BadLineLog();
    BadLineLog(const BadLineLog&) = delete;
    BadLineLog& operator=(const BadLineLog&) = delete;

    // A line of the list; the file is made by the first. Nothing happens once the file could not
    // be made or written (error() says why).
    void write(const QString& line);
    // Closes the file; `source` is what was read (the imported file's path).
    void finish(const QString& source);

    bool isOpen() const { return log_ != nullptr; }
    QString fileName() const { return fileName_; }
    QString error() const { return error_; }

private:
    void open();

    QString name_;
    QString folder_;
    QString heading_;
    std::unique_ptr<QFile> log_;
    QString fileName_;
    QString error_;
    QCryptographicHash digest_{QCryptographicHash::Sha256};
};

}  // namespace core
