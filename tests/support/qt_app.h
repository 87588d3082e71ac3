#pragma once

// Header-only so the test-support library stays free of Qt; include it from app-side tests.
#include <QCoreApplication>
#include <QCoro/QCoroTask>

namespace harlix::test {

// The one QCoreApplication of a test program, made on first use (event loops need it).
inline QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "harlix-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    return *QCoreApplication::instance();
}

// Runs the event loop until the task completes (tests may wait; the app never does).
template <typename T>
T await(QCoro::Task<T>&& task) {
    qtApp();
    return QCoro::waitFor(std::move(task));
}

}  // namespace harlix::test
