// harlix-inspect logs-screen [--language CODE] [--status MEMBER] < OPS: the logs screen's state on
// a fresh log buffer, the environment's store and real settings controller, a stand-in connection
// and a stand-in engine log that replays the last 1,000 lines sent at each attach, as the engine's
// tail does. One JSON line in, one out when its effects are done, with the events it caused.
// With --view the screen itself is shown over the same parts until its window closes.
#include "tools/inspect/commands.h"

#include "core/app_storage.h"
#include "core/l10n/app_locale.h"
#include "core/l10n/strings.h"
#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "data/models/json.h"
#include "design/tolmar_tokens.h"
#include "features/logs/log_buffer.h"
#include "features/logs/screen/dialog_save_picker.h"
#include "features/logs/screen/log_filter.h"
#include "features/logs/screen/logs_screen_state.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/vpn_runtime.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <string>

// The QML module is linked in as a static plugin; without this import the linker may drop it, and
// the screen's QML and types would not be found.
Q_IMPORT_QML_PLUGIN(Harlix_LogsPlugin)

namespace harlix::inspect {

namespace {

// Thrown for an order that cannot be carried out and caught in the command's input loop, which
// prints `text` as that line's error and goes on with the next line.
struct LogsRefusal {
    std::string text;
};

// Turns the event loop by hand until `done` holds or `limit` has passed. `done` is asked first, so
// a condition that already holds gives true even with a zero limit.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The name has to be the exact one `vpnStateName` gives; otherwise the result is none, which the
// callers report as an error.
std::optional<VpnState> vpnStateNamed(const QString& name) {
    for (VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                       VpnState::disconnecting, VpnState::error})
        if (vpnStateName(s) == name) return s;
    return std::nullopt;
}

// Opens `publish` to the command, so that the `status` order can change the connection the
// screen's state listens to.
class ScriptedStatus final : public Notifier<VpnState> {
public:
    explicit ScriptedStatus(VpnState s) : Notifier<VpnState>(s) {}
    void set(VpnState s) { publish(s); }
};

// The engine's log as its tail serves it: every attach first repeats the last lines sent.
class StandinEngineLog {
public:
    // The line is kept whether or not someone listens, then handed on live. With 1,000 lines kept,
    // one more drops the oldest, so a replay is never longer than 1,000.
    void send(const QString& line) {
        sent_.push_back(line);
        while (sent_.size() > 1000) sent_.pop_front();
        if (handler_) handler_(line);
    }
    std::unique_ptr<CoreLogListening> attach(QObject* context, std::function<void(const QString&)> onLine) {
        handler_ = std::move(onLine);
        ++generation_;
        const int at = generation_;
        // Copied now, so a line sent before the timer fires is delivered live and not a second
        // time by the replay.
        const std::deque<QString> replay = sent_;
        // Delivered after the attaching call returns, as the tail's first read is.
        QTimer::singleShot(0, context, [this, at, replay] {
            // Checked again for each line: the listener may detach, or a new one attach, while the
            // replay runs, and the rest of this replay must then not be delivered.
            for (const QString& line : replay)
                if (handler_ && generation_ == at) handler_(line);
        });
        replayed_ = !replay.empty();
        return std::make_unique<Listening>(this, at);
    }
    bool attached() const { return static_cast<bool>(handler_); }
    bool takeReplayed() { return std::exchange(replayed_, false); }

private:
    struct Listening final : CoreLogListening {
        Listening(StandinEngineLog* log, int at) : log_(log), at_(at) {}
        // An old handle must not cut off a newer listener: if attach 1 is followed by attach 2 and
        // handle 1 is then destroyed, 1 differs from 2 and the handler stays. The handle keeps a
        // plain pointer, so the log has to outlive it.
        ~Listening() override {
            if (log_->generation_ == at_) log_->handler_ = nullptr;
        }
        StandinEngineLog* log_;
        int at_;
    };
    std::deque<QString> sent_;
    std::function<void(const QString&)> handler_;
    int generation_ = 0;
    bool replayed_ = false;
};

// Answers the save dialog with the current line's "to".
class ScriptedPicker final : public SaveFilePicker {
public:
    // Anything but a string, null included, leaves the pick without a path.
    Json to = nullptr;
    QCoro::Task<SavePick> pickSavePath(QString suggestedName) override {
        SavePick pick;
        if (to.is_string()) {
            QString path = QString::fromStdString(to.get<std::string>());
            // A trailing slash names a folder: "/tmp/x/" with the suggestion "log.txt" becomes
            // "/tmp/x/log.txt". Other paths are taken whole and the suggestion is ignored.
            if (path.endsWith(QLatin1Char('/'))) path += suggestedName;
            pick.path = path;
        }
        co_return pick;
    }
};

std::optional<LogLevel> levelNamed(const QString& name) {
    for (LogLevel l : {LogLevel::error, LogLevel::warn, LogLevel::info, LogLevel::debug})
        if (memberName(l) == name) return l;
    return std::nullopt;
}

std::string needString(const Json& call, const char* key) {
    const auto it = call.find(key);
    if (it == call.end() || !it->is_string()) throw LogsRefusal{std::string(key) + " is missing"};
    return it->get<std::string>();
}

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect logs-screen [--language CODE] [--status MEMBER] < OPS\n"
                 "       harlix-inspect logs-screen --view [--size WxH] [--language CODE] [--status MEMBER]\n"
                 "           [--feed FILE]   FILE: app and core lines put into the log before it shows\n");
    return 2;
}

