#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/ui/windowregistry.h"

namespace {

TEST(WindowRegistry, ModelessWindowIsCreatedOnceAndBroughtForward) {
    WindowRegistry registry;
    int created = 0;
    auto make = [&created]() -> QWidget* {
        ++created;
        return new QWidget;
    };
    QWidget* first = registry.show(QStringLiteral("Parameter"), make, false);
    QWidget* second = registry.show(QStringLiteral("Parameter"), make, false);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isVisible());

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

TEST(WindowRegistry, WindowThatCannotOpenLeavesNothingBehind) {
    WindowRegistry registry;
    EXPECT_EQ(registry.show(QStringLiteral("Broken"), []() -> QWidget* { return nullptr; }, false), nullptr);
    EXPECT_EQ(registry.find(QStringLiteral("Broken")), nullptr);
}

}  // namespace
