// harlix-inspect speed-screen: the speed screen's state over the app's real speed-test controller,
// test, store and connection, driven by command lines; `speed-screen views` its pieces as JSON
// lines (the rate text, the verdict, the stability line, the history's time text and a fresh orb
// stepped by given frames).
#include "tools/inspect/commands.h"
#include "tools/inspect/line_session.h"
#include "tools/inspect/stop_signals.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimer>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "core/providers/provider_container.h"
#include "data/models/json.h"
#include "features/configs/config_entry.h"
#include "features/configs/configs_controller_provider.h"
#include "features/connect/ad_gate_provider.h"
#include "features/connect/gate_notices.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "features/speed/screen/speed_history.h"
#include "features/speed/screen/speed_orb_model.h"
#include "features/speed/screen/speed_screen_host.h"
#include "features/speed/screen/speed_views.h"
#include "features/speed/speed_providers.h"
#include "features/vpn/proxy_mode/change_connection_mode.h"
#include "features/vpn/vpn_controller_provider.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/runtime/proxy_mode_core.h"

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect speed-screen views [--language CODE] [--now MS] [--reduce-motion]\n"
        "  JSON lines in: {\"mbps\": V|null}, {\"verdict\": {\"down\", \"up\", \"ping\", \"jitter\"}},\n"
        "  {\"stability\": {\"stalls\", \"dips\"}}, {\"at\": MS}, {\"orb\": [{\"state\", \"dt\"}...]}\n"
        "       harlix-inspect speed-screen [--mode full|no-verdict|hidden] [--language CODE] "
        "[--reduce-motion]\n"
        "  lines in: connect LINK | disconnect | mode tun|proxy | tap | note ok|cancel|outside |\n"
        "  sweep hold|release | shown on|off | quit; out: {\"t\", \"screen\"} at start and per change,\n"
        "  {\"t\", \"vpn\", \"proxy\"}, {\"t\", \"toast\"}, {\"t\", \"done\"}\n");
    return 2;
}