// The screen's state, texts as shown.
Json screenJson(const LogsScreenState& state, const Strings& strings) {
    auto button = [&](const char* key, bool enabled) {
        return Json{{"label", toStd(strings.t(key))}, {"enabled", enabled}};
    };
    Json lines = Json::array();
    for (const LogEntry& e : state.listed())
        lines.push_back(
            {{"shown", toStd(shownLine(e, state.showSource()))}, {"level", toStd(memberName(e.level))}});
    // Null for `empty` and `reconnect` means that part is not shown; a reconnect that is shown but
    // disabled is {"enabled": false}. The pause button changes its label with `frozen` and is
    // always enabled.
    return Json{
        {"count", state.count()},
        {"lines", lines},
        {"tagged", state.showSource()},
        {"empty", state.empty() ? Json(toStd(strings.t("logsEmpty"))) : Json(nullptr)},
        {"buttons",
         {{"pause", button(state.frozen() ? "logsFollow" : "logsPause", true)},
          {"copy", button("logsCopy", state.copyEnabled())},
          {"save", button("logsSave", state.copyEnabled())},
          {"clear", button("logsClear", state.clearEnabled())}}},
        {"verbose", state.verbose()},
        {"reconnect", state.reconnectShown() ? Json{{"enabled", state.reconnectEnabled()}} : Json(nullptr)},
        {"attached", state.attached()}};
}

// A feed file's lines ({"op": "app", "level", "text"} or {"op": "core", "line"}) put into the
// log and the engine's tail, which replays them when the screen attaches.
bool feed(const QString& path, LogBuffer& buffer, StandinEngineLog& engine) {
    // Stops at the first bad line and returns false; lines before it have already been put in, so
    // the caller has to give up.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "logs-screen: cannot read %s\n", path.toLocal8Bit().constData());
        return false;
    }
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray text = file.readLine().trimmed();
        // Counted before blank lines are skipped, so the number in a message is the line's place
        // in the file.
        ++number;
        if (text.isEmpty()) continue;
        const std::optional<Json> line = parseJson(text);
        // `value` throws on anything but an object, so bad JSON and other JSON get an empty `op`
        // instead and end in the refusal below.
        const std::string op = line && line->is_object() ? line->value("op", std::string()) : std::string();
        if (op == "core" && line->value("line", Json()).is_string()) {
            engine.send(QString::fromStdString((*line)["line"].get<std::string>()));
        } else if (op == "app" && line->value("text", Json()).is_string() &&
                   levelNamed(QString::fromStdString(line->value("level", std::string())))) {
            buffer.add(LogSource::app,
                       *levelNamed(QString::fromStdString(line->value("level", std::string()))),
                       QString::fromStdString((*line)["text"].get<std::string>()));
        } else {
            std::fprintf(stderr, "logs-screen: line %d of the feed is not an app or core line\n", number);
            return false;
        }
    }
    return true;
}

