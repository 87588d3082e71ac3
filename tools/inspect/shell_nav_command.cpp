// harlix-inspect shell nav: the portrait dashboard's and the landscape shell's navigation as the
// app's states decide it, one event a line on stdin and one JSON line after each event's frame.
#include "tools/inspect/commands.h"

#include "app/shells/dashboard_screen_state.h"
#include "app/shells/floating_nav_model.h"
#include "app/shells/landscape_shell_state.h"
#include "core/desktop/app_boot.h"
#include "core/providers/app_scope.h"
#include "core/state/notifier.h"
#include "data/models/json.h"
#include "design/tolmar_tokens.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickView>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect shell nav [--tv] [--language CODE] [--size W H] < EVENTS\n"
        "       harlix-inspect shell nav --view [--tv] [--size W H]\n"
        "  events: size W H | key SEQ | back | pane-back | header DEST | nav I | drag X | release |\n"
        "          tab NAME | speed full|noVerdict|hidden | restored SUBS IMPORTED\n"
        "  prints the start state, then after each event's frame {\"in\", \"layout\", \"dest\", \"tab\",\n"
        "  \"page\", \"bar\", \"index\", \"header\", \"column\", \"slot\", \"slide\", \"back\"}\n"
        "  --view: the dashboard on a display over the environment's data until its window closes,\n"
        "  then {\"tab\", \"dest\"}\n");
    return 2;
}

// A notifier the session can write to from outside: set() publishes a new value to listeners, and
// value() reads the current one. It stands in for the app's speed mode and locale so that the run
// decides when they change.
template <typename T>
class HandValue final : public Notifier<T> {
public:
    explicit HandValue(T initial) : Notifier<T>(std::move(initial)) {}
    const T& value() const { return *this->state(); }
    void set(T next) { this->publish(std::move(next)); }
};

// The stores' load, completed by a "restored" event.
class StoreLoad final : public QObject {
    Q_OBJECT
public:
    // The counts are stored before the signal goes out because a waiting task reads them as soon
    // as it resumes. A second call replaces the counts, which a shell made later then reads.
    void finish(StoreCounts c) {
        counts = c;
        ended = true;
        Q_EMIT done();
    }
    // The run ends before the stores did: the wait ends with nothing.
    void abandon() {
        // Without this test a load that had already finished would signal twice. The counts stay
        // empty here, and the waiting task passes that on as no result.
        if (ended) return;
        ended = true;
        Q_EMIT done();
    }
    std::optional<StoreCounts> counts;
    // Remembers that the signal has gone out, for a shell that is created afterwards and could not
    // hear it.
    bool ended = false;
Q_SIGNALS:
    void done();
};

std::optional<SpeedTestMode> speedNamed(const std::string& name) {
    if (name == "full") return SpeedTestMode::full;
    if (name == "noVerdict") return SpeedTestMode::noVerdict;
    if (name == "hidden") return SpeedTestMode::hidden;
    return std::nullopt;
}

// Accepts a text only when all of it is a number: "12.5" gives 12.5, while "12px" stops at the p
// and gives nothing. The empty text needs its own test, since strtod would stop at its terminator
// and make it look like a valid 0.
std::optional<double> numberOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return value;
}

// Gives queued work its turn before any state is read. Several passes are made because a handler
// run in one pass may queue more work for the next. It does not wait for timers that are not yet
// due.
void afterFrame() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// One run of the navigation states. apply() feeds an event to them and line() reads back the
// result, so the two are called in turn. An application object must exist first, because frames
// are passes of the event loop.
class Session {
public:
    // Both hand-set values are made first since sources() copies their pointers, and the parts and
    // size are in place before the dashboard starts. The closing follow() builds the landscape
    // shell if the starting size calls for one.
    Session(bool tv, QLocale locale, QSizeF size) {
        speed_ = std::make_shared<HandValue<SpeedTestMode>>(SpeedTestMode::full);
        locale_ = std::make_shared<HandValue<QLocale>>(std::move(locale));
        DashboardParts parts;
        parts.shell = sources();
        parts.tvDevice = tv;
        dashboard_.useParts(std::move(parts));
        dashboard_.setSize(size);
        dashboard_.start();
        nav_.setReduceMotion(false);
        // A position chosen inside the bar model takes the same road as the "nav" event, so
        // "release" only has to let go of the bar.
        QObject::connect(&nav_, &FloatingNavModel::chosen, &dashboard_, &DashboardScreenState::choose);
        follow();
        afterFrame();
    }

