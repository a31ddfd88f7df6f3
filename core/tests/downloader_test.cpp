/*
 * Runs core::download() against servers inside the test and against local files, and looks at the
 * copy it leaves in the output folder. The Downloads fixture supplies a temporary folder, a
 * self-signed identity and settings that trust it. DownloadFails adds a table of failures, each of
 * which must raise a DownloadError with its reason and leave an earlier copy untouched.
 */
#include "core/downloader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "testsupport/casename.h"
#include "testsupport/fakegateway.h"
#include "testsupport/selfsignedidentity.h"

namespace {

using testsupport::FakeGateway;

QByteArray downloaded(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The folder is only named here, not created, so the tests that download straight away
        // also show that download() makes it.
        settings.outputFolder = dir.filePath(QStringLiteral("out"));
        settings.timeoutMs = 10'000;
        // No authority vouches for a self-signed certificate, so the test server is accepted only
        // because its certificate is listed here.
        settings.trusted = {identity.certificate};
    }

    // The copy a download leaves in the output folder.
    QString copy() const { return QDir(settings.outputFolder).filePath(QStringLiteral("kk.csv")); }

    testsupport::SelfSignedIdentity identity = testsupport::SelfSignedIdentity::make();
    // The folder and what is in it are deleted when the fixture is destroyed, so no copy passes
    // from one test to the next.
    QTemporaryDir dir;
    core::DownloadSettings settings;
};

// A complete reply lands whole under its fixed name, replacing the copy before it.
TEST_F(Downloads, AnHttpsReplyLandsAsTheNamedCopy) {
    FakeGateway site(identity.certificate, identity.key);
    site.script({{200, "SrNo,Symbol\n1,ABC\n", FakeGateway::Fault::None, {}}});
    const QString path = core::download(site.url(QStringLiteral("/content/fo/fo_secban.csv")),
                                        QStringLiteral("kk.csv"), settings);
    EXPECT_EQ(path, copy());
    EXPECT_EQ(downloaded(path), QByteArray("SrNo,Symbol\n1,ABC\n"));
    // This stops the test if the list is empty, before the next line takes its first entry.
    ASSERT_EQ(site.requests().size(), 1);
    EXPECT_EQ(site.requests()[0].path, QStringLiteral("/content/fo/fo_secban.csv"));

    site.script({{200, "SrNo,Symbol\n", FakeGateway::Fault::None, {}}});
    core::download(site.url(QStringLiteral("/x")), QStringLiteral("kk.csv"), settings);
    EXPECT_EQ(downloaded(copy()), QByteArray("SrNo,Symbol\n"));
}

// A desk without internet names a local copy instead, as a path or a file:// address.
TEST_F(Downloads, ALocalFileIsCopiedLikeADownload) {
    const QString local = dir.filePath(QStringLiteral("saved.csv"));
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("heading\n1,XYZ\n");
    file.close();
    for (const QString& source : {local, QUrl::fromLocalFile(local).toString()}) {
        // Without this the second round could pass on the copy left by the first.
        QFile::remove(copy());
        EXPECT_EQ(downloaded(core::download(source, QStringLiteral("kk.csv"), settings)),
                  QByteArray("heading\n1,XYZ\n"))
            << source.toStdString();
    }
}

struct FailedCase {
    const char* name;
    FakeGateway::Reply reply;
    const char* reason;  // the error's text holds this
    bool overHttp = false;
    bool trusted = true;
    bool redirectToHttp = false;
    // The silent server never answers: only the time limit ends the wait, so it is short there.
    int timeoutMs = 10'000;
};

// Downloads already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DownloadFails : public Downloads, public ::testing::WithParamInterface<FailedCase> {};

// A download that does not complete says why, without the address, and leaves the copy there
// as it was.
TEST_P(DownloadFails, SayingWhyAndKeepingTheCopy) {
    const FailedCase& c = GetParam();
    // The earlier copy is written before any download has run, so the test has to create the
    // folder itself.
    ASSERT_TRUE(QDir().mkpath(settings.outputFolder));
    QFile earlier(copy());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();

    FakeGateway secure(identity.certificate, identity.key);
    FakeGateway plain;
    FakeGateway::Reply reply = c.reply;
    // The address of the plain server is known only once that server exists, so the table carries
    // a flag and the redirect target is filled in here.
    if (c.redirectToHttp) reply.location = plain.url(QStringLiteral("/list.csv")).toUtf8();
    secure.setDefaultReply(reply);
    plain.setDefaultReply(reply);
    if (!c.trusted) settings.trusted.clear();
    settings.timeoutMs = c.timeoutMs;
    const QString source = (c.overHttp ? plain : secure).url(QStringLiteral("/list.csv"));
    try {
        core::download(source, QStringLiteral("kk.csv"), settings);
        // Reached only if download() returns normally, which would otherwise let the case pass
        // without any check of the reason.
        ADD_FAILURE() << "no error";
    } catch (const core::DownloadError& e) {
        EXPECT_TRUE(e.reason().contains(QLatin1String(c.reason))) << e.reason().toStdString();
        EXPECT_FALSE(e.reason().contains(QStringLiteral("127.0.0.1"))) << e.reason().toStdString();
    }
    EXPECT_EQ(downloaded(copy()), QByteArray("earlier"));
    // This holds for the whole table: a plain address is refused before a request is sent, and a
    // redirect from https to http is not followed.
    EXPECT_TRUE(plain.requests().isEmpty()) << "nothing goes over plain http";
}

// The flags after the reason are given by position: overHttp, trusted, redirectToHttp, then the
// time limit. Silent has to spell out the first three to reach its 300 ms. TwoMegabytes sends 2 *
// 1024 * 1024 = 2097152 bytes, well over the limit. PlainHttp and UntrustedCertificate leave the
// reply empty because they must fail before a reply counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFails,
    ::testing::Values(
        FailedCase{"NotFound", {404, "gone", FakeGateway::Fault::None, {}}, "HTTP status 404"},
        FailedCase{
            "Silent", {200, "", FakeGateway::Fault::NoReply, {}}, "no reply within", false, true, false, 300},
        FailedCase{"TwoMegabytes",
                   {200, QByteArray(2 * 1024 * 1024, 'x'), FakeGateway::Fault::None, {}},
                   "larger than 1 MB"},
        FailedCase{"PlainHttp", {}, "not an https:// address", true},
        FailedCase{"UntrustedCertificate", {}, "certificate was not accepted", false, false},
        FailedCase{"RedirectToHttp",
                   {302, "", FakeGateway::Fault::None, {}},
                   "redirected the request",
                   false,
                   true,
                   true}),
    testsupport::CaseName());

TEST_F(Downloads, NoSourceOrAMissingLocalCopyIsSaid) {
    // Returns the reason of the error, or a text that fails both checks below if nothing was
    // thrown.
    const auto reason = [&](const QString& source) {
        try {
            core::download(source, QStringLiteral("kk.csv"), settings);
        } catch (const core::DownloadError& e) {
            return e.reason();
        }
        return QStringLiteral("no error");
    };
    // A source of blanks alone counts as no address at all, not as a file that is missing.
    EXPECT_EQ(reason(QStringLiteral("  ")), QStringLiteral("no address is set for the download"));
    EXPECT_TRUE(reason(dir.filePath(QStringLiteral("none.csv"))).endsWith(QStringLiteral("does not exist")));
    EXPECT_FALSE(QFile::exists(copy()));
}

}  // namespace