// The screen in a window over the parts until the window closes; then its state and the events.
int showScreen(ProviderContainer& container, const LogsScreenParts& parts, QSize size, const QString& locale,
               Json& events) {
    // The override and the scope are both in place before the QML is loaded, which is when the
    // screen's state is made and can look them up.
    container.override(logsScreenPartsProvider,
                       [parts](ProviderRef&) { return std::make_shared<const LogsScreenParts>(parts); });
    AppScope::set(&container);
    int code = 0;
    {
        // A block of its own, so that the window and the QML objects in it are destroyed before
        // the scope is cleared.
        QQuickView window;
        window.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(size);
        window.setTitle(QStringLiteral("Harlix logs"));
        window.setColor(TolmarTokens::background());
        window.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Harlix/Logs/LogsScreen.qml")));
        // There is no root object when the QML failed to load, so it is tested before its property
        // is read; a root without the state counts as a failure too.
        auto* state = window.rootObject()
                          ? window.rootObject()->property("logsState").value<LogsScreenState*>()
                          : nullptr;
        if (window.status() != QQuickView::Ready || !state) {
            for (const QQmlError& e : window.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
            code = 1;
        } else {
            state->setLocaleName(locale);
            // Connected before the window shows, so that no toast from its use is missed; the
            // slots write to the caller's `events`, which must outlive the window.
            QObject::connect(
                state, &LogsScreenState::toast, [&events](const QString& key, const QString& text, bool) {
                    events.push_back(
                        {{"toast", key.isEmpty() ? Json(nullptr) : Json(toStd(key))}, {"text", toStd(text)}});
                });
            QObject::connect(state, &LogsScreenState::saveAsked, [&events](const QString& suggested) {
                events.push_back({{"dialog", {{"suggested", toStd(suggested)}}}});
            });
            QObject::connect(state, &LogsScreenState::wrote, [&events](const QString& path) {
                events.push_back({{"wrote", toStd(path)}});
            });
            window.show();
            // Returns when the last window is closed. The state is read right after, while the
            // window object is still alive.
            QGuiApplication::exec();
            Json out = screenJson(*state, Strings(QLocale(locale)));
            out["events"] = events;
            std::printf("%s\n", toStd(dumpJson(out)).c_str());
            std::fflush(stdout);
            state->setActive(false);
        }
    }
    AppScope::set(nullptr);
    return code;
}

}  // namespace

