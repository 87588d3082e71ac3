// harlix-inspect vpn: the app's connection controller over the real providers, settings, stores
// and tunnel core, on the environment's data file and service. After the settings load it reads a
// command per line from standard input and starts each at once, without waiting for earlier ones:
//   connect LINK | best REMARK LINK... | disconnect | retry | reconnect | foreground | switch LINK |
//   relabel REMARK LINK | mode tun|proxy | select none | select KEY LABEL [CANDIDATE...] | speed |
//   speed-cancel | show KEY | quit
// End of input and SIGTERM are quit: the quit's steps with their limits beside a 12 s hard exit.
// connect, best and disconnect go through the connect gate; select sets the connect dock's choice;
// speed runs the speed-test controller. Output, one JSON object a line with "t" (ms since start):
// "vpn" (each published record, with "proxy"), "log", "toast", "speed", "done" (the command word
// and "result"; speed adds "blocker"), "stored".
#include "tools/inspect/commands.h"
#include "tools/inspect/line_session.h"
#include "tools/inspect/stop_signals.h"

#include "core/app_storage.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "data/models/json.h"
#include "features/configs/config_entry.h"
#include "features/configs/configs_controller_provider.h"
#include "features/connect/ad_gate_provider.h"
#include "features/connect/gate_notices.h"
#include "features/connect/selected_connect.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_providers.h"
#include "features/speed/speed_providers.h"
#include "features/vpn/proxy_mode/change_connection_mode.h"
#include "features/vpn/vpn_controller_provider.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/runtime/proxy_mode_core.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harlix::inspect {

