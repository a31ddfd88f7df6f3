/*
 * Walks name and pattern side by side and recurses at each star; both must be used up together for
 * a match.
 */
#include "core/companypattern.h"

namespace functions {

namespace {
bool matchFrom(const QString& name, qsizetype n, const QString& pattern, qsizetype p) {
    while (p < pattern.size()) {
        const QChar c = pattern.at(p);
        if (c == QLatin1Char('*')) {
            // Any text, also none: try every rest of the name.
            for (qsizetype rest = n; rest <= name.size(); ++rest)
                if (matchFrom(name, rest, pattern, p + 1)) return true;
            // With QUENTAL* the star also accepts QUENTAL itself: the first rest tried starts at
            // 7, the name's size, and is empty.
            return false;
        }
        if (n >= name.size()) return false;
        const QChar actual = name.at(n);
        if (c == QLatin1Char('?')) {
        } else if (c == QLatin1Char('#')) {
            if (!actual.isDigit()) return false;
        } else if (c != actual) {
            return false;
        }
        ++n;
        ++p;
    }
    // Text left over in the name is a mismatch.
    return n == name.size();
}
}  // namespace

bool CompanyLike(const QString& name, const QString& pattern) {
    return matchFrom(name, 0, pattern, 0);
}

}  // namespace functions