int logsScreenCommand(int argc, char** argv) {
    QString language;
    VpnState status = VpnState::disconnected;
    bool view = false;
    QSize size(420, 860);
    QString feedFile;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--view") {
            view = true;
        } else if (a == "--size" && i + 1 < argc) {
            int w = 0;
            int h = 0;
            // `++i` takes the option's value. "420x860" gives 420 by 860; a missing part, a zero
            // or a negative number ends in the usage text.
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return usage();
            size = QSize(w, h);
        } else if (a == "--feed" && i + 1 < argc) {
            feedFile = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--language" && i + 1 < argc) {
            language = QString::fromUtf8(argv[++i]);
        } else if (a == "--status" && i + 1 < argc) {
            const auto s = vpnStateNamed(QString::fromUtf8(argv[++i]));
            if (!s) return std::fprintf(stderr, "logs-screen: no status %s\n", argv[i]), 2;
            status = *s;
        } else {
            return usage();
        }
    }
    // Without the window, app and core lines come as orders on standard input, so `--feed` is
    // refused there.
    if (!feedFile.isEmpty() && !view) return usage();
    // Static because Qt keeps a reference to argc and the argv pointer for the application's life.
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    // The save dialog is a widget: the view needs a QApplication.
    std::unique_ptr<QCoreApplication> app;
    if (view)
        app = std::make_unique<QApplication>(appArgc, appArgv);
    else
        app = std::make_unique<QCoreApplication>(appArgc, appArgv);
    {
        // The block ends the life of the container, the state and the other parts before `app` is
        // destroyed, as Qt objects should not outlive their application.
        ProviderContainer container;
        std::shared_ptr<SettingsController> settings = container.get(settingsProvider);
        QCoro::waitFor(settings->loaded());
        auto buffer = std::make_shared<LogBuffer>();
        auto connection = std::make_shared<ScriptedStatus>(status);
        auto engine = std::make_shared<StandinEngineLog>();
        auto picker = std::make_shared<ScriptedPicker>();
        Json events = Json::array();

        LogsScreenParts parts;
        parts.buffer = buffer;
        parts.settings = settings;
        parts.connected = [connection] { return *connection->state() == VpnState::connected; };
        parts.connectionChanges = connection;
        parts.reconnectNow = [&events]() -> QCoro::Task<bool> {
            events.push_back({{"reconnectNow", true}});
            co_return true;
        };
        parts.coreLogs = [engine](QObject* context, std::function<void(const QString&)> onLine) {
            return engine->attach(context, std::move(onLine));
        };
        parts.copyText = [&events](const QString& text) { events.push_back({{"clipboard", toStd(text)}}); };
        parts.picker = picker;
        // A name that `appLanguageFromName` does not know falls back to the settings' language
        // without a message, which is why the settings were loaded first.
        const QLocale locale =
            resolveLocale(appLanguageFromName(language).value_or(settings->state()->language));
        if (view) {
            // The window uses the real clipboard and save dialog in place of the scripted ones,
            // but a copy is still recorded as an event.
            parts.copyText = [&events](const QString& text) {
                QGuiApplication::clipboard()->setText(text);
                events.push_back({{"clipboard", toStd(text)}});
            };
            parts.picker = std::make_shared<DialogSavePicker>();
            if (!feedFile.isEmpty() && !feed(feedFile, *buffer, *engine)) return 1;
            return showScreen(container, parts, size, locale.name(), events);
        }

        LogsScreenState state(parts);
        state.setLocaleName(locale.name());
        const Strings strings(locale);
        QObject::connect(
            &state, &LogsScreenState::toast, [&events](const QString& key, const QString& text, bool) {
                events.push_back(
                    {{"toast", key.isEmpty() ? Json(nullptr) : Json(toStd(key))}, {"text", toStd(text)}});
            });
        QObject::connect(&state, &LogsScreenState::saveAsked, [&events](const QString& suggested) {
            events.push_back({{"dialog", {{"suggested", toStd(suggested)}}}});
        });
        QObject::connect(&state, &LogsScreenState::wrote, [&events](const QString& path) {
            events.push_back({{"wrote", toStd(path)}});
        });
        int publications = 0;
        QObject::connect(buffer.get(), &NotifierBase::changed, [&publications] { ++publications; });

        // `before` has to be read ahead of the action: if it is 4 and the buffer publishes once, 5
        // > 4 ends the wait, while a count read too late would wait in vain. After 2 seconds it
        // gives up silently and the line is printed as things stand.
        auto awaitPublication = [&](int before) {
            spinUntil([&] { return publications > before; }, std::chrono::seconds(2));
        };
        // Events are handed out once: the list is emptied after printing, so an output line has
        // those gathered since the last state printed.
        auto print = [&](const Json& in) {
            Json out = {{"in", in}};
            out.update(screenJson(state, strings));
            out["events"] = events;
            std::printf("%s\n", toStd(dumpJson(out)).c_str());
            std::fflush(stdout);
            events = Json::array();
        };

        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            const std::optional<Json> call = parseJson(QString::fromStdString(line));
            try {
                if (!call || !call->is_object()) throw LogsRefusal{"a line is not a JSON object"};
                const std::string op = needString(*call, "op");
                // A missing `value` is null, which the orders that use it either refuse or treat
                // as an empty string.
                const Json value = call->value("value", Json());
                if (op == "app") {
                    // Level and text are both judged before `add` is entered, so a refused order
                    // leaves the log as it was.
                    const auto level = levelNamed(QString::fromStdString(needString(*call, "level")));
                    if (!level) throw LogsRefusal{"no such level"};
                    const int before = publications;
                    buffer->add(LogSource::app, *level, QString::fromStdString(needString(*call, "text")));
                    awaitPublication(before);
                } else if (op == "core") {
                    const int before = publications;
                    engine->send(QString::fromStdString(needString(*call, "line")));
                    // With nobody attached the line is just stored by the engine log and no
                    // publication follows; waiting would cost the full 2 seconds.
                    if (engine->attached()) awaitPublication(before);
                } else if (op == "shown") {
                    if (!value.is_boolean()) throw LogsRefusal{"shown takes a boolean value"};
                    const int before = publications;
                    state.setActive(value.get<bool>());
                    // Only an attach with stored lines has a publication to wait for; showing with
                    // nothing to replay goes straight on.
                    if (engine->takeReplayed()) awaitPublication(before);
                } else if (op == "source") {
                    state.setSource(
                        QString::fromStdString(value.is_string() ? value.get<std::string>() : ""));
                } else if (op == "level") {
                    state.setLevel(QString::fromStdString(value.is_string() ? value.get<std::string>() : ""));
                } else if (op == "verbose") {
                    if (!value.is_boolean()) throw LogsRefusal{"verbose takes a boolean value"};
                    state.setVerbose(value.get<bool>());
                } else if (op == "status") {
                    const auto s = vpnStateNamed(
                        QString::fromStdString(value.is_string() ? value.get<std::string>() : ""));
                    if (!s) throw LogsRefusal{"no such status"};
                    connection->set(*s);
                } else if (op == "press") {
                    const std::string which = needString(*call, "button");
                    if (which == "pause") {
                        state.togglePause();
                    } else if (which == "copy") {
                        state.copy();
                    } else if (which == "save") {
                        // Set before `save`, so the answer is ready when the picker is asked. A
                        // `to` left out resets it to null, so the last save's path is not used
                        // again.
                        picker->to = call->value("to", Json());
                        state.save();
                    } else if (which == "clear") {
                        state.clear();
                    } else if (which == "reconnect") {
                        // Held to what the screen would allow: a hidden or disabled button does
                        // nothing, and the order is still answered with the state.
                        if (state.reconnectShown() && state.reconnectEnabled()) state.reconnectNow();
                    } else {
                        throw LogsRefusal{"no button " + which};
                    }
                } else if (op == "hold") {
                    const Json at = call->value("line", Json());
                    if (!at.is_number_integer()) throw LogsRefusal{"hold takes a line index"};
                    state.copyLine(at.get<int>());
                } else if (op == "wait") {
                    const Json ms = call->value("ms", Json());
                    if (!ms.is_number()) throw LogsRefusal{"wait takes ms"};
                    const auto until = std::chrono::milliseconds(ms.get<int>());
                    // The condition never holds, so this passes the full time while events and
                    // timers run.
                    spinUntil([] { return false; }, until);
                } else if (op != "show") {
                    throw LogsRefusal{"unknown op \"" + op + "\""};
                }
                // Work that an order started may still be running when its call returns; the line
                // is printed once the state is no longer busy, or after the 10 seconds are over.
                spinUntil([&] { return !state.busy(); }, std::chrono::seconds(10));
                // Waits for the store to settle too, so that a reader of the output finds the
                // order's changes stored. `store()` can be null, and then there is nothing to wait
                // for.
                if (const std::shared_ptr<AppStorage> storage = container.get(appStorageProvider);
                    storage->store())
                    QCoro::waitFor(storage->store()->settled());
                QCoreApplication::processEvents();
                print(*call);
            } catch (const LogsRefusal& r) {
                // Input that did not parse is echoed as a string in place of the JSON. `events` is
                // not touched here, so any gathered before a refusal appear with the next state
                // printed.
                std::printf(
                    "%s\n",
                    toStd(dumpJson(Json{{"in", call ? *call : Json(line)}, {"error", r.text}})).c_str());
                std::fflush(stdout);
            }
        }
        state.setActive(false);
    }
    return 0;
}

}  // namespace harlix::inspect
