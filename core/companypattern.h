#pragma once

#include <QString>

namespace functions {

// Case-sensitive pattern match of a company name, as the client-firm variants are chosen:
// "*" stands for any text, "?" for one character, "#" for one digit; every other character
// (the "." of "V.D.E.K*" included) stands for itself.
bool CompanyLike(const QString& name, const QString& pattern);

// The client-firm patterns of the program.
inline const QString kQuental = QStringLiteral("QUENTAL*");
inline const QString kKorvanta = QStringLiteral("KORVANTA*");
inline const QString kBelmiraco = QStringLiteral("BELMIRACO*");
inline const QString kMarselo = QStringLiteral("MARSELO*");
inline const QString kTiborne = QStringLiteral("TIBORNE*");
inline const QString kVdek = QStringLiteral("V.D.E.K*");

}  // namespace functions
