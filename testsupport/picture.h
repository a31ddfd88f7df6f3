#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// True when the picture (a window's grab) is not empty and saves as a PNG file. The file goes
// into a temporary folder of its own, removed on return, so that test programs running side by
// side never write the same path.
inline bool savesAsPng(const QImage& picture) {
    if (picture.isNull()) return false;
    const QTemporaryDir dir;
    return dir.isValid() && picture.save(dir.filePath(QStringLiteral("picture.png")), "PNG");
}

}  // namespace testsupport
