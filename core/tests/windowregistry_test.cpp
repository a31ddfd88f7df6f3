/*
 * Checks how a registry of windows keeps one window per key: it makes a window on the first
 * request, returns the same one while it is open, and forgets it once it is closed or could not
 * open. Some tests pass a key and a maker function to show(); others use open(), which takes the
 * window's type, derives the key from it and also runs its opening step. Closing only schedules
 * the deletion, so tests that need the window gone deliver the deferred deletes themselves, as no
 * event loop runs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/db/dberror.h"
#include "core/ui/windowregistry.h"
#include "testsupport/messagerecorder.h"

using ui::WindowRegistry;

// A window with an opening step that fails when asked to.
class OpeningWindow : public QWidget {
    Q_OBJECT
public:
    explicit OpeningWindow(bool fail) : fail_(fail) {}
    void Form_Load() {
        ++loads;
        // The exception leaves the opening step unhandled here; the registry is expected to turn
        // it into one message with this text and the title "Error".
        if (fail_) throw db::DbError(QStringLiteral("no such table: sysadm.parameter"));
    }
    // Counts the runs of the opening step, so a test can tell a window brought forward (still 1)
    // from one opened again.
    int loads = 0;

private:
    bool fail_;
};

// Two windows of one class name in two folders' namespaces.
namespace positions {
// Q_OBJECT gives the class its own meta-object, whose class name includes the namespace:
// "positions::Report" here and "trades::Report" below.
class Report : public QWidget {
    Q_OBJECT
};
}  // namespace positions
namespace trades {
class Report : public QWidget {
    Q_OBJECT
};
}  // namespace trades

namespace {

TEST(WindowRegistry, ModelessWindowIsCreatedOnceAndBroughtForward) {
    WindowRegistry registry;
    int created = 0;
    // Runs only when the registry needs a new window, so the counter shows whether a request
    // reused the open one.
    auto make = [&created]() -> QWidget* {
        ++created;
        return new QWidget;
    };
    QWidget* first = registry.show(QStringLiteral("Parameter"), make, false);
    QWidget* second = registry.show(QStringLiteral("Parameter"), make, false);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isVisible());

    // A QPointer turns null when its object is destroyed, which makes the deletion visible without
    // touching a dangling pointer.
    QPointer<QWidget> watched(first);
    first->close();  // deleted on close; the next command makes a new one
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    QWidget* third = registry.show(QStringLiteral("Parameter"), make, false);
    EXPECT_EQ(created, 2);
    third->close();
}

TEST(WindowRegistry, ModalWindowReturnsWhenClosed) {
    WindowRegistry registry;
    bool sawModal = false;
    QWidget* result = registry.show(
        QStringLiteral("DataTuning"),
        [&sawModal]() -> QWidget* {
            auto* window = new QWidget;
            // A modal show() does not return until the window closes, so the closing has to be
            // queued beforehand. The zero timer fires in the event loop that runs while the window
            // is open; without it the test would hang.
            QTimer::singleShot(0, window, [window, &sawModal] {
                sawModal = window->isModal();
                window->close();
            });
            return window;
        },
        true);
    EXPECT_TRUE(sawModal);
    EXPECT_EQ(result, nullptr) << "closed and gone when the call returns";
}

// The menu command pressed again while its window is being made (its opening reads let the desk
// take input) opens nothing more; once it is open the command brings it forward.
TEST(WindowRegistry, AskedAgainWhileItsWindowIsMadeOpensNothingMore) {
    WindowRegistry registry;
    int created = 0;
    QWidget* meanwhile = nullptr;
    // Declared as std::function, not auto, because the lambda calls show() with itself and so
    // needs a name it can capture by reference.
    std::function<QWidget*()> make = [&]() -> QWidget* {
        ++created;
        // Asks for the same key from inside its own maker. The check on the counter ends the
        // recursion should the registry call the maker again; created would then be 2 and the test
        // would fail instead of overflowing the stack.
        if (created == 1) meanwhile = registry.show(QStringLiteral("Parameter"), make, false);
        return new QWidget;
    };
    QWidget* opened = registry.show(QStringLiteral("Parameter"), make, false);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(meanwhile, nullptr);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(registry.show(QStringLiteral("Parameter"), make, false), opened);
    opened->close();
}

// A maker that returns null stands for a window that failed to open: show() passes the null on and
// the key stays unregistered.
TEST(WindowRegistry, WindowThatCannotOpenLeavesNothingBehind) {
    WindowRegistry registry;
    EXPECT_EQ(registry.show(
                  QStringLiteral("Broken"), []() -> QWidget* { return nullptr; }, false),
              nullptr);
    EXPECT_EQ(registry.find(QStringLiteral("Broken")), nullptr);
}

}  // namespace

TEST(WindowRegistry, WindowsOfOneClassNameInTwoNamespacesAreKeptApart) {
    WindowRegistry registry;
    EXPECT_EQ(WindowRegistry::keyOf<positions::Report>(), QStringLiteral("positions::Report"));
    auto* positionsReport = registry.open<positions::Report>(false);
    auto* tradesReport = registry.open<trades::Report>(false);
    ASSERT_NE(positionsReport, nullptr);
    ASSERT_NE(tradesReport, nullptr) << "the second window is not taken for the first one";
    // The two Report types are unrelated, so their pointers can be compared only as their common
    // base, QWidget.
    EXPECT_NE(static_cast<QWidget*>(positionsReport), static_cast<QWidget*>(tradesReport));
    EXPECT_EQ(registry.find(WindowRegistry::keyOf<positions::Report>()), positionsReport);
    EXPECT_EQ(registry.find(WindowRegistry::keyOf<trades::Report>()), tradesReport);
    EXPECT_EQ(registry.open<positions::Report>(false), positionsReport) << "each is still one window";
    positionsReport->close();
    tradesReport->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(WindowRegistry, OpenRunsTheOpeningStepOnceAndReportsItsFailureOnce) {
    testsupport::MessageRecorder messages;
    WindowRegistry registry;
    // The first argument is the modal flag; the second goes on to the window's constructor as its
    // fail flag.
    OpeningWindow* window = registry.open<OpeningWindow>(false, false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->loads, 1);
    EXPECT_EQ(registry.open<OpeningWindow>(false, false), window) << "the open window is brought forward";
    EXPECT_EQ(window->loads, 1);
    EXPECT_EQ(registry.find(WindowRegistry::keyOf<OpeningWindow>()), window);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Checked before the failing open below, so the single message counted there can only come
    // from that failure.
    EXPECT_TRUE(messages.texts().isEmpty());

    EXPECT_EQ(registry.open<OpeningWindow>(false, true), nullptr);
    EXPECT_EQ(registry.find(WindowRegistry::keyOf<OpeningWindow>()), nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("no such table: sysadm.parameter"));
    EXPECT_EQ(messages.messages[0].title, QStringLiteral("Error"));
}

#include "windowregistry_test.moc"
