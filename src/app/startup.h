#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QApplication;
class QQuickView;

namespace harlix {

class InstanceServer;
class ProviderContainer;

// The app's toolkit: a QApplication (the tray's menu is a widget) named as the app, that keeps
// running when its last window closes (the tray and the quit decide when it ends).
std::unique_ptr<QApplication> makeApplication(int& argc, char** argv);

// Qt's platform plugins hold every window update request back 5 ms unless told otherwise, so a
// change between animation ticks (a model step, a pointer move) shows a quarter frame late: a
// 21 ms gap with the software renderer. Asks for a 1 ms hold instead (not none: something that
// asks for a frame in every frame is then held to a thousand a second, not a busy loop), unless
// the user set one. Before the application object is made (the plugin reads it once).
void askFramesWithShortHold();

struct StartupParts {
    ProviderContainer* container = nullptr;  // the process's one; outlives everything
    InstanceServer* instance = nullptr;      // where a second launch's "activated" and "quit" arrive
    std::function<void()> hardExit;          // how the quit ends the process (the app: hardExit())
};

// The start-up routine, in this order: fonts and the animation switch, the container as the view
// tree's, the desktop integration installed (a QQuickView, the exit) and initialised, the device
// form, its orientations, attach, then TolmarApp as the view's root item; the tray once the root's
// first frame is drawn (or a second has passed). Completes when the tray is there. Once per process.
QCoro::Task<void> startApp(StartupParts parts);

// The view that shows the root; null before startApp made it and after the quit destroyed it.
QQuickView* appView();

}  // namespace harlix
