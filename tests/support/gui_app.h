#pragma once

// Header-only so the test-support library stays free of Qt; include it from GUI-side tests.
#include <QGuiApplication>

#include <cstdlib>

namespace harlix::test {

// The one QGuiApplication of a test program, made on first use on the offscreen platform with
// Qt Quick's software renderer, so scenes render without a display or a GPU.
inline QGuiApplication& guiApp() {
    static int argc = 1;
    static char name[] = "harlix-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_QUICK_BACKEND", "software", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

}  // namespace harlix::test
