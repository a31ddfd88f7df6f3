#include "imports/market/mplimport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/base/progress.h"
#include "imports/market/mplstore.h"
#include "testsupport/databasetest.h"
#include "testsupport/fakegateway.h"
#include "testsupport/qstringprinter.h"
#include "testsupport/rows.h"
#include "testsupport/selfsignedidentity.h"

namespace {

using market::limits::MplImport;
using market::limits::MplRequest;
using market::limits::MplResult;
using testsupport::FakeGateway;

class MplImportTest : public testsupport::DatabaseTest {
protected:
    void SetUpDatabase() override {
        ASSERT_TRUE(dir.isValid());
        market::limits::MplStore(db()).ensureTable();
        db().exec(QStringLiteral("INSERT INTO SYSADM.MPL (SYMBOL, AMT) VALUES ('OLD', 99)"));
        downloads.outputFolder = dir.filePath(QStringLiteral("out"));
        downloads.timeoutMs = 5000;
    }

    QString write(const QByteArray& text) {
        const QString name = dir.filePath(QStringLiteral("mpl%1.csv").arg(++files));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return name;
    }

    MplResult run(const QString& fileName, bool fromWeb = false) {
        return MplImport(db()).run(MplRequest{fileName, fromWeb, downloads}, core::Progress::none());
    }

    QStringList limits() {
        return testsupport::sortedRows(db(), QStringLiteral("SELECT SYMBOL, AMT FROM SYSADM.MPL"));
    }

    static QString said(const MplResult& result) {
        QStringList list;
        for (const msg::Message& m : result.outcome.messages) list << m.title + QStringLiteral(": ") + m.text;
        return list.join(QLatin1Char('\n'));
    }

    QTemporaryDir dir;
    int files = 0;
    core::DownloadSettings downloads;
};

// The table is replaced by the file's limits; a file refused (an empty amount, a symbol twice)
// leaves it as it was; a file of its heading only empties it.
TEST_P(MplImportTest, TheFileReplacesTheLimitsOrIsRefusedWhole) {
    const MplResult done = run(write("Symbol,MWPL\nACC,1250000.5\nABB,300\n"));
    EXPECT_EQ(said(done), QStringLiteral("Message: File Successfully Updated"));
    EXPECT_EQ(done.outcome.records, 2);
    const QStringList stored{"ABB|300", "ACC|1250000.5"};
    EXPECT_EQ(limits(), stored);

    for (const QByteArray& bad :
         {QByteArray("Symbol,MWPL\nXYZ,\n"), QByteArray("Symbol,MWPL\nXYZ,5\nXYZ,6\n")}) {
        const MplResult refused = run(write(bad));
        EXPECT_TRUE(said(refused).startsWith(QStringLiteral("Validate: Line ")))
            << said(refused).toStdString();
        EXPECT_EQ(limits(), stored);
    }

    const MplResult empty = run(write("Symbol,MWPL\n"));
    EXPECT_EQ(said(empty), QStringLiteral("Message: File Successfully Updated"));
    EXPECT_FALSE(empty.outcome.records.has_value());
    EXPECT_EQ(limits(), QStringList());
}

// With "Direct Import From Web" the fetched copy is imported and its path handed back; a fetch
// that fails says so and why, and the limits stay. A blank name is refused before any fetch.
TEST_P(MplImportTest, AFetchImportsTheCopyOrSaysWhyItFailed) {
    const testsupport::SelfSignedIdentity identity = testsupport::SelfSignedIdentity::make();
    FakeGateway site(identity.certificate, identity.key);
    downloads.trusted = {identity.certificate};
    downloads.mplSource = site.url(QStringLiteral("/content/nsccl/mpl.csv"));

    const MplResult blank = run(QStringLiteral(" "), true);
    EXPECT_EQ(said(blank), QStringLiteral("Validate: File Name Can't Blank"));
    EXPECT_TRUE(site.requests().isEmpty());

    site.script({{200, "Symbol,MWPL\nACC,10\n"}});
    const MplResult fetched = run(QStringLiteral("x"), true);
    EXPECT_EQ(said(fetched), QStringLiteral("Message: File Successfully Updated"));
    EXPECT_EQ(fetched.fetchedFile, QDir(downloads.outputFolder).filePath(QStringLiteral("mpl.csv")));
    EXPECT_EQ(limits(), QStringList{"ACC|10"});

    site.script({{404, "gone"}});
    const MplResult failed = run(QStringLiteral("x"), true);
    EXPECT_EQ(said(failed),
              QStringLiteral(": Unable Read File From Web.\nthe web site answered with HTTP status 404"));
    EXPECT_TRUE(failed.fetchedFile.isEmpty());
    EXPECT_EQ(limits(), QStringList{"ACC|10"});
}

BRENIT_DATABASE_TEST_SUITE(MplImportTest);

}  // namespace
