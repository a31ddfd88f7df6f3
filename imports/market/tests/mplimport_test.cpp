/*
 * Runs the position limit import against a test database, from a CSV on disk or from a local fake
 * web site, and checks the messages, the result fields and the rows left in SYSADM.MPL. The
 * fixture stores one limit before the test body, so a replaced table can be told from one left
 * alone. Its helpers write the input, run the import and turn messages and rows into strings to
 * compare. For a fetch, the fixture's download settings must point at the fake site before the
 * run, since each run hands them over as they stand.
 */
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
        // A successful import must remove this row and a refused one must keep it, so OLD|99 is
        // what the refusal tests look for.
        db().exec(QStringLiteral("INSERT INTO SYSADM.MPL (SYMBOL, AMT) VALUES ('OLD', 99)"));
        downloads.outputFolder = dir.filePath(QStringLiteral("out"));
        downloads.timeoutMs = 5000;
    }

    // The counter gives each call its own file (mpl1.csv, mpl2.csv and so on), so the path quoted
    // in a message belongs to one input. The QFile closes when it goes out of scope, which flushes
    // the text before the import opens it.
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

    // A message with an empty title comes out with a leading ": ", which is why the fetch failures
    // below begin with a colon.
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
// leaves it as it was.
TEST_P(MplImportTest, TheFileReplacesTheLimitsOrIsRefusedWhole) {
    // ACC comes before ABB here and after it in the expected rows, because limits() returns sorted
    // rows and the file's order plays no part.
    const MplResult done = run(write("Symbol,MWPL\nACC,1250000.5\nABB,300\n"));
    EXPECT_EQ(said(done), QStringLiteral("Message: File Successfully Updated"));
    EXPECT_EQ(done.outcome.records, 2);
    const QStringList stored{"ABB|300", "ACC|1250000.5"};
    EXPECT_EQ(limits(), stored);

    // In the second file the line XYZ,5 is good by itself and only the next line repeats the
    // symbol. The unchanged rows show that the good line was not kept either.
    for (const QByteArray& bad :
         {QByteArray("Symbol,MWPL\nXYZ,\n"), QByteArray("Symbol,MWPL\nXYZ,5\nXYZ,6\n")}) {
        const MplResult refused = run(write(bad));
        EXPECT_TRUE(said(refused).startsWith(QStringLiteral("Validate: Line ")))
            << said(refused).toStdString();
        EXPECT_EQ(limits(), stored);
    }
}

// A file or download without a limit (not the limit file) is refused, and the limits stay: the
// tracker would show none.
TEST_P(MplImportTest, AFileWithoutALimitIsRefusedAndTheLimitsStay) {
    const QByteArray accessDenied =
        "<HTML><HEAD><TITLE>Access Denied</TITLE></HEAD><BODY><H1>Access Denied</H1></BODY></HTML>";
    const QString notTheFile = QStringLiteral(
        "The file holds no position limit after its first line \"%1\"; it is "
        "not the position limit file.");
    struct Case {
        const char* name;
        QByteArray contents;
        QString problem;
    };
    // The message quotes the first line without its line ending. The long line of the page is cut
    // to its first 57 characters plus three dots, 60 in all.
    const Case cases[] = {
        {"empty", "", QStringLiteral("The file is empty; it holds no position limit.")},
        {"heading_only", "Symbol,MWPL\r\n\r\n", notTheFile.arg(QStringLiteral("Symbol,MWPL"))},
        {"page_of_one_line", accessDenied,
         notTheFile.arg(QStringLiteral("<HTML><HEAD><TITLE>Access Denied</TITLE></HEAD><BODY><H1>..."))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(c.contents);
        const MplResult refused = run(file);
        EXPECT_EQ(said(refused), QStringLiteral("Validate: ") + c.problem + QStringLiteral("\nFile: ") +
                                     file + QStringLiteral("\nNothing has been imported."));
        EXPECT_FALSE(refused.outcome.changed);
        EXPECT_EQ(limits(), QStringList{"OLD|99"});
    }

    // The same served by the web site with status 200, and a site that closes without a reply.
    const testsupport::SelfSignedIdentity identity = testsupport::SelfSignedIdentity::make();
    FakeGateway site(identity.certificate, identity.key);
    downloads.trusted = {identity.certificate};
    downloads.mplSource = site.url(QStringLiteral("/content/nsccl/mpl.csv"));
    const QString copy = QDir(downloads.outputFolder).filePath(QStringLiteral("mpl.csv"));
    // The name "x" only has to be non-blank when fetching: the message names the downloaded copy
    // in the output folder, not "x".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("fetched ") + c.name);
        site.script({{200, c.contents}});
        const MplResult refused = run(QStringLiteral("x"), true);
        EXPECT_EQ(said(refused), QStringLiteral("Validate: ") + c.problem + QStringLiteral("\nFile: ") +
                                     copy + QStringLiteral("\nNothing has been imported."));
        EXPECT_EQ(limits(), QStringList{"OLD|99"});
    }
    // Every attempt closed (the network layer tries a closed GET once more).
    site.setDefaultReply({200, "", FakeGateway::Fault::CloseWithoutReply});
    const MplResult closed = run(QStringLiteral("x"), true);
    // Only the start is compared, because the reason after the line break comes from the network
    // layer.
    EXPECT_TRUE(said(closed).startsWith(QStringLiteral(": Unable Read File From Web.\n")))
        << said(closed).toStdString();
    EXPECT_EQ(limits(), QStringList{"OLD|99"});
}

// With "Direct Import From Web" the fetched copy is imported and its path handed back; a fetch
// that fails says so and why, and the limits stay. A blank name is refused before any fetch.
TEST_P(MplImportTest, AFetchImportsTheCopyOrSaysWhyItFailed) {
    const testsupport::SelfSignedIdentity identity = testsupport::SelfSignedIdentity::make();
    FakeGateway site(identity.certificate, identity.key);
    downloads.trusted = {identity.certificate};
    downloads.mplSource = site.url(QStringLiteral("/content/nsccl/mpl.csv"));

    // A single space counts as blank. The empty request list below shows that the check comes
    // before the site is contacted.
    const MplResult blank = run(QStringLiteral(" "), true);
    EXPECT_EQ(said(blank), QStringLiteral("Validate: File Name Can't Blank"));
    EXPECT_TRUE(site.requests().isEmpty());

    site.script({{200, "Symbol,MWPL\nACC,10\n"}});
    const MplResult fetched = run(QStringLiteral("x"), true);
    EXPECT_EQ(said(fetched), QStringLiteral("Message: File Successfully Updated"));
    EXPECT_EQ(fetched.fetchedFile, QDir(downloads.outputFolder).filePath(QStringLiteral("mpl.csv")));
    EXPECT_EQ(limits(), QStringList{"ACC|10"});

    // The row from the successful fetch above is now the stored limit, so ACC|10 is what has to
    // survive this failure.
    site.script({{404, "gone"}});
    const MplResult failed = run(QStringLiteral("x"), true);
    EXPECT_EQ(said(failed),
              QStringLiteral(": Unable Read File From Web.\nthe web site answered with HTTP status 404"));
    // The path is handed back only for a fetch that worked; here it stays empty although the
    // earlier run filled its own result.
    EXPECT_TRUE(failed.fetchedFile.isEmpty());
    EXPECT_EQ(limits(), QStringList{"ACC|10"});
}

BRENIT_DATABASE_TEST_SUITE(MplImportTest);

}  // namespace
