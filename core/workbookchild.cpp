#include "core/workbookchild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace core {

namespace {

bool isProgram(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

}  // namespace

QString WorkbookChild::program() {
    if (QCoreApplication::instance()) {
        const QString beside =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("brenit-readxls"));
        if (isProgram(beside)) return beside;
    }
#ifdef BRENIT_READXLS_BUILD_PATH
    const QString built = QStringLiteral(BRENIT_READXLS_BUILD_PATH);
    if (isProgram(built)) return built;
#endif
    return {};
}

WorkbookChild::Result WorkbookChild::read(const QString& program, const QStringList& arguments,
                                          const Limits& limits) {
    Result result;
    if (program.isEmpty()) return result;
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    // What the child says on its standard error (a sanitizer's report, say) is of no use to the
    // desk, and an unread pipe could block it.
    child.setStandardErrorFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(limits.milliseconds);
    child.start(QIODevice::ReadOnly);
    // Starting ends soon either way (the program runs or cannot); the time limit is for reading.
    if (!child.waitForStarted(-1)) return result;

    const auto stop = [&child](Status status) {
        child.kill();
        child.waitForFinished(-1);
        Result stopped;
        stopped.status = status;
        return stopped;
    };
    QByteArray output;
    for (;;) {
        output += child.readAllStandardOutput();
        if (output.size() > limits.outputBytes) return stop(Status::TooLarge);
        if (child.state() == QProcess::NotRunning) break;
        if (deadline.hasExpired()) return stop(Status::TimedOut);
        const int wait = static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1));
        // Returns on new output, at the end of the child (then false) or at the deadline.
        if (!child.waitForReadyRead(wait) && child.state() != QProcess::NotRunning && !deadline.hasExpired())
            child.waitForFinished(wait);
    }
    output += child.readAllStandardOutput();
    if (output.size() > limits.outputBytes) {
        result.status = Status::TooLarge;
        return result;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        result.status = Status::Failed;
        return result;
    }
    result.contents = WorkbookContents::fromFrames(std::move(output));
    result.status = result.contents ? Status::Read : Status::Malformed;
    return result;
}

}  // namespace core
