#pragma once

#include <QList>
#include <QString>

namespace db {

// One column of a table the program creates, in the terms the program's table definitions use
// (VARCHAR2, CHAR, NUMBER(p,s), DATE), one definition for both backends; the dialect turns it
// into each backend's type.
struct Column {
    enum class Kind { Varchar, Char, Number, Date, Timestamp, Identity, Text };

    QString name;
    Kind kind = Kind::Varchar;
    int length = 0;      // Varchar, Char
    int precision = 0;   // Number; 0 = NUMBER without precision
    int scale = -1;      // Number; -1 = no scale (a floating NUMBER), 0 = whole numbers
    QString defaultSql;  // a constant SQL literal, e.g. "'N'" or "0"
    bool notNull = false;

    static Column varchar(const QString& name, int length);
    static Column fixedChar(const QString& name, int length);
    static Column number(const QString& name);  // NUMBER
    static Column number(const QString& name, int precision, int scale = 0);
    static Column date(const QString& name);       // a day
    static Column timestamp(const QString& name);  // a day and a time to the second
    static Column identity(const QString& name = QStringLiteral("ROW_ID"));
    static Column text(const QString& name);  // unbounded text

    Column& withDefault(const QString& sqlLiteral) {
        defaultSql = sqlLiteral;
        return *this;
    }
    Column& required() {
        notNull = true;
        return *this;
    }
    // A NUMBER(p,s) column: values written are stored rounded to `scale` decimals.
    bool isScaledNumber() const { return kind == Kind::Number && scale >= 0; }
};

struct TableDef {
    QString schema;  // "sysadm" or "system"
    QString name;
    QList<Column> columns;

    QString qualifiedName() const { return schema + QLatin1Char('.') + name; }
    const Column* column(const QString& columnName) const;
};

// True for a plain SQL identifier, optionally schema-qualified ("sysadm.fotrnmast",
// "system.repcat$_param_file"). Identifiers in generated SQL are checked with it, so a
// name can never carry SQL text.
bool isSafeIdentifier(const QString& name);
// Throws DbError when the name is not a safe identifier.
void requireSafeIdentifier(const QString& name);

}  // namespace db
