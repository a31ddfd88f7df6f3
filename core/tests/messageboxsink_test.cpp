#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>

#include "core/ui/messageboxsink.h"

namespace {

// A box whose title is wider than its text and its button is still as wide as its title bar needs
// for the title, beside the box's icon and its buttons: the title shows whole ("Message", not
// "Messa...").
TEST(MessageBoxSinkTest, ATitleWiderThanTheTextShowsWhole) {
    int shownWidth = 0;
    int needed = 0;
    QTimer whenShown;
    whenShown.setInterval(10);
    QObject::connect(&whenShown, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        QFont titleFont = box->font();
        titleFont.setBold(true);
        const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
        needed = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + 4 * bar;
        shownWidth = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    whenShown.start();
    ui::MessageBoxSink sink;
    const msg::Answer answer = sink.show(
        {QStringLiteral("Done"), QStringLiteral("Message of the Updation"), msg::Icon::Information});
    EXPECT_EQ(answer, msg::Answer::Ok);
    ASSERT_GT(needed, 0) << "the box was not shown";
    EXPECT_GE(shownWidth, needed);
}

}  // namespace
