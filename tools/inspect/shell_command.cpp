// harlix-inspect shell: the window's fitted sizes, the layout mode, the allowed orientations and
// the app's activity, as the app decides them; chrome and text rules go to the shell kit.
#include "tools/inspect/commands.h"

#include "core/desktop/window_fit.h"
#include "core/device_form.h"
#include "core/state/app_activity.h"
#include "data/models/json.h"
#include "platform/screen_facts.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace harlix::inspect {

namespace {

// Flushes after each line, so a program reading through a pipe gets the answer at once and not
// when the buffer fills.
void printLine(const Json& line) {
    const std::string text = toStd(dumpJson(line));
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

int refuse(const char* why) {
    std::fprintf(stderr, "shell: %s\n", why);
    return 2;
}

// The whole text must be a number. end equal to text means nothing was read, as with an empty
// argument, and a character left over rejects input such as 12px. 1e3 is accepted as 1000.
std::optional<double> numberOf(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0') return std::nullopt;
    return value;
}

// Casting to int and back shows whether a fraction was lost: 12.5 becomes 12 and is rejected,
// while 1280.0 is accepted as 1280.
std::optional<int> wholeOf(const char* text) {
    auto value = numberOf(text);
    if (!value || *value != static_cast<double>(static_cast<int>(*value))) return std::nullopt;
    return static_cast<int>(*value);
}

// One variable that is set and not empty is enough. A platform chosen through QT_QPA_PLATFORM
// counts even where no display is named.
bool hasDisplay() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// A GUI application when there is a display to open, so the screens can be asked; else none.
std::unique_ptr<QGuiApplication> guiApp() {
    // Qt ends the process when it cannot open a platform, so the environment is checked before the
    // application is made.
    if (!hasDisplay()) return nullptr;
    // Static because Qt keeps referring to the count and the arguments while the application
    // lives, and the application is returned to the caller.
    static int argc = 1;
    static char name[] = "harlix-inspect";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

Json sizeJson(QSize size) { return Json::array({size.width(), size.height()}); }

// Prints the size each window form would get in one visible area. Two arguments give the area, and
// none takes it from the primary screen, so the same rule can be tried without that screen. The
// order of each pair is width, then height.
int fit(int argc, char** argv) {
    std::optional<QSize> area;
    std::unique_ptr<QGuiApplication> app;
    if (argc == 2) {
        auto w = wholeOf(argv[0]);
        auto h = wholeOf(argv[1]);
        if (!w || !h) return refuse("fit takes a width and a height in whole logical pixels");
        area = QSize(*w, *h);
    } else if (argc == 0) {
        // The application is held in a variable of the whole function, so it is still alive when
        // the screen is asked on the next line.
        app = guiApp();
        area = primaryVisibleArea();
    } else {
        return refuse("fit [W H]");
    }
    printLine({{"landscape", sizeJson(fittedSize(requestedSize(WindowForm::landscape), area))},
               {"portrait", sizeJson(fittedSize(requestedSize(WindowForm::portrait), area))}});
    return 0;
}

// Takes fractions, unlike fit, because the rule works on a QSizeF.
int mode(int argc, char** argv) {
    if (argc != 2) return refuse("mode W H");
    auto w = numberOf(argv[0]);
    auto h = numberOf(argv[1]);
    if (!w || !h) return refuse("mode takes two numbers");
    printLine({{"mode", toStd(layoutModeName(DeviceForm::modeFor(QSizeF(*w, *h))))}});
    return 0;
}

// Three arguments describe a single screen made up for the test; none reads the real screens. The
// list is printed in the order the rule returns it.
int orientations(int argc, char** argv) {
    std::vector<ScreenFacts> screens;
    std::unique_ptr<QGuiApplication> app;
    if (argc == 3) {
        auto w = numberOf(argv[0]);
        auto h = numberOf(argv[1]);
        auto ratio = numberOf(argv[2]);
        if (!w || !h || !ratio) return refuse("orientations takes a physical width, height and pixel ratio");
        screens.push_back(ScreenFacts{QSizeF(*w, *h), *ratio});
    } else if (argc == 0) {
        app = guiApp();
        screens = screenFacts();
    } else {
        return refuse("orientations [W H DPR]");
    }
    Json list = Json::array();
    for (ScreenOrientation o : DeviceForm::allowedOrientations(screens))
        list.push_back(toStd(screenOrientationName(o)));
    printLine({{"orientations", list}});
    return 0;
}

// Applies the events from left to right to the one shared activity state, so each line shows the
// sum of the events so far. An unknown event stops the run with 2, after the lines of the earlier
// events have been printed.
int activity(int argc, char** argv) {
    if (argc == 0) return refuse("activity EVENT...");
    int changes = 0;
    QObject::connect(&AppActivity::current(), &NotifierBase::changed, [&changes] { ++changes; });
    for (int i = 0; i < argc; ++i) {
        const std::string event = argv[i];
        // The count before the event is compared with the count after it, so "notified" is true
        // whether the signal came once or several times.
        const int before = changes;
        if (event == "shown" || event == "restored") {
            AppActivity::windowShown();
        } else if (event == "hidden" || event == "minimised") {
            AppActivity::windowHidden();
        } else if (event == "blurred") {
            AppActivity::windowBlurred();
        } else if (event.rfind("life:", 0) == 0) {
            // The prefix is five characters long, so life:paused passes on paused. rfind with
            // position 0 matches only at the start of the text.
            auto state = lifecycleStateFromName(toQ(event.substr(5)));
            if (!state) return refuse("life: takes resumed, inactive, hidden, paused or detached");
            AppActivity::apply(*state);
        } else {
            std::fprintf(stderr, "shell: unknown activity event %s\n", event.c_str());
            return 2;
        }
        const AppActivityState& now = AppActivity::current().value();
        printLine({{"visible", now.visible}, {"focused", now.focused}, {"notified", changes != before}});
    }
    return 0;
}

}  // namespace

int shellCommand(int argc, char** argv) {
    if (argc < 1) return refuse("shell fit|mode|orientations|chrome|latin-digits|ltr-run|activity|nav ...");
    const std::string sub = argv[0];
    // These three pass on the full argument list, so the receiver still finds the subcommand's
    // name in argv[0]. The branches below drop it and pass just what follows.
    if (sub == "chrome" || sub == "latin-digits" || sub == "ltr-run") return shellKitCommand(argc, argv);
    if (sub == "fit") return fit(argc - 1, argv + 1);
    if (sub == "mode") return mode(argc - 1, argv + 1);
    if (sub == "orientations") return orientations(argc - 1, argv + 1);
    if (sub == "activity") return activity(argc - 1, argv + 1);
    if (sub == "nav") return shellNavCommand(argc - 1, argv + 1);
    return refuse("shell fit|mode|orientations|chrome|latin-digits|ltr-run|activity|nav ...");
}

}  // namespace harlix::inspect