void printLine(const Json& line) {
    const std::string text = toStd(dumpJson(line));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A missing key and an explicit null both mean no value, while any other type throws a text.
// viewsCommand() catches that text and prints it as the line's error.
std::optional<double> numberOf(const Json& o, const char* key) {
    if (!o.contains(key) || o[key].is_null()) return std::nullopt;
    if (!o[key].is_number()) throw std::string(key) + " is a number or null";
    return o[key].get<double>();
}

// Rounds to the nearest whole number with halves going away from zero, so 12.5 becomes 13.
std::optional<int> wholeOf(const Json& o, const char* key) {
    const std::optional<double> v = numberOf(o, key);
    return v ? std::optional<int>(static_cast<int>(std::lround(*v))) : std::nullopt;
}

SpeedPhase phaseNamed(const std::string& name) {
    for (SpeedPhase p : {SpeedPhase::idle, SpeedPhase::preparing, SpeedPhase::latency, SpeedPhase::download,
                         SpeedPhase::upload, SpeedPhase::done}) {
        // The input carries the bare word and the enum's text has a prefix, so "download" is
        // compared as "SpeedPhase.download".
        if (speedPhaseText(p) == QStringLiteral("SpeedPhase.") + QString::fromStdString(name)) return p;
    }
    throw "no phase " + name;
}

// Builds a state from whatever fields are given. Speed and progress fall back to 0, but the
// measured values stay empty when absent, which keeps "not measured" apart from a real 0.
SpeedState stateOf(const Json& o) {
    if (!o.is_object()) throw std::string("a state is an object");
    SpeedState s;
    if (o.contains("phase")) s.phase = phaseNamed(o["phase"].get<std::string>());
    s.mbps = numberOf(o, "mbps").value_or(0);
    s.progress = numberOf(o, "progress").value_or(0);
    s.pingMs = wholeOf(o, "pingMs");
    s.jitterMs = wholeOf(o, "jitterMs");
    s.downMbps = numberOf(o, "downMbps");
    s.upMbps = numberOf(o, "upMbps");
    return s;
}

// Cuts long fractions down to four decimals, so 0.123456 prints as 0.1235 and tiny floating-point
// differences do not change the output.
double four(double v) { return std::round(v * 10000) / 10000; }

// Answers one input object. Its single key names the piece to compute and the value holds the
// input, so an object with two keys is refused rather than answered in part. Failures leave as
// exceptions, either a text thrown here or one from the JSON library, and the caller handles both.
Json feed(const Json& in, const Strings& strings, const QDateTime& now, bool reduced) {
    if (!in.is_object() || in.size() != 1) throw std::string("a line is an object of one input");
    const std::string op = in.begin().key();
    const Json& v = in.begin().value();
    if (op == "mbps") {
        if (!v.is_null() && !v.is_number()) throw std::string("mbps is a number or null");
        return {
            {"text", toStd(speedMbps(v.is_null() ? std::nullopt : std::optional<double>(v.get<double>())))}};
    }
    if (op == "verdict") {
        SpeedState s;
        // The figures are presented as those of a finished test, so the input does not need to
        // carry a phase.
        s.phase = SpeedPhase::done;
        s.downMbps = numberOf(v, "down");
        s.upMbps = numberOf(v, "up");
        s.pingMs = wholeOf(v, "ping");
        s.jitterMs = wholeOf(v, "jitter");
        Json rows = Json::array();
        for (const SpeedVerdict::Row& r : SpeedVerdict::rows(s)) {
            rows.push_back({{"key", toStd(r.key)}, {"fit", toStd(SpeedVerdict::fitName(r.fit))}});
        }
        return {{"rows", rows}};
    }
    if (op == "stability") {
        // A count that is left out is taken as 0, so {"stalls": 2} means two stalls and no dips.
        const SpeedStabilityLine line = speedStabilityLine(
            strings, SpeedStability{wholeOf(v, "stalls").value_or(0), wholeOf(v, "dips").value_or(0)});
        return {{"key", toStd(line.key)}, {"text", toStd(line.text)}, {"tone", toStd(line.tone)}};
    }
    if (op == "at") {
        // A time written as 1000.0 is refused, because it is a floating-point number in JSON
        // terms.
        if (!v.is_number_integer()) throw std::string("at is a time in ms");
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(v.get<qint64>());
        // Both times are converted to local time, so the text follows the time zone of the
        // machine.
        return {{"time", toStd(speedTimeText(at.toLocalTime(), now.toLocalTime(), strings.isFa()))}};
    }
    if (op == "orb") {
        if (!v.is_array()) throw std::string("orb is a list of {state, dt}");
        // A new model for each orb input, so the frames of one line do not carry over into the
        // next.
        SpeedOrbModel m;
        m.setReduced(reduced);
        for (const Json& f : v) {
            m.setState(stateOf(f.value("state", Json::object())));
            const double dt = f.value("dt", 0.0);
            // With reduced motion the model is given its states but is not stepped. A frame
            // without a positive dt likewise sets the state and moves nothing.
            if (!reduced && dt > 0) m.step(m.state(), dt);
        }
        Json ripples = Json::array();
        for (double r : m.ripples) ripples.push_back(four(r));
        return {{"level", four(m.level)},       {"energy", four(m.energy)},
                {"activity", four(m.activity)}, {"flash", four(m.flash)},
                {"ripples", ripples},           {"streaks", m.streaks()},
                {"number", toStd(m.number())},  {"unit", toStd(m.unit())},
                {"label", toStd(m.labelKey())}, {"name", toStd(strings.t(m.nameKey()))}};
    }
    throw "unknown input \"" + op + "\"";
}

int viewsCommand(int argc, char** argv) {
    QLocale locale(QLocale::English);
    std::optional<qint64> nowMs;
    bool reduced = false;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--language") && i + 1 < argc)
            locale = QLocale(QString::fromUtf8(argv[++i]));
        else if (!std::strcmp(argv[i], "--now") && i + 1 < argc)
            nowMs = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--reduce-motion"))
            reduced = true;
        else
            return usage();
    }
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    const Strings strings(locale);
    // Taken once before the loop, so the whole input is judged against the same moment. Passing
    // --now makes the time texts repeatable from run to run.
    const QDateTime now = nowMs ? QDateTime::fromMSecsSinceEpoch(*nowMs) : QDateTime::currentDateTime();
    std::string text;
    // Each line that is not empty gets one line back, in order. A bad one is answered with an
    // error object and reading goes on, so the exit code is 0 once the input ends.
    while (std::getline(std::cin, text)) {
        if (text.empty()) continue;
        const std::optional<Json> doc = parseJson(QString::fromStdString(text));
        if (!doc) {
            printLine({{"error", "not JSON"}});
            continue;
        }
        try {
            printLine(feed(*doc, strings, now, reduced));
        } catch (const std::string& why) {
            printLine({{"error", why}});
        } catch (const Json::exception& e) {
            printLine({{"error", e.what()}});
        }
    }
    return 0;
}