namespace {

using namespace std::chrono_literals;

// The static lives inside the function, so all callers share one clock; vpnCommand starts it, and
// elapsed() has no meaning before that.
QElapsedTimer& sinceStart() {
    static QElapsedTimer clock;
    return clock;
}

// dump() without an indent puts the object on one line and escapes newlines inside texts, which
// keeps one object per output line. A "t" key in the given line would replace the time set here.
void emitLine(Json line) {
    Json out = Json::object();
    out["t"] = sinceStart().elapsed();
    for (auto& [key, value] : line.items()) out[key] = value;
    std::printf("%s\n", out.dump().c_str());
    // Standard output is block-buffered when it is a pipe; without the flush a reading program
    // would get the lines late and in bursts.
    std::fflush(stdout);
}

Json optText(const std::optional<QString>& text) { return text ? Json(toStd(*text)) : Json(nullptr); }

// Absent optionals become null instead of being left out, so the set of keys is the same in every
// record.
Json runtimeJson(const VpnRuntime& r) {
    Json o = Json::object();
    o["status"] = toStd(vpnStateName(r.status));
    o["stats"] = Json{{"upTotal", r.stats.upTotal},
                      {"downTotal", r.stats.downTotal},
                      {"upDelta", r.stats.upDelta},
                      {"downDelta", r.stats.downDelta}};
    o["activeRemark"] = optText(r.activeRemark);
    o["activeSessionId"] = optText(r.activeSessionId);
    o["activeUri"] = optText(r.activeUri);
    o["error"] = optText(r.error);
    // Presence is tested before the value, which keeps three cases apart: true, false and null for
    // not known.
    o["internetOk"] = r.internetOk ? Json(*r.internetOk) : Json(nullptr);
    o["reconnecting"] = r.reconnecting;
    o["routeSelf"] = r.routeSelf;
    o["dnsOnly"] = r.dnsOnly;
    o["credentialsUri"] = optText(r.credentialsUri);
    return o;
}

const char* phaseName(SpeedPhase phase) {
    switch (phase) {
        case SpeedPhase::idle:
            return "idle";
        case SpeedPhase::preparing:
            return "preparing";
        case SpeedPhase::latency:
            return "latency";
        case SpeedPhase::download:
            return "download";
        case SpeedPhase::upload:
            return "upload";
        case SpeedPhase::done:
            return "done";
    }
    // Reached only by a value that matches no case above.
    return "idle";
}

template <typename T>
Json optJson(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json speedJson(const SpeedState& s) {
    Json o = Json::object();
    o["phase"] = phaseName(s.phase);
    o["mbps"] = s.mbps;
    o["progress"] = s.progress;
    o["pingMs"] = optJson(s.pingMs);
    o["jitterMs"] = optJson(s.jitterMs);
    o["downMbps"] = optJson(s.downMbps);
    o["upMbps"] = optJson(s.upMbps);
    o["stability"] =
        s.stability ? Json{{"stalls", s.stability->stalls}, {"dips", s.stability->dips}} : Json(nullptr);
    o["path"] = s.path ? Json(toStd(speedPathName(*s.path))) : Json(nullptr);
    o["server"] = optText(s.server);
    o["errorKey"] = optText(s.errorKey);
    // Starting from an array makes an empty history print as [] and not as null.
    Json history = Json::array();
    for (const SpeedRecord& r : s.history) history.push_back(r.toJson());
    o["history"] = std::move(history);
    o["noteSeen"] = s.noteSeen;
    return o;
}

// The proxy address is read from ProxyModeCore at the moment of printing, not from the record, so
// it shows what holds when the line is written.
void printRuntime(const VpnRuntime& r) {
    const std::optional<ProxyModeInfo> info = ProxyModeCore::info().value();
    emitLine(Json{{"vpn", runtimeJson(r)}, {"proxy", info ? Json(toStd(info->address())) : Json(nullptr)}});
}

// For a command that yields no value the result is null, which tells only that its call has
// finished; how a connect ended is read from the "vpn" lines.
void done(const QString& word, Json result = nullptr) {
    emitLine(Json{{"done", toStd(word)}, {"result", result}});
}

// The gate's notices as lines.
class PrintedNotices final : public GateNotices {
public:
    void toast(QString text, bool error) override {
        emitLine(Json{{"toast", toStd(text)}, {"error", error}});
    }
};

// Waits for the step at most `limit`; the step runs on by itself if it takes longer.
QCoro::Task<void> atMost(std::function<QCoro::Task<void>()> step, std::chrono::milliseconds limit) {
    // The flag is shared because the step may outlast this call and still has to write it. The
    // lambda takes the step and the flag as parameters, which are kept in the coroutine's own
    // frame; captures would die with the temporary lambda at the end of the statement.
    auto finished = std::make_shared<bool>(false);
    [](std::function<QCoro::Task<void>()> s, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        // A step that throws still reaches the line that sets the flag, so a failure ends the wait
        // early instead of using up the limit, and the exception goes no further.
        try {
            auto stepping = s();
            co_await stepping;
        } catch (...) {
        }
        *flag = true;
    }(std::move(step), finished);
    QElapsedTimer waited;
    waited.start();
    // The flag is polled every 20 ms while the event loop keeps turning. A step that ends without
    // suspending costs no wait; a slow one can overrun the limit by about one pause, so with 3000
    // ms a check at 2990 ms sleeps once more and ends near 3010 ms.
    while (!*finished && waited.elapsed() < limit.count()) {
        auto pause = QCoro::sleepFor(20ms);
        co_await pause;
    }
}

// _exit runs no destructors or exit handlers and does not flush stdio, hence the flush by hand.
// The exit status is 0 on the timer's path too.
[[noreturn]] void hardExit() {
    std::fflush(stdout);
    ::_exit(0);
}

// Holds the controllers that the commands share. begin() has to finish before run() or quit(),
// since both use the pointers it fills. Commands overlap, so their "done" lines come in the order
// they finish, not the order they were typed.
class Session {
public:
    explicit Session(ProviderContainer& container) : container_(container) {}

    QCoro::Task<void> begin() {
        std::shared_ptr<SettingsController> settings = container_.get(settingsProvider);
        auto loading = settings->loaded();
        co_await loading;
        // Set before the gate is first taken from the container, so the printing notices are
        // already in place when the gate is made.
        container_.set(gateNoticesProvider, std::make_shared<PrintedNotices>());
        controller_ = container_.get(vpnControllerProvider);
        gate_ = container_.get(adGateProvider);
        speed_ = container_.get(speedControllerProvider);
        // The lambda holds a raw pointer and the controller is its own context object, so the
        // connection ends with it; a shared pointer captured here would make the controller keep
        // itself alive.
        QObject::connect(speed_.get(), &NotifierBase::changed, speed_.get(), [s = speed_.get()] {
            emitLine(Json{{"speed", speedJson(*s->state())}});
        });
        // Printed by hand because the connection below reports changes only; this line gives the
        // reader the state from which they start.
        printRuntime(*controller_->state());
        QObject::connect(controller_.get(), &NotifierBase::changed, controller_.get(),
                         [c = controller_.get()] { printRuntime(*c->state()); });
        logs_ = LogBuffer::current();
        // Entries already in the buffer are not printed here; with lastPrinted_ still empty they
        // come out together at the next change.
        QObject::connect(logs_.get(), &NotifierBase::changed, logs_.get(), [this] { _printLogs(); });
    }

    // Runs of spaces count as one separator and there is no quoting, so a remark or label cannot
    // hold a space. The task from _command is not awaited: it runs to its first suspension, then
    // the next line can be taken.
    void run(const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) return;
        _command(words);
    }

    QCoro::Task<void> quit() {
        // The quit command, end of input and SIGTERM can all lead here. A later call returns at
        // once, without waiting for the first one to finish.
        if (quitting_) co_return;
        quitting_ = true;
        // The limits below add up to 6 + 6 + 3 = 15 s, so this timer is the outer bound. If the
        // first two steps use their full 6 s, the process ends at about 12 s and the "quit" line
        // may not appear.
        QTimer::singleShot(12s, [] { hardExit(); });
        controller_->beginQuit();
        const VpnState s = controller_->state()->status;
        // A tunnel that is still coming up or going down is waited for as well as a standing one.
        // The stop goes straight to the controller, not through the gate as the disconnect command
        // does.
        if (s == VpnState::connected || s == VpnState::connecting || s == VpnState::disconnecting) {
            auto c = controller_;
            auto stopping = atMost([c] { return c->disconnect(); }, 6s);
            co_await stopping;
        }
        auto shutting = atMost([] { return ProxyModeCore::shutdownForQuit(); }, 6s);
        co_await shutting;
        auto measuring = atMost([] { return PingService::stop(); }, 3s);
        co_await measuring;
        LogBuffer::current()->flushNow();
        done(QStringLiteral("quit"));
        hardExit();
    }

private:
    // The words are taken by value because run()'s list is gone once this coroutine suspends; the
    // local copies of the shared pointers likewise keep the controllers alive. The number of words
    // is part of each match, so "disconnect now" ends as an unknown command.
    QCoro::Task<void> _command(QStringList words) {
        const QString word = words.takeFirst();
        auto c = controller_;
        auto gate = gate_;
        if (word == QLatin1String("connect") && words.size() == 1) {
            const QString link = words[0];
            ConfigEntry entry{ConfigEntry::remarkFromUri(link), link};
            auto connecting = gate->connectWithAds(std::move(entry), false);
            co_await connecting;
            done(word);
        } else if (word == QLatin1String("best") && words.size() >= 2) {
            // With the remark taken off, the words left are links: "best Fast A B" gives the
            // remark Fast and two entries, each with a remark drawn from its own link.
            const QString remark = words.takeFirst();
            std::vector<ConfigEntry> entries;
            for (const QString& link : words)
                entries.push_back(ConfigEntry{ConfigEntry::remarkFromUri(link), link});
            auto connecting = gate->connectBestWithAds(std::move(entries), remark);
            co_await connecting;
            done(word);
        } else if (word == QLatin1String("disconnect") && words.isEmpty()) {
            auto stopping = gate->disconnectWithAds();
            co_await stopping;
            done(word);
        } else if (word == QLatin1String("retry") && words.isEmpty()) {
            auto retrying = c->retryLast();
            done(word, co_await retrying);
        } else if (word == QLatin1String("reconnect") && words.isEmpty()) {
            auto restarting = c->reconnectNow();
            done(word, co_await restarting);
        } else if (word == QLatin1String("foreground") && words.isEmpty()) {
            auto retrying = c->retryAfterGiveUp();
            done(word, co_await retrying);
        } else if (word == QLatin1String("switch") && words.size() == 1) {
            ConfigEntry entry{ConfigEntry::remarkFromUri(words[0]), words[0]};
            auto switching = c->switchTo(std::move(entry), c->state()->activeSessionId);
            co_await switching;
            done(word);
        } else if (word == QLatin1String("relabel") && words.size() == 2) {
            c->relabelActive(words[0], words[1]);
            done(word);
        } else if (word == QLatin1String("mode") && words.size() == 1 &&
                   connectionModeFromName(words[0]).has_value()) {
            // As the selector does: stored at once, a running tunnel restarts on its own.
            changeConnectionMode(container_, *connectionModeFromName(words[0]));
            done(word);
        } else if (word == QLatin1String("select") && words.size() == 1 &&
                   words[0] == QLatin1String("none")) {
            // This branch needs exactly one word after select; "select none X" falls to the next
            // one and sets a choice with the key "none" and the label X.
            container_.set(selectedConnectProvider, std::nullopt);
            done(word);
        } else if (word == QLatin1String("select") && words.size() >= 2) {
            SelectedConnect choice;
            choice.key = words[0];
            choice.label = words[1];
            // The prefix is five characters long, so "auto:42" gives the group id "42". Candidate
            // words are read for such keys only; after any other key they are ignored.
            if (words[0].startsWith(QLatin1String("auto:"))) {
                choice.groupId = words[0].mid(5);
                std::vector<ConfigEntry> candidates;
                for (int i = 2; i < words.size(); ++i)
                    candidates.push_back(ConfigEntry{ConfigEntry::remarkFromUri(words[i]), words[i]});
                choice.candidates = std::move(candidates);
            }
            container_.set(selectedConnectProvider, std::move(choice));
            done(word);
        } else if (word == QLatin1String("speed") && words.isEmpty()) {
            const bool sweeping = container_.get(configsControllerProvider)->runner().isRunning();
            // Taken before start(), because the test changes the state it depends on. It is only
            // reported: start() is called whatever the blocker says.
            const std::optional<QString> blocker = speedBlocker(*c->state(), sweeping);
            auto speed = speed_;
            auto testing = speed->start();
            co_await testing;
            emitLine(Json{{"done", toStd(word)}, {"result", nullptr}, {"blocker", optText(blocker)}});
        } else if (word == QLatin1String("speed-cancel") && words.isEmpty()) {
            // Reaches a running test because the speed command is merely suspended; that command
            // prints its own "done" when its start() returns.
            speed_->cancel();
            done(word);
        } else if (word == QLatin1String("show") && words.size() == 1) {
            const QString key = words[0];
            std::shared_ptr<AppStorage> storage = container_.get(appStorageProvider);
            auto reading = storage->readJson(key);
            const std::optional<Json> value = co_await reading;
            emitLine(Json{{"stored", toStd(key)}, {"value", value ? *value : Json(nullptr)}});
            done(word);
        } else if (word == QLatin1String("quit") && words.isEmpty()) {
            auto quitting = quit();
            co_await quitting;
        } else {
            emitLine(Json{{"error", toStd(QStringLiteral("unknown command: ") + word)}});
        }
    }

    // Old entries drop off the list, so a remembered index would go stale; the last printed entry
    // is found again by its time and text. With A, B, C in the list and B printed last, the search
    // stops at 1 and printing starts at 2, with C. If that entry has dropped out, the whole list
    // is printed.
    void _printLogs() {
        const QList<LogEntry>& entries = *logs_->state();
        // The list keeps the latest entries: print those after the last one printed.
        qsizetype from = 0;
        if (lastPrinted_)
            for (qsizetype i = entries.size() - 1; i >= 0; --i)
                if (entries[i].msecsSinceEpoch == lastPrinted_->first &&
                    entries[i].text == lastPrinted_->second) {
                    from = i + 1;
                    break;
                }
        for (qsizetype i = from; i < entries.size(); ++i)
            emitLine(Json{
                {"log", {{"level", toStd(memberName(entries[i].level))}, {"text", toStd(entries[i].text)}}}});
        // An emptied list leaves the marker as it was, and back() is not called on it.
        if (!entries.isEmpty())
            lastPrinted_ = std::make_pair(entries.back().msecsSinceEpoch, entries.back().text);
    }

    // Not owned: the container must outlive the session, which vpnCommand ensures by declaring it
    // first.
    ProviderContainer& container_;
    std::shared_ptr<VpnController> controller_;
    std::shared_ptr<AdGateController> gate_;
    std::shared_ptr<SpeedController> speed_;
    std::shared_ptr<LogBuffer> logs_;
    std::optional<std::pair<std::int64_t, QString>> lastPrinted_;
    bool quitting_ = false;
};

// Messages go to standard error, so standard output carries JSON lines only. The returned 1 lets a
// caller write "return fail(...)".
int fail(const char* message) {
    std::fprintf(stderr, "harlix-inspect vpn: %s\n", message);
    return 1;
}

}  // namespace

int vpnCommand(int argc, char** /*argv*/) {
    if (argc != 0) return fail("usage: harlix-inspect vpn < commands");
    sinceStart().start();

    const int signals = stopSignalDescriptor();  // before any thread exists
    if (signals < 0) return fail("no signal descriptor");

    // QCoreApplication keeps references to argc and argv for its whole life, so both are static;
    // the name is a writable array because argv holds char pointers.
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);

    // Declared after the application and before the session, so destruction runs the other way:
    // session, container, then application, and the providers' objects go while the application
    // still exists.
    ProviderContainer container;
    Session session(container);

    return runLineSession(
        app, signals,
        {[&session] { return session.begin(); }, [&session](const QString& line) { session.run(line); },
         [&session] { session.quit(); }});
}

}  // namespace harlix::inspect
