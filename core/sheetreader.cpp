/*
 * Turns a workbook into rows and cells for importers to walk. open() has a child process read the
 * file under limits and keeps the contents it gives back; selectSheet() then picks one sheet, and
 * nextRow() has to be called once before the first row is the current one. Failures come back as
 * false with a message in error_, while readSheetFigure() turns a single cell into a bounded
 * decimal or a field error.
 */
#include "core/sheetreader.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "core/workbookchild.h"
#include "core/workbookcontents.h"

namespace core {

namespace {

// Why a workbook's reading gave no contents, for a message naming the file.
QString readingFailure(WorkbookChild::Status status, const WorkbookChild::Limits& limits) {
    switch (status) {
        case WorkbookChild::Status::NotStarted:
            return QStringLiteral(
                "the program that reads workbooks (brenit-readxls) is missing or does not start");
        case WorkbookChild::Status::TimedOut:
            // Whole seconds here and whole megabytes below: 30000 ms shows as 30, and a shift by
            // 20 bits divides by 1048576, so 67108864 bytes show as 64.
            return QStringLiteral("reading it took longer than %1 seconds").arg(limits.milliseconds / 1000);
        case WorkbookChild::Status::TooLarge:
            return QStringLiteral("it holds more than %1 MB of cells").arg(limits.outputBytes >> 20);
        case WorkbookChild::Status::OutOfMemory:
            return QStringLiteral("reading it takes more than %1 MB of memory").arg(limits.memoryBytes >> 20);
        case WorkbookChild::Status::Malformed:
            return QStringLiteral("what its reading gave back does not read");
        case WorkbookChild::Status::Failed:
        case WorkbookChild::Status::Read:
            break;
    }
    return QStringLiteral("its reading stopped with an error (the file may be damaged)");
}

}  // namespace

std::optional<FieldError> readSheetFigure(const SheetCell& cell, const QString& field,
                                          const NumberBound& bound, Decimal* value) {
    if (cell.isEmpty()) {
        if (value != nullptr) *value = bound.emptyIsZero ? Decimal(0) : Decimal::null();
        return std::nullopt;
    }
    if (auto error = checkText(cell.text, field)) return error;
    return readDecimal(cell.text.toUtf8(), field, bound, value);
}

QString sheetPlace(int row, int column) {
    return QStringLiteral("Row %1, column %2").arg(row).arg(column + 1);
}

SheetReader::SheetReader(QString path) : path_(std::move(path)) {}

// Defined here, where WorkbookContents is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
SheetReader::~SheetReader() = default;

bool SheetReader::open() {
    const QFileInfo info(path_);
    if (!info.exists()) {
        error_ = QStringLiteral("The file %1 does not exist.").arg(path_);
        return false;
    }
    if (!info.isFile()) {
        error_ = QStringLiteral("%1 is not a file.").arg(path_);
        return false;
    }
    const WorkbookChild::Limits limits;
    WorkbookChild::Result read = WorkbookChild::read(WorkbookChild::program(), {path_}, limits);
    if (!read.contents) {
        error_ = QStringLiteral("The workbook %1 cannot be read: %2.")
                     .arg(path_, readingFailure(read.status, limits));
        return false;
    }
    switch (read.contents->refusal()) {
        case WorkbookContents::Refusal::NotWorkbook:
            error_ =
                QStringLiteral("The file %1 is not an Excel workbook (.xls) that can be read.").arg(path_);
            return false;
        case WorkbookContents::Refusal::Password:
            error_ = QStringLiteral("The workbook %1 is protected by a password.").arg(path_);
            return false;
        case WorkbookContents::Refusal::None:
            break;
    }
    contents_ = std::make_unique<WorkbookContents>(std::move(*read.contents));
    // sheets_ keeps the order of contents_->sheets(), since selectSheet() uses a position in the
    // one as an index into the other.
    for (const WorkbookSheet& sheet : contents_->sheets()) sheets_ << sheet.name;
    return true;
}

QString SheetReader::firstSheetByName() const {
    QStringList names = sheets_;
    // Sorts a copy, so the positions in sheets_ hold. The sort is stable: names equal but for
    // case, such as "DATA" and "data", stay in workbook order and the earlier one wins.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names.isEmpty() ? QString() : names.first();
}

bool SheetReader::selectSheet(const QString& name) {
    // Cleared before the checks, so that after a failed selection cell() gives empty cells and
    // nextRow() false, rather than data of the sheet selected before.
    rows_ = columns_ = 0;
    current_ = -1;
    sheet_ = -1;
    const qsizetype index = sheets_.indexOf(name);
    if (!contents_ || index < 0) {
        error_ = QStringLiteral("The workbook %1 has no sheet \"%2\".").arg(path_, name);
        return false;
    }
    const WorkbookSheet& sheet = contents_->sheets()[static_cast<std::size_t>(index)];
    if (!sheet.readable) {
        error_ = QStringLiteral("The sheet \"%1\" of the workbook %2 cannot be read.").arg(name, path_);
        return false;
    }
    sheet_ = static_cast<int>(index);
    rows_ = sheet.rows;
    columns_ = sheet.columns;
    return true;
}

bool SheetReader::nextRow() {
    // With two rows, current_ goes from -1 to 0 and then 1; the third call parks it at 2, and
    // further calls leave it there.
    if (current_ + 1 >= rows_) {
        current_ = rows_;
        return false;
    }
    ++current_;
    return true;
}

SheetCell SheetReader::cell(int row, int column) const {
    if (!contents_ || sheet_ < 0) return {};
    return contents_->cell(contents_->sheets()[static_cast<std::size_t>(sheet_)], row, column);
}

}  // namespace core