// One clock shared by all the session's output. screenCommand() has to start it before the first
// line is emitted, since elapsed() has no meaning on a clock that is not running.
QElapsedTimer& sinceStart() {
    static QElapsedTimer clock;
    return clock;
}

// Adds the milliseconds since the start to a line's own fields, so callers must not use "t" as a
// key themselves: it would replace the time.
void emitLine(Json line) {
    Json out = Json::object();
    out["t"] = sinceStart().elapsed();
    for (auto& [key, value] : line.items()) out[key] = value;
    printLine(out);
}

Json optText(const std::optional<QString>& text) { return text ? Json(toStd(*text)) : Json(nullptr); }

const char* phaseWord(SpeedPhase phase) {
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
    return "idle";
}

// The hyphenated spelling is the one accepted here, and anything unknown gives no value, which the
// option parser turns into the usage text.
std::optional<SpeedTestMode> modeNamed(const std::string& name) {
    if (name == "full") return SpeedTestMode::full;
    if (name == "no-verdict") return SpeedTestMode::noVerdict;
    if (name == "hidden") return SpeedTestMode::hidden;
    return std::nullopt;
}

// Turns the gate's toasts into output lines, so they appear in time order among the screen and
// connection lines.
class PrintedNotices final : public GateNotices {
public:
    void toast(QString text, bool error) override {
        emitLine(Json{{"toast", toStd(text)}, {"error", error}});
    }
};

// Ends the process without running destructors or waiting for work still in flight. _exit() does
// not flush stdio either, so the buffered lines must be pushed out first.
[[noreturn]] void hardExit() {
    std::fflush(stdout);
    ::_exit(0);
}

// Values from the command line. An empty option leaves the app's own setting in force.
struct ScreenOptions {
    std::optional<SpeedTestMode> mode;
    std::optional<QLocale> locale;
    bool reduced = false;
};

// The screen over the container's controller and connection, one line per change of what it shows.
class ScreenSession {
public:
    ScreenSession(ProviderContainer& container, ScreenOptions options)
        : container_(container), options_(std::move(options)) {}

