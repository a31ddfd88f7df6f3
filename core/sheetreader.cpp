#include "core/sheetreader.h"

#include <freexl.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace core {

namespace {

QString decimalTextOf(const Decimal& value) {
    return QString::fromStdString(value.toShortString());
}

}  // namespace

SheetReader::SheetReader(QString path) : path_(std::move(path)) {}

SheetReader::~SheetReader() {
    if (handle_) freexl_close(handle_);
}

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
    const QByteArray name = QFile::encodeName(path_);
    const void* handle = nullptr;
    const int opened = freexl_open(name.constData(), &handle);
    if (opened != FREEXL_OK) {
        // The library's handle must be closed even when opening failed.
        if (handle) freexl_close(handle);
        error_ = QStringLiteral("The file %1 is not an Excel workbook (.xls) that can be read.").arg(path_);
        return false;
    }
    handle_ = handle;
    unsigned int password = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED) {
        error_ = QStringLiteral("The workbook %1 is protected by a password.").arg(path_);
        return false;
    }
    unsigned int count = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
    for (unsigned int i = 0; i < count && i <= 0xffff; ++i) {
        const char* sheet = nullptr;
        if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &sheet) == FREEXL_OK && sheet)
            sheets_ << QString::fromUtf8(sheet);
        else
            sheets_ << QString();
    }
    return true;
}

QString SheetReader::firstSheetByName() const {
    QStringList names = sheets_;
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names.isEmpty() ? QString() : names.first();
}

bool SheetReader::selectSheet(const QString& name) {
    rows_ = columns_ = 0;
    current_ = -1;
    const qsizetype index = sheets_.indexOf(name);
    if (!handle_ || index < 0) {
        error_ = QStringLiteral("The workbook %1 has no sheet \"%2\".").arg(path_, name);
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle_, &rows, &columns) != FREEXL_OK) {
        error_ = QStringLiteral("The sheet \"%1\" of the workbook %2 cannot be read.").arg(name, path_);
        return false;
    }
    rows_ = static_cast<int>(std::min<unsigned int>(rows, 0x7fffffff));
    columns_ = columns;
    return true;
}

bool SheetReader::nextRow() {
    if (current_ + 1 >= rows_) {
        current_ = rows_;
        return false;
    }
    ++current_;
    return true;
}

SheetCell SheetReader::cell(int row, int column) const {
    SheetCell cell;
    if (!handle_ || row < 0 || row >= rows_ || column < 0 || column >= columns_) return cell;
    FreeXL_CellValue value{};
    if (freexl_get_cell_value(handle_, static_cast<unsigned int>(row), static_cast<unsigned short>(column),
                              &value) != FREEXL_OK)
        return cell;
    switch (value.type) {
        case FREEXL_CELL_INT:
            cell.kind = SheetCell::Kind::Number;
            cell.number = Decimal(static_cast<std::int64_t>(value.value.int_value));
            cell.text = decimalTextOf(cell.number);
            break;
        case FREEXL_CELL_DOUBLE:
            cell.kind = SheetCell::Kind::Number;
            cell.number = Decimal::fromDouble(value.value.double_value);
            cell.text = decimalTextOf(cell.number);
            break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            cell.text = QString::fromUtf8(value.value.text_value);
            cell.kind = cell.text.isEmpty() ? SheetCell::Kind::Empty : SheetCell::Kind::Text;
            break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
            cell.kind = value.type == FREEXL_CELL_DATE ? SheetCell::Kind::Date : SheetCell::Kind::DateTime;
            cell.text = QString::fromUtf8(value.value.text_value);
            cell.date = QDate::fromString(cell.text.left(10), Qt::ISODate);
            break;
        case FREEXL_CELL_TIME:
            cell.kind = SheetCell::Kind::Time;
            cell.text = QString::fromUtf8(value.value.text_value);
            break;
        default:
            break;
    }
    return cell;
}

}  // namespace core
