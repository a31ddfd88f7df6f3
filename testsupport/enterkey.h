#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace testsupport {

// Enter in the control moves the focus to the control Tab moves it to, and away from it. The
// control's window is shown and active.
inline void expectEnterMovesOnAsTab(QWidget* from) {
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Tab);
    QWidget* tabbed = QApplication::focusWidget();
    ASSERT_NE(tabbed, from);
    from->setFocus();
    QTest::keyClick(from, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), tabbed) << QApplication::focusWidget()->objectName().toStdString()
                                                   << " instead of " << tabbed->objectName().toStdString();
}

}  // namespace testsupport
