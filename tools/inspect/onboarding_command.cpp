// harlix-inspect onboarding [--ask-notifications] < EVENTS: the first-run wizard's state on the
// environment's store and settings, driven by one event a line: `tap KEY` (a button's text key),
// `language V`, `look NAME`, `accent NAME`, `page N` (the page provider), `recreate` (the view
// made anew). One JSON line per event, then one more ("in" null) once every write has ended.
#include "tools/inspect/commands.h"

#include "core/app_storage.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "data/models/json.h"
#include "features/connect/dashboard_requests.h"
#include "features/onboarding/onboarding_state.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace harlix::inspect {

namespace {

// Polls done() while running the event loop in slices of at most 5 ms, and gives up once the limit
// has passed. Nothing is returned, so a caller that must tell success from time-out has to test
// its condition again.
void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// An empty key prints as null, not as an empty string.
Json keyOrNull(const QString& key) { return key.isEmpty() ? Json(nullptr) : Json(toStd(key)); }

// Takes a snapshot at the moment of the call. The done count and the add-sheet flag are passed in
// because they are kept outside the wizard's state.
Json lineOf(const Json& in, const OnboardingState& state, const AppSettings& s, int done, bool openAdd) {
    Json steps = Json::array();
    for (const QString& name : state.stepNames()) steps.push_back(toStd(name));
    return {{"in", in},
            {"step", toStd(state.stepName())},
            {"index", state.index()},
            {"steps", steps},
            {"skip", state.skipShown()},
            {"secondary", keyOrNull(state.secondaryKey())},
            {"primary", keyOrNull(state.primaryKey())},
            {"look", toStd(state.lookName())},
            {"settings",
             {{"language", toStd(memberName(s.language))},
              {"themeMode", toStd(memberName(s.themeMode))},
              {"darkPalette", toStd(memberName(s.darkPalette))},
              {"accent", toStd(memberName(s.accent))},
              {"onboardingDone", s.onboardingDone}}},
            {"done", done},
            {"openAdd", openAdd}};
}

}  // namespace

// The loop starts at index 0, so argv holds just the arguments after the command's name. A wrong
// one ends with code 2 before any event is read; an unknown event later on leaves the exit code at
// 0.
int onboardingCommand(int argc, char** argv) {
    bool ask = false;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--ask-notifications") {
            ask = true;
        } else {
            std::fprintf(stderr, "usage: harlix-inspect onboarding [--ask-notifications] < EVENTS\n");
            return 2;
        }
    }
    // QCoreApplication keeps references to argc and argv, so these must live at least as long as
    // the application object.
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);
    {
        // This block ends before the application object does, so the container, settings and
        // wizard are destroyed while Qt's event handling still exists.
        ProviderContainer container;
        // Set before the parts and the wizard are made, so that the value is in place from their
        // start.
        if (ask) container.set(_onbAskNotificationsProvider, true);
        std::shared_ptr<SettingsController> settings = container.get(settingsProvider);
        // Runs the event loop until the stored settings are in. Without this wait the first lines
        // could show values from before the load.
        QCoro::waitFor(settings->loaded());
        // No native host answers the notifications request here.
        OnboardingParts parts = onboardingPartsOf(container);
        // Counted outside the wizard, so `recreate` doesn't reset it: one finish before and one
        // after a recreate print as 2.
        int done = 0;
        std::vector<std::unique_ptr<OnboardingState>> gone;
        // Makes each wizard from the same parts and hooks its done signal to the shared counter.
        // The connection ends with the wizard that sends it.
        auto make = [&] {
            auto s = std::make_unique<OnboardingState>(parts);
            QObject::connect(s.get(), &OnboardingState::done, [&done] { ++done; });
            return s;
        };
        std::unique_ptr<OnboardingState> state = make();
        // Holds references, so it prints the wizard that is current at the call, also after a
        // `recreate`. The flush lets a reader on a pipe see each line before it sends the next
        // event.
        auto print = [&](const Json& in) {
            std::printf("%s\n", toStd(dumpJson(lineOf(in, *state, *settings->state(), done,
                                                      container.get(openAddSheetOnHomeProvider))))
                                    .c_str());
            std::fflush(stdout);
        };
        std::string line;
        while (std::getline(std::cin, line)) {
            // A blank line is no event and prints nothing.
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            const QString text = QString::fromStdString(line).trimmed();
            const QString verb = text.section(QLatin1Char(' '), 0, 0);
            // All that follows the first space, trimmed: `look   X` gives the verb "look" and the
            // argument "X". A tab doesn't part the two.
            const QString arg = text.section(QLatin1Char(' '), 1).trimmed();
            if (verb == QLatin1String("tap")) {
                state->tap(arg);
            } else if (verb == QLatin1String("language")) {
                state->pickLanguage(arg);
            } else if (verb == QLatin1String("look")) {
                state->pickLook(arg);
            } else if (verb == QLatin1String("accent")) {
                // The wizard takes a position in kAppAccents, not a name, so the name is turned
                // into a member and then looked up. An unknown name changes nothing, but its line
                // is still printed.
                if (const auto accent = appAccentFromName(arg))
                    for (std::size_t i = 0; i < kAppAccents.size(); ++i)
                        if (kAppAccents[i] == *accent) state->pickAccent(static_cast<int>(i));
            } else if (verb == QLatin1String("page")) {
                bool ok = false;
                const int page = arg.toInt(&ok);
                // Text that isn't a whole number, such as "2x", leaves the page as it was.
                if (ok) container.set(_onbPageProvider, page);
            } else if (verb == QLatin1String("recreate")) {
                // The old view is gone: what it still awaits no longer calls back.
                state = make();
            } else {
                std::fprintf(stderr, "onboarding: unknown event \"%s\"\n", line.c_str());
            }
            // Lets work that is already queued run before the line is printed. A write that takes
            // longer may show only in a later line.
            QCoreApplication::processEvents();
            print(toStd(text));
        }
        // The wizard's own writes come first, since they may still hand work to the store that is
        // waited for next. After ten seconds the command goes on regardless.
        spinUntil([&] { return state->pendingWrites() == 0; }, std::chrono::seconds(10));
        if (const std::shared_ptr<AppStorage> storage = container.get(appStorageProvider); storage->store())
            QCoro::waitFor(storage->store()->settled());
        // Delivers what the finished writes have queued, so that the closing line includes it.
        QCoreApplication::processEvents();
        print(nullptr);
        state.reset();
    }
    return 0;
}

}  // namespace harlix::inspect