    // Brings up the session in order: settings are loaded before the controllers are fetched, and
    // the speed controller has finished loading before the screen is built on it. screen_ and vpn_
    // are set here, so commands may run only after this has finished.
    QCoro::Task<void> begin() {
        std::shared_ptr<SettingsController> settings = container_.get(settingsProvider);
        auto loading = settings->loaded();
        co_await loading;
        // Put in place before the controllers and the ad gate are fetched, so those that look it
        // up from here on get the printing version.
        container_.set(gateNoticesProvider, std::make_shared<PrintedNotices>());
        vpn_ = container_.get(vpnControllerProvider);
        speed_ = container_.get(speedControllerProvider);
        auto reading = speed_->loaded();
        co_await reading;
        SpeedScreenParts parts = speedScreenParts(container_);
        // The value is copied into the lambda, so the screen's parts do not reach back into
        // options_.
        if (options_.mode) parts.mode = [m = *options_.mode] { return m; };
        if (options_.locale) parts.strings = [l = *options_.locale] { return Strings(l); };
        // The printed lines use the same source of texts as the screen, so the two agree on the
        // language.
        strings_ = parts.strings;
        screen_ = std::make_unique<SpeedScreenState>(parts);
        orb_.setReduced(options_.reduced);
        orb_.setScreen(screen_.get());
        // All four signals lead to one printer. A single action may raise several of them, and
        // _printScreen() drops the repeats.
        for (auto signal : {&SpeedScreenState::speedChanged, &SpeedScreenState::samplesChanged,
                            &SpeedScreenState::noteChanged, &SpeedScreenState::tickersChanged})
            QObject::connect(screen_.get(), signal, screen_.get(), [this] { _printScreen(); });
        QObject::connect(vpn_.get(), &NotifierBase::changed, vpn_.get(), [this] { _printVpn(); });
        // The connections report later changes only, so the starting state has to be printed by
        // hand.
        _printVpn();
        _printScreen();
    }

    void run(const QString& line) {
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) return;
        const QString word = words.takeFirst();
        // A command matches on its word and its exact number of arguments, so "tap now" is
        // reported as unknown instead of being run as "tap".
        const auto is = [&](const char* w, qsizetype n) {
            return word == QLatin1String(w) && words.size() == n;
        };
        if (is("tap", 0)) {
            screen_->tap();
        } else if (is("note", 1) && words[0] == QLatin1String("ok")) {
            screen_->noteOk();
        } else if (is("note", 1) && words[0] == QLatin1String("cancel")) {
            screen_->noteCancel();
        } else if (is("note", 1) && words[0] == QLatin1String("outside")) {
            screen_->noteOutside();
        } else if (is("shown", 1) && (words[0] == QLatin1String("on") || words[0] == QLatin1String("off"))) {
            screen_->setTickers(words[0] == QLatin1String("on"));
        } else if (is("sweep", 1) && words[0] == QLatin1String("hold")) {
            _holdSweep();
        } else if (is("sweep", 1) && words[0] == QLatin1String("release")) {
            // The running sweep holds its own pointer to this flag, so it still sees the false
            // after held_ is dropped.
            if (held_) *held_ = false;
            held_.reset();
        } else if (is("connect", 1)) {
            // Runs on after this call returns and prints its own "done" when the connection
            // attempt is over. Returning here keeps the general "done" below from coming too
            // early, and other commands can be given meanwhile.
            _connect(words[0]);
            return;
        } else if (is("disconnect", 0)) {
            _disconnect();
            return;
        } else if (is("mode", 1) && connectionModeFromName(words[0])) {
            changeConnectionMode(container_, *connectionModeFromName(words[0]));
        } else if (is("quit", 0)) {
            quit();
            return;
        } else {
            emitLine(Json{{"error", toStd(QStringLiteral("unknown command: ") + line)}});
            return;
        }
        // Says that the call was made, not that its effects are over: a "tap" is done here while
        // the test it started may still run.
        emitLine(Json{{"done", toStd(word)}});
    }

    // Shuts the parts down one after another and then ends the process. Both the "quit" line and
    // the session's stop hook lead here, so a second request returns at once and leaves the first
    // to finish.
    QCoro::Task<void> quit() {
        if (quitting_) co_return;
        quitting_ = true;
        // Set before the first wait, so a step that hangs cannot keep the process alive for more
        // than 12 seconds. That way out prints no "done" line, which is how a reader can tell it
        // from an orderly end.
        QTimer::singleShot(std::chrono::seconds(12), [] { hardExit(); });
        // Lets a held sweep body finish, as it would otherwise loop for as long as the event loop
        // runs.
        if (held_) *held_ = false;
        if (screen_) screen_->setTickers(false);
        speed_->cancel();
        vpn_->beginQuit();
        // A connection still being set up or already going down is waited for as well, so the
        // steps below do not begin in the middle of a change.
        const VpnState s = vpn_->state()->status;
        if (s == VpnState::connected || s == VpnState::connecting || s == VpnState::disconnecting) {
            auto stopping = vpn_->disconnect();
            co_await stopping;
        }
        auto shutting = ProxyModeCore::shutdownForQuit();
        co_await shutting;
        auto measuring = PingService::stop();
        co_await measuring;
        // Printed after the last wait, so it vouches that the earlier steps have ended.
        emitLine(Json{{"done", "quit"}});
        hardExit();
    }