    ~Session() {
        // A task may still be waiting on load_. Waking it here and giving it a turn lets it end
        // while the members still exist, as they are destroyed after this body.
        load_.abandon();
        afterFrame();
    }

    // One event; an error text when it is not one.
    std::optional<std::string> apply(const std::string& line) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        // Missing words leave these empty, which numberOf() and the name lookups below turn into
        // an error text.
        std::string a, b, rest;
        in >> a >> b;
        std::getline(in, rest);
        // The outcome belongs to the event that asked for it. Left in place, it would show up
        // again in the lines of later events.
        back_.reset();
        if (verb == "size") {
            auto w = numberOf(a), h = numberOf(b);
            if (!w || !h) return "size takes W H";
            dashboard_.setSize({*w, *h});
        } else if (verb == "key") {
            if (a.empty()) return "key takes a key sequence";
            // The round trip brings different spellings to one form, so "ctrl+k" becomes "Ctrl+K"
            // before it is compared or triggered.
            const QString seq =
                QKeySequence::fromString(QString::fromStdString(a), QKeySequence::PortableText)
                    .toString(QKeySequence::PortableText);
            key(seq);
        } else if (verb == "back") {
            backRequest();
        } else if (verb == "pane-back") {
            // Does nothing in portrait or when the connect pane is already shown, yet the event
            // still counts as valid and gets its line.
            if (shell_ && shell_->shown() != ShellDest::connect) shell_->go(ShellDest::connect);
        } else if (verb == "header") {
            auto dest = shellDestNamed(QString::fromStdString(a));
            if (!dest) return "header takes a destination";
            if (shell_) {
                // The toggle goes through the buttons the shell has at this moment, so a
                // destination that exists but has no button changes nothing.
                for (const HeaderButton& button : shell_->buttons()) {
                    if (button.dest == *dest) shell_->toggle(QString::fromStdString(a));
                }
            }
        } else if (verb == "nav") {
            auto i = numberOf(a);
            if (!i) return "nav takes a position";
            // The fraction is cut off, so "nav 1.9" chooses position 1. In landscape the event is
            // accepted and ignored.
            if (dashboard_.portrait()) dashboard_.choose(static_cast<int>(*i));
        } else if (verb == "drag") {
            auto x = numberOf(a);
            if (!x) return "drag takes an x";
            if (dashboard_.portrait()) nav_.dragTo(*x);
        } else if (verb == "release") {
            if (dashboard_.portrait()) nav_.release();
        } else if (verb == "tab") {
            auto tab = navTabNamed(QString::fromStdString(a));
            if (!tab) return "tab takes home, subs, configs, logs, settings or speed";
            // Set on the shared provider rather than on the dashboard, so it works in either
            // layout.
            container_.set(dashboardTabProvider, *tab);
        } else if (verb == "speed") {
            auto mode = speedNamed(a);
            if (!mode) return "speed takes full, noVerdict or hidden";
            speed_->set(*mode);
        } else if (verb == "restored") {
            auto subs = numberOf(a), imported = numberOf(b);
            if (!subs || !imported) return "restored takes SUBS IMPORTED";
            load_.finish({static_cast<int>(*subs), static_cast<int>(*imported)});
        } else {
            return "unknown event \"" + verb + "\"";
        }
        // The order matters: the event's queued work settles, then the bar and shell are brought
        // into step with the dashboard, then leftover bar motion is ended so the printed position
        // does not depend on timing. A bar still being dragged keeps its place.
        afterFrame();
        follow();
        if (!nav_.dragging()) nav_.finishMotion();
        return std::nullopt;
    }

    // Reports the same set of keys in both layouts and uses null for what the current one lacks:
    // page, bar, index and slot in landscape, header and column in portrait. The start line passes
    // null as its input.
    Json line(const Json& in) {
        follow();
        Json out = Json::object();
        out["in"] = in;
        out["layout"] = toStd(dashboard_.layoutName());
        // A live shell answers for itself. In portrait there is none, so the shared provider's
        // value is printed.
        out["dest"] = toStd(shellDestName(shell_ ? shell_->shown() : container_.get(shellDestProvider)));
        out["tab"] = toStd(navTabName(container_.get(dashboardTabProvider)));
        const bool portrait = dashboard_.portrait();
        out["page"] = portrait ? Json(dashboard_.page()) : Json(nullptr);
        Json bar = Json::array();
        if (portrait) {
            for (const QVariant& item : dashboard_.barItems()) {
                const QVariantMap m = item.toMap();
                bar.push_back({{"tab", toStd(m.value("tab").toString())},
                               {"label", toStd(m.value("label").toString())}});
            }
        }
        out["bar"] = portrait ? bar : Json(nullptr);
        out["index"] = portrait ? Json(dashboard_.barIndex()) : Json(nullptr);
        if (shell_) {
            Json header = Json::array();
            for (const ShellHeaderButtonRow& b : shell_->headerButtons())
                header.push_back(
                    {{"dest", toStd(b.dest)}, {"tooltip", toStd(b.tooltipText)}, {"active", b.current}});
            out["header"] = header;
            out["column"] = shell_->columnWidth(dashboard_.size().width());
        } else {
            out["header"] = nullptr;
            out["column"] = nullptr;
        }
        if (portrait) {
            out["slot"] = {{"width", nav_.slotW()}, {"pos", nav_.pos()}, {"dragging", nav_.dragging()}};
        } else {
            out["slot"] = nullptr;
        }
        // A direction means something only while there is a page being left, so without one this
        // is null rather than a stale value.
        out["slide"] = portrait && dashboard_.fromPage() ? Json(dashboard_.slideDir()) : Json(nullptr);
        out["back"] = back_ ? Json(*back_) : Json(nullptr);
        return out;
    }

