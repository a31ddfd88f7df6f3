// A client code box holds its code in capitals however the code reaches it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "core/ui/controls.h"

namespace {

// Each case drives a fresh box by another route, since typing, setText and insert reach the text
// differently.
TEST(ClientCodeBox, HoldsTheCodeInCapitals) {
    struct Case {
        const char* name;
        std::function<void(QLineEdit&)> enter;
        const char* held;
    };
    const Case cases[] = {
        {"typed", [](QLineEdit& box) { QTest::keyClicks(&box, QStringLiteral("ab1c")); }, "AB1C"},
        {"set", [](QLineEdit& box) { box.setText(QStringLiteral("xY-2")); }, "XY-2"},
        {"pasted in the middle",
         [](QLineEdit& box) {
             // With the cursor between A and D, the inserted "bc" must come out as ABCD.
             box.setText(QStringLiteral("AD"));
             box.setCursorPosition(1);
             box.insert(QStringLiteral("bc"));
         },
         "ABCD"},
        {"cut at the column width",
         [](QLineEdit& box) { box.setText(QStringLiteral("a234567890123456789")); }, "A23456789012345"},
    };
    // The cut case enters 19 characters and keeps the first 15.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test owns the box, which is deleted at the end of each round.
        std::unique_ptr<QLineEdit> box(controls::clientCodeBox(QStringLiteral("Text1")));
        c.enter(*box);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.held));
        EXPECT_EQ(box->objectName(), QStringLiteral("Text1"));
    }
}

}  // namespace
