// Fuzz program of the bulk loader: the input is a price file. It is loaded twice into an SQLite
// database made once in a temporary folder, each time inside a transaction that is rolled back:
// as the CN closing-price file (fields enclosed in quotes, all but two trimmed) and as the
// rate snapshot (a header skipped by the line's first characters). What the loader reports
// must agree with itself and with the table.
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/db/database.h"
#include "core/db/loader.h"
#include "core/db/schemaeditor.h"
#include "core/schema/programtables.h"

namespace {

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "fuzz_loader: %s\n", qPrintable(message));
    std::abort();
}

db::LoaderControl cnControl() {
    db::LoaderControl control;
    control.table = schema::cnLoaderTable();
    for (const db::Column& column : control.table.columns) {
        const bool asItComes =
            column.name == QLatin1String("LOTSIZE") || column.name == QLatin1String("CLOSPRICE");
        control.fields << db::LoaderField{column.name, !asItComes};
    }
    return control;
}

// The CN load as a file still being written is read: a bounded number of fields, the last line
// waiting without its end, and a check of the caller's own over the fields as written.
db::LoaderControl shapedCnControl() {
    db::LoaderControl control = cnControl();
    control.minFields = 19;
    control.maxFields = 21;
    control.lastLine = core::LineFormat::LastLine::Waits;
    control.check = [](const db::LoaderRow& row) {
        if (row.fields.size() != row.texts.size()) fail(QStringLiteral("the fields and the texts differ"));
        return row.fields[18].startsWith('-') ? QStringLiteral("below zero") : QString();
    };
    return control;
}

db::LoaderControl rateControl() {
    db::LoaderControl control;
    control.table = schema::loaderForateTable();
    for (const db::Column& column : control.table.columns)
        if (column.kind != db::Column::Kind::Identity) control.fields << db::LoaderField{column.name, true};
    control.when = [](const QByteArray& line) { return !line.startsWith("TimeOfLogging"); };
    return control;
}

class Target {
public:
    Target() {
        if (!folder_.isValid()) fail(QStringLiteral("no temporary folder"));
        db::ConnectionSettings settings;
        settings.backend = db::Backend::Sqlite;
        settings.dataDir = folder_.path();
        db_ = db::Database::open(settings);
        db::SchemaEditor editor(*db_);
        editor.createTable(cnControl().table);
        editor.createTable(rateControl().table);
    }

    void load(const QByteArray& data) {
        for (const db::LoaderControl& control : {cnControl(), shapedCnControl(), rateControl()}) {
            db_->begin();
            const db::LoaderReport report = db::loadBytes(*db_, control, data);
            const qint64 rows =
                db_->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + control.table.qualifiedName())
                    .toLongLong();
            db_->rollback();
            if (report.read != report.loaded + report.rejected + report.discarded)
                fail(QStringLiteral("%1 lines read, but %2 loaded, %3 rejected and %4 discarded")
                         .arg(report.read)
                         .arg(report.loaded)
                         .arg(report.rejected)
                         .arg(report.discarded));
            if (rows != report.loaded)
                fail(QStringLiteral("%1 rows loaded, %2 in the table").arg(report.loaded).arg(rows));
            if (report.rejects.size() != qMin<qint64>(report.rejected, 20))
                fail(QStringLiteral("%1 rejects kept of %2").arg(report.rejects.size()).arg(report.rejected));
            for (const db::LoaderReject& reject : report.rejects)
                if (reject.line < 1 || reject.line > report.read || reject.reason.isEmpty() ||
                    reject.text.size() > 200)
                    fail(QStringLiteral("a reject of line %1 out of shape").arg(reject.line));
        }
    }

private:
    QTemporaryDir folder_;
    std::unique_ptr<db::Database> db_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Target target;
    target.load(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
