/*
 * Checks which held modifier keys turn multiple selection on: Ctrl, alone or with Shift, does;
 * Shift and Alt without it do not. The rule is first tried on stated modifiers through a stub key
 * state, then on keys pressed through XTEST on an Xvfb display, where multiSelectKeyDown without
 * arguments reads what Qt sees. Presses and readings travel over two separate X connections, so
 * each press is synced before it is read.
 */
#include "features/links/multi_select_key.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

#include <dlfcn.h>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace harlix {
namespace {

struct Held {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool multiSelect;
};
const std::vector<Held> kHeld = {
    {"nothing", {}, false},
    {"Shift", Qt::ShiftModifier, false},
    {"Alt", Qt::AltModifier, false},
    {"Shift and Alt", Qt::ShiftModifier | Qt::AltModifier, false},
    {"Ctrl", Qt::ControlModifier, true},
    {"Ctrl and Shift", Qt::ControlModifier | Qt::ShiftModifier, true},
};

class HeldKeys final : public KeyState {
public:
    explicit HeldKeys(Qt::KeyboardModifiers m) : m_(m) {}
    Qt::KeyboardModifiers modifiersNow() const override { return m_; }

private:
    Qt::KeyboardModifiers m_;
};

TEST(MultiSelectKey, OnlyCtrlSelectsMore) {
    for (const Held& h : kHeld) {
        SCOPED_TRACE(h.name);
        EXPECT_EQ(multiSelectKeyDown(HeldKeys(h.modifiers)), h.multiSelect);
    }
}

// gtest runs a suite's tests in the order they are defined unless told to shuffle, so this one
// stands above the test that creates a QGuiApplication.
TEST(MultiSelectKey, NoKeysWithoutAGuiApplication) {
    EXPECT_FALSE(multiSelectKeyDown()) << "no GUI application in this process yet";
}

// Keys pressed on a real X server through its XTEST extension, read back by the desktop's key state.
class XKeys {
public:
    explicit XKeys(const std::string& display) {
        // Both libraries are loaded at run time; if either is absent, display_ stays null and ok()
        // is false.
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
        sync_ = reinterpret_cast<int (*)(void*, int)>(dlsym(x11_, "XSync"));
        keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11_, "XKeysymToKeycode"));
        fake_ =
            reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"));
        // A display is opened only once all five functions were found, so ok() also means that
        // set() has every pointer it calls.
        if (open_ && close_ && sync_ && keycode_ && fake_) display_ = open_(display.c_str());
    }
    ~XKeys() {
        // close_ points into libX11, so the display is closed before that library is unloaded.
        if (display_) close_(display_);
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }
    bool ok() const { return display_ != nullptr; }
    void set(unsigned long keysym, bool down) {
        fake_(display_, keycode_(display_, keysym), down ? 1 : 0, 0);
        // XSync waits until the server has handled the press; 0 keeps queued events.
        sync_(display_, 0);
    }

private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*sync_)(void*, int) = nullptr;
    unsigned char (*keycode_)(void*, unsigned long) = nullptr;
    int (*fake_)(void*, unsigned, int, unsigned long) = nullptr;
};

constexpr unsigned long kShiftL = 0xffe1, kControlL = 0xffe3, kControlR = 0xffe4, kAltL = 0xffe9;

TEST(MultiSelectKey, ReadsTheKeysHeldOnTheDesktop) {
    test::TempDir dir{"harlix-keys"};
    test::XvfbDisplay x(dir);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    // Qt reads both variables while the application is constructed, so they are set before it.
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, hence static
    // storage.
    static int argc = 1;
    static char name[] = "harlix-test";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    XKeys keys(x.display());
    ASSERT_TRUE(keys.ok()) << "no XTEST on the display";

    struct Case {
        const char* name;
        std::vector<unsigned long> held;
        bool multiSelect;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, false},
        {"left Ctrl", {kControlL}, true},
        {"right Ctrl", {kControlR}, true},
        {"Shift", {kShiftL}, false},
        {"Alt", {kAltL}, false},
        {"Shift and Alt", {kShiftL, kAltL}, false},
        {"Ctrl with Shift", {kControlL, kShiftL}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned long k : c.held) keys.set(k, true);
        EXPECT_EQ(multiSelectKeyDown(), c.multiSelect);
        // The server keeps a key down until it is released: a left Ctrl still held would make the
        // Shift case read true.
        for (unsigned long k : c.held) keys.set(k, false);
        EXPECT_FALSE(multiSelectKeyDown()) << "released";
    }
}

}  // namespace
}  // namespace harlix