private:
    // The getters hold their own shared pointers and read the value when called, so they see later
    // set() calls and do not depend on this object's fields. Each getter is paired with the
    // notifier it reads from.
    ShellSources sources() {
        ShellSources s;
        s.container = &container_;
        auto speed = speed_;
        s.speedMode = [speed] { return speed->value(); };
        s.speedModeChanges = speed_;
        auto locale = locale_;
        s.locale = [locale] { return locale->value(); };
        s.localeChanges = locale_;
        return s;
    }

    // The shell exists while the layout is not portrait, made anew when the window widens again.
    void follow() {
        // The bar's width, direction and count go in before the index, so the index is not applied
        // against an older count.
        nav_.setScreenWidth(dashboard_.size().width());
        nav_.setRtl(dashboard_.rtl());
        nav_.setCount(static_cast<int>(dashboard_.bar().size()));
        nav_.setIndex(dashboard_.barIndex());
        if (dashboard_.portrait()) {
            shell_.reset();
            return;
        }
        // An existing shell is kept from event to event, so the state it has built up lasts as
        // long as the layout stays wide.
        if (shell_) return;
        shell_ = std::make_unique<LandscapeShellState>();
        LandscapeShellParts parts;
        parts.shell = sources();
        StoreLoad* load = &load_;
        parts.restored = [load]() -> QCoro::Task<std::optional<StoreCounts>> {
            // Waits only if the load is still open. A shell made after the "restored" event would
            // otherwise wait for a signal that has already passed.
            if (!load->ended) co_await qCoro(load, &StoreLoad::done);
            std::optional<StoreCounts> counts = load->counts;
            co_return counts;
        };
        shell_->useParts(std::move(parts));
        shell_->setTv(dashboard_.tv());
        shell_->start();
        // Lets the work queued by start() run, so the first line printed for this shell shows it
        // settled.
        afterFrame();
    }

    void key(const QString& seq) {
        // Escape is the back request in both layouts; the shell's other keys are its shortcuts.
        if (seq == QLatin1String("Esc") || seq == QLatin1String("Back")) {
            backRequest();
            return;
        }
        // In portrait there is no shell to take shortcuts, so such a key has no effect.
        if (shell_) shell_->trigger(seq);
    }

    void backRequest() {
        // The shell takes the request whenever it exists, and the dashboard answers in portrait.
        // The outcome is kept for the next printed line.
        const QString outcome = shell_ ? shell_->back() : dashboard_.back();
        back_ = toStd(outcome);
    }

    // Declared first and so destroyed last: the dashboard and shell are handed a pointer to it
    // through their sources.
    ProviderContainer container_;
    std::shared_ptr<HandValue<SpeedTestMode>> speed_;
    std::shared_ptr<HandValue<QLocale>> locale_;
    DashboardScreenState dashboard_;
    FloatingNavModel nav_;
    std::unique_ptr<LandscapeShellState> shell_;
    StoreLoad load_;
    std::optional<std::string> back_;
};