private:
    // A sweep body on the connect list's runner that lasts until released.
    void _holdSweep() {
        // A second hold changes nothing while one is active. Replacing the flag would leave the
        // first sweep with no one able to release it.
        if (held_) return;
        held_ = std::make_shared<bool>(true);
        container_.get(configsControllerProvider)
            ->runner()
            .run([held = held_](PingCancelToken) -> QCoro::Task<void> {
                while (*held) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            });
    }

    // The link is taken by value because the word list it comes from is gone once run() returns,
    // while this coroutine may still be waiting. The local pointer keeps the gate alive for the
    // same time.
    QCoro::Task<void> _connect(QString link) {
        std::shared_ptr<AdGateController> gate = container_.get(adGateProvider);
        auto connecting = gate->connectWithAds(ConfigEntry{ConfigEntry::remarkFromUri(link), link}, false);
        co_await connecting;
        emitLine(Json{{"done", "connect"}});
    }

    // The "done" line waits for the gate's whole disconnect, just as it does for a connect.
    QCoro::Task<void> _disconnect() {
        std::shared_ptr<AdGateController> gate = container_.get(adGateProvider);
        auto stopping = gate->disconnectWithAds();
        co_await stopping;
        emitLine(Json{{"done", "disconnect"}});
    }

    void _printVpn() {
        const VpnRuntime& r = *vpn_->state();
        // The proxy address comes from the proxy core rather than the connection's state, but it
        // is read when that state changes. It is null when the core has no info to give.
        const std::optional<ProxyModeInfo> info = ProxyModeCore::info().value();
        emitLine(Json{
            {"vpn", {{"status", toStd(vpnStateName(r.status))}, {"activeRemark", optText(r.activeRemark)}}},
            {"proxy", info ? Json(toStd(info->address())) : Json(nullptr)}});
    }

    // Collects what the screen shows into one object that can be compared with the last one
    // printed. Parts not on show are written as null, so their coming and going counts as a change
    // too.
    Json _screenJson() const {
        const SpeedScreenState& s = *screen_;
        // Asked for anew on each call, so a change of language shows in the next line.
        const Strings strings = strings_();
        Json o = Json::object();
        o["phase"] = phaseWord(s.phase());
        o["note"] = s.noteOpen();
        o["orb"] = {{"name", toStd(strings.t(orb_.nameKey()))},
                    {"enabled", s.orbEnabled()},
                    {"number", toStd(orb_.number())},
                    {"unit", toStd(orb_.unit())},
                    {"label", toStd(orb_.labelKey())}};
        o["route"] = {{"icon", s.routeDirect() ? "globe" : "shield"}, {"text", toStd(s.routeText())}};
        o["hint"] = s.running() ? Json("speedTapStop") : Json(nullptr);
        const std::optional<QString> message = s.messageKey();
        o["message"] = message ? Json{{"key", toStd(*message)},
                                      {"tone", s.messageIsError() ? "warningTone" : "textFaint"}}
                               : Json(nullptr);
        int down = 0;
        int up = 0;
        // Counts the samples by direction instead of listing them: three download and two upload
        // samples print as [3, 2].
        for (const SpeedSample& x : s.samples()) ++(x.upload ? up : down);
        o["samples"] = Json::array({down, up});
        o["trace"] = s.traceShown();
        if (const std::optional<SpeedStabilityLine> line = s.stability())
            o["stability"] = {
                {"key", toStd(line->key)}, {"text", toStd(line->text)}, {"tone", toStd(line->tone)}};
        else
            o["stability"] = nullptr;
        o["steps"] = Json::array();
        for (const SpeedStep& step : speedSteps(strings, s.speed()))
            o["steps"].push_back({{"key", toStd(step.key)},
                                  {"value", toStd(step.value)},
                                  {"unit", toStd(step.unit)},
                                  {"active", step.active}});
        // No verdict gives null, while a verdict without rows would give an empty list, so the two
        // can be told apart.
        if (const std::optional<std::vector<SpeedVerdict::Row>> rows = s.verdict()) {
            o["verdict"] = Json::array();
            for (const SpeedVerdict::Row& r : *rows)
                o["verdict"].push_back({{"key", toStd(r.key)}, {"fit", toStd(SpeedVerdict::fitName(r.fit))}});
        } else {
            o["verdict"] = nullptr;
        }
        o["history"] = Json::array();
        for (const SpeedHistoryRow& r : s.history())
            o["history"].push_back({{"title", toStd(r.title)},
                                    {"time", toStd(r.time)},
                                    {"down", toStd(r.down)},
                                    {"up", toStd(r.up)},
                                    {"ping", toStd(r.ping)}});
        return o;
    }

    // Only what changed what the screen shows makes a line.
    void _printScreen() {
        // The screen tells its samples before its state: the orb may not have heard yet.
        orb_.setState(screen_->speed());
        Json now = _screenJson();
        // printed_ starts as null and differs from any object, so the first call prints. After
        // that, a signal that leaves the visible content as it was adds no line.
        if (now == printed_) return;
        // Copied before the object is moved into the output below.
        printed_ = now;
        emitLine(Json{{"screen", std::move(now)}});
    }

    ProviderContainer& container_;
    ScreenOptions options_;
    std::shared_ptr<VpnController> vpn_;
    std::shared_ptr<SpeedController> speed_;
    std::function<Strings()> strings_;
    std::unique_ptr<SpeedScreenState> screen_;
    // Declared after screen_ and so destroyed before it, as it is given a plain pointer to the
    // screen.
    SpeedOrbModel orb_;
    // Set while a sweep is held and empty otherwise. It is shared with the sweep's body, which
    // watches the value.
    std::shared_ptr<bool> held_;
    Json printed_;
    bool quitting_ = false;
};

