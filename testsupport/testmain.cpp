// The main of every test program: a QApplication on the offscreen platform (set before it is
// created, also when ctest lists the tests right after linking), standard paths in test mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "core/dates.h"

int main(int argc, char** argv) {
    dates::settleLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("brenit-tests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