// Wraps the boot awaitable in a task that waitFor() can run to its end, with the caller keeping
// the container alive meanwhile.
QCoro::Task<void> booted(ProviderContainer* c) {
    auto booting = c->get(appBootProvider);
    co_await booting;
}

// The real dashboard over the app's container until its window is closed; a screen reader's
// test reads and presses it. Prints where it was left.
int showView(bool tv, QSizeF size) {
    // Qt keeps a reference to the count and the argument array, so both must live as long as the
    // application object.
    int appArgc = 1;
    char appName[] = "harlix-inspect";
    char* appArgv[] = {appName, nullptr};
    QGuiApplication app(appArgc, appArgv);
    int code = 0;
    {
        // This scope ends the container before the application object, and the inner one ends the
        // window before the container and while AppScope still points at it.
        ProviderContainer container;
        QCoro::waitFor(booted(&container));
        if (tv) {
            // Installed before the window loads, so the view's first read of the parts sees it.
            // The app's own parts are taken over with just the TV flag changed.
            container.override(dashboardPartsProvider, [](ProviderRef& ref) {
                DashboardParts parts = dashboardPartsOf(ref.container());
                parts.tvDevice = true;
                return std::make_shared<const DashboardParts>(std::move(parts));
            });
        }
        AppScope::set(&container);
        {
            QQuickView window;
            window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
            window.setResizeMode(QQuickView::SizeRootObjectToView);
            window.resize(size.toSize());
            window.setTitle(QStringLiteral("Harlix"));
            window.setColor(TolmarTokens::background());  // as the app's root paints below the shells
            window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Harlix/App/Shells/DashboardView.qml")));
            // A view that failed to load is reported on stderr with exit code 1, and no result
            // line is printed.
            if (window.status() != QQuickView::Ready || !window.rootObject()) {
                for (const QQmlError& e : window.errors())
                    std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
                code = 1;
            } else {
                window.show();
                QGuiApplication::exec();
                const Json out{{"tab", toStd(navTabName(container.get(dashboardTabProvider)))},
                               {"dest", toStd(shellDestName(container.get(shellDestProvider)))}};
                std::printf("%s\n", toStd(dumpJson(out)).c_str());
                std::fflush(stdout);
            }
        }
        AppScope::set(nullptr);
    }
    return code;
}

}  // namespace

int shellNavCommand(int argc, char** argv) {
    bool tv = false;
    QString language = QStringLiteral("en");
    QSizeF size(360, 750);
    bool view = false;
    // An option that lacks its values falls through to the last branch, so "--size 800" on its own
    // prints the usage text.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--view") == 0) {
            view = true;
        } else if (std::strcmp(argv[i], "--tv") == 0) {
            tv = true;
        } else if (std::strcmp(argv[i], "--language") == 0 && i + 1 < argc) {
            language = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 2 < argc) {
            auto w = numberOf(argv[i + 1]), h = numberOf(argv[i + 2]);
            if (!w || !h) return usage();
            size = QSizeF(*w, *h);
            i += 2;
        } else {
            return usage();
        }
    }
    // Branches off before the application object below is made, because the view needs a
    // QGuiApplication and a process may hold one application object at a time.
    if (view) return showView(tv, size);
    int appArgc = 1;
    char appName[] = "harlix-inspect";
    char* appArgv[] = {appName, nullptr};
    QCoreApplication app(appArgc, appArgv);
    Session session(tv, QLocale(language), size);
    auto print = [](const Json& j) {
        std::printf("%s\n", toStd(dumpJson(j)).c_str());
        // Flushed line by line so that a program on the other end of a pipe can read the answer
        // before it sends the next event.
        std::fflush(stdout);
    };
    print(session.line(nullptr));
    std::string text;
    while (std::getline(std::cin, text)) {
        if (text.empty()) continue;
        // A bad event ends the run with 2. Lines already printed for earlier events stand.
        if (auto error = session.apply(text)) {
            std::fprintf(stderr, "shell nav: %s\n", error->c_str());
            return 2;
        }
        print(session.line(text));
    }
    return 0;
}

}  // namespace harlix::inspect

#include "shell_nav_command.moc"
