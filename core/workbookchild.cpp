#include "core/workbookchild.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>

// The program and the workbook reading program are built alike, with or without the sanitizer.
#include "core/base/sanitizers.h"

namespace core {

namespace {

// The reading program's status when the workbook needs more memory than it may take.
constexpr int kOutOfMemoryExit = 4;

bool isProgram(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Appends settings to a variable of the child's environment that holds them separated by ':'.
void appendSetting(QProcessEnvironment& environment, const QString& name, const QString& settings) {
    const QString present = environment.value(name);
    environment.insert(name, present.isEmpty() ? settings : present + QLatin1Char(':') + settings);
}

// The child's environment and limits. Every block its heap hands out comes filled with one byte
// (no cache of freed blocks handing one back as it was left), by which the reading program tells
// where a text the workbook library converted ends, a NUL inside a cell's text included (see
// readxls.cpp). Its memory is limited by its address space, set in the child before the program
// starts; under the address sanitizer the address space cannot be limited (the sanitizer's
// shadow memory alone takes terabytes of it), and a cap on each block the program asks for
// stands in (the largest a crafted workbook makes it ask for is a sheet's table of cells).
void prepareChild(QProcess& child, qint64 memoryBytes) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifdef BRENIT_ADDRESS_SANITIZER
    appendSetting(environment, QStringLiteral("ASAN_OPTIONS"),
                  QStringLiteral("malloc_fill_byte=254:max_malloc_fill_size=1048576"));
    if (memoryBytes > 0)
        appendSetting(environment, QStringLiteral("ASAN_OPTIONS"),
                      QStringLiteral("allocator_may_return_null=1:max_allocation_size_mb=%1")
                          .arg(std::max<qint64>(memoryBytes >> 20, 1)));
#else
    appendSetting(environment, QStringLiteral("GLIBC_TUNABLES"),
                  QStringLiteral("glibc.malloc.tcache_count=0:glibc.malloc.perturb=1"));
    if (memoryBytes > 0) {
        child.setChildProcessModifier([memoryBytes] {
            const auto bytes = static_cast<rlim_t>(memoryBytes);
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        });
    }
#endif
    child.setProcessEnvironment(environment);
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
    prepareChild(child, limits.memoryBytes);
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
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == kOutOfMemoryExit) {
        result.status = Status::OutOfMemory;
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
