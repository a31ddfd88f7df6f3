#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// A failed database operation: the driver's own message and the statement that failed.
// The statement text never holds a value (every value is bound), so it is safe to show.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& driverText, const QString& statement = {});

    // The driver's message, as the user sees it.
    const QString& driverText() const { return driverText_; }
    const QString& statement() const { return statement_; }
    // The driver's message followed by the statement, for the error box and the log.
    QString message() const;

private:
    QString driverText_;
    QString statement_;
};

}  // namespace db
