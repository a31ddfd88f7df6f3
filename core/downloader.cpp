/*
 * Fetches one file, from the web or a local path, and stores it under a given name in the output
 * folder. The settings supply the limits, the folder and the two source addresses; download()
 * picks the way to read from the source's scheme. All bytes are in memory before the target is
 * touched, so a failed fetch leaves an earlier copy as it was. The failures handled here reach the
 * caller as DownloadError.
 */
#include "core/downloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "core/appsettings.h"
#include "core/httpgetter.h"

namespace core {

const QString DownloadSettings::kDefaultBanList =
    QStringLiteral("https://nsearchives.nseindia.com/content/fo/fo_secban.csv");
const QString DownloadSettings::kDefaultMpl =
    QStringLiteral("https://nsearchives.nseindia.com/content/nsccl/mpl.csv");

DownloadSettings DownloadSettings::fromSettings(const AppSettings& settings) {
    DownloadSettings s;
    bool ok = false;
    // The setting is in seconds and the field in milliseconds: 45 becomes 45000. Text that is no
    // number, zero or a negative value keeps the default; the size limit below follows the same
    // rule, in kilobytes.
    const int seconds = settings.value(QStringLiteral("downloads/timeout"), s.timeoutMs / 1000).toInt(&ok);
    if (ok && seconds > 0) s.timeoutMs = seconds * 1000;
    const qint64 kilobytes =
        settings.value(QStringLiteral("downloads/sizeLimit"), s.sizeCap / 1024).toLongLong(&ok);
    if (ok && kilobytes > 0) s.sizeCap = kilobytes * 1024;
    s.outputFolder = settings.outputFolder();
    s.banListSource =
        settings.value(QStringLiteral("downloads/banList"), kDefaultBanList).toString().trimmed();
    s.mplSource = settings.value(QStringLiteral("downloads/mpl"), kDefaultMpl).toString().trimmed();
    return s;
}

namespace {

// Whole megabytes are shown as MB, the rest as KB: 2097152 gives "2 MB", 1572864 gives "1536 KB".
QString sizeText(qint64 cap) {
    return cap >= 1024 * 1024 && cap % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(cap / (1024 * 1024))
                                                          : QStringLiteral("%1 KB").arg(cap / 1024);
}

QByteArray readLocal(const QString& path, qint64 cap) {
    const QFileInfo info(path);
    if (!info.isFile()) throw DownloadError(QStringLiteral("the local copy %1 does not exist").arg(path));
    if (info.size() > cap)
        throw DownloadError(QStringLiteral("the local copy %1 is larger than %2").arg(path, sizeText(cap)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DownloadError(
            QStringLiteral("the local copy %1 cannot be read: %2").arg(path, file.errorString()));
    // One byte more than the cap is asked for, so a file that grew after the size check is still
    // noticed, without reading all of it.
    QByteArray bytes = file.read(cap + 1);
    if (bytes.size() > cap)
        throw DownloadError(QStringLiteral("the local copy %1 is larger than %2").arg(path, sizeText(cap)));
    return bytes;
}

}  // namespace

QString download(const QString& source, const QString& fileName, const DownloadSettings& settings) {
    const QString from = source.trimmed();
    if (from.isEmpty()) throw DownloadError(QStringLiteral("no address is set for the download"));
    QByteArray bytes;
    const QUrl url(from, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A path such as C:/data/mpl.csv parses with the one-letter scheme "c", so only longer schemes
    // count as addresses. A plain path has no scheme and also ends in the last branch.
    if (scheme == QLatin1String("file")) {
        bytes = readLocal(url.toLocalFile(), settings.sizeCap);
    } else if (scheme.size() > 1) {  // an address, not a drive letter
        NetworkHttpGetter::Options options;
        options.timeoutMs = settings.timeoutMs;
        options.replyCap = settings.sizeCap;
        options.httpsOnly = true;
        options.peer = QStringLiteral("the web site");
        options.trusted = settings.trusted;
        NetworkHttpGetter getter(options);
        try {
            bytes = getter.fetch(from);
        } catch (const HttpError& e) {
            throw DownloadError(e.reason());
        }
    } else {
        bytes = readLocal(from, settings.sizeCap);
    }

    // Without an output folder the file goes to the process's current directory.
    const QString folder = settings.outputFolder.isEmpty() ? QDir::currentPath() : settings.outputFolder;
    if (!QDir().mkpath(folder))
        throw DownloadError(QStringLiteral("the folder %1 cannot be made").arg(folder));
    const QString target = QDir(folder).filePath(fileName);
    QSaveFile copy(target);
    // QSaveFile writes to a temporary file and puts it in the target's place only on commit(), so
    // a failed open or short write leaves the old file whole.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        throw DownloadError(QStringLiteral("%1 cannot be written: %2").arg(target, copy.errorString()));
    return target;
}

}  // namespace core
