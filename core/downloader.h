#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <stdexcept>

namespace core {

class AppSettings;

// What the downloads of the program (the exchange's ban list and position limits) go by, from
// the settings file's [downloads] group:
//     timeout=30            seconds a download may take
//     sizeLimit=1024        kilobytes a download may hold
//     banList=https://...   address of each list, or the path of a local copy (a desk without
//     mpl=https://...       internet)
// and the output folder ([paths] outputFolder), where complete copies land.
struct DownloadSettings {
    int timeoutMs = 30'000;
    qint64 sizeCap = 1024 * 1024;
    QString outputFolder;
    QString banListSource;
    QString mplSource;
    // Certificates trusted besides the system's (a test's own server); never from the file.
    QList<QSslCertificate> trusted;

    static DownloadSettings fromSettings(const AppSettings& settings);

    static const QString kDefaultBanList;  // the exchange's site, "/content/fo/fo_secban.csv"
    static const QString kDefaultMpl;      // the exchange's site, "/content/nsccl/mpl.csv"
};

// A download that did not complete; the text says why, without the address.
class DownloadError : public std::runtime_error {
public:
    explicit DownloadError(const QString& reason)
        : std::runtime_error(reason.toStdString()), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// Fetches `source` whole: an https:// address (certificates checked, no redirect to http, the
// status checked, within the time limit and the size cap), or the path of a local file (also
// file://, within the size cap). The complete copy replaces `fileName` in the output folder
// (made when missing); a failed download leaves the copy there as it was. Returns the copy's
// path. Throws DownloadError.
QString download(const QString& source, const QString& fileName, const DownloadSettings& settings);

}  // namespace core