int screenCommand(int argc, char** argv) {
    ScreenOptions options;
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--mode") && i + 1 < argc) {
            options.mode = modeNamed(argv[++i]);
            // An unknown mode name stops the run here. Passed on as empty, it would silently mean
            // the app's own mode.
            if (!options.mode) return usage();
        } else if (!std::strcmp(argv[i], "--language") && i + 1 < argc) {
            options.locale = QLocale(QString::fromUtf8(argv[++i]));
        } else if (!std::strcmp(argv[i], "--reduce-motion")) {
            options.reduced = true;
        } else {
            return usage();
        }
    }
    // Started ahead of all other setup, so the printed times include the time taken to start.
    sinceStart().start();
    const int signals = stopSignalDescriptor();  // before any thread exists
    if (signals < 0) {
        std::fprintf(stderr, "harlix-inspect speed-screen: no signal descriptor\n");
        return 1;
    }
    // Static so that they outlast the application object, which keeps a reference to the count and
    // the array.
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);

    ProviderContainer container;
    // Made after the application object and the container, so it is destroyed before both of them.
    ScreenSession session(container, options);
    // The loop gets three hooks: one to bring the session up, one to handle a line of input and
    // one to stop. Its result becomes the exit code when the process has not already ended through
    // quit().
    return runLineSession(
        app, signals,
        {[&session] { return session.begin(); }, [&session](const QString& line) { session.run(line); },
         [&session] { session.quit(); }});
}

}  // namespace

int speedScreenCommand(int argc, char** argv) {
    // The word "views" is looked for first and removed from the arguments. Anything else,
    // including no argument at all, goes to the live screen session.
    if (argc >= 1 && std::strcmp(argv[0], "views") == 0) return viewsCommand(argc - 1, argv + 1);
    return screenCommand(argc, argv);
}

}  // namespace harlix::inspect
