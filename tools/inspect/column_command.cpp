// harlix-inspect column: the landscape control column's state on a virtual clock, driven by
// JSON lines; `column chart W H` the chart's smoothing and points.
#include "tools/inspect/commands.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimeZone>
#include <QTimer>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/column/control_column_host.h"
#include "app/column/control_column_state.h"
#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "core/state/app_activity.h"
#include "data/models/json.h"
#include "features/configs/config_entry.h"
#include "features/connect/ad_gate_provider.h"
#include "features/connect/gate_notices.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/blocks/line_note_timers.h"
#include "features/vpn/proxy_mode/change_connection_mode.h"
#include "features/vpn/vpn_controller_provider.h"
#include "tools/inspect/blocks_look_options.h"
#include "tools/inspect/configs_state_json.h"
#include "tools/inspect/line_session.h"
#include "tools/inspect/stop_signals.h"
#include "vpn_core/measure/ping_service.h"
#include "vpn_core/runtime/proxy_mode_core.h"

namespace harlix::inspect {

namespace {

// Returns 2, so that callers can end with "return usage()". The text goes to standard error,
// leaving standard output to the JSON lines.
int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect column [--chrome pointer|touch|remote] [--height H] [--language CODE]\n"
        "                             [--look dark|light ACCENT PALETTE]\n"
        "       harlix-inspect column chart W H\n"
        "  JSON lines in: {\"runtime\": {...}}, {\"select\": {...}|null}, {\"configs\": {...}},\n"
        "  {\"visible\": B}, {\"advance\": MS}, {\"height\": H}, {\"mode\": M}, {\"proxy\": "
        "\"HOST:PORT\"|null},\n"
        "  {\"tap\": \"orb\"|\"tun\"|\"proxy\"|DEST}; one line out for each\n"
        "  --live: the app's providers, settings and service, its own texts and clock; JSON lines\n"
        "  {\"visible\"}, {\"height\"}, {\"tap\"} and the lines connect LINK | disconnect | mode tun|proxy "
        "|\n"
        "  quit; one line out per change, with \"stats\" (the totals the column holds), and \"vpn\" lines\n");
    return 2;
}

// Both the scripted and the live mode print through here. The flush at the end lets a program at
// the other end of a pipe read each answer before it sends its next line.
void printLine(const Json& line) {
    const std::string text = toStd(dumpJson(line));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Rounds to two decimals, so 12.3456 becomes 12.35. This keeps the printed lines short and free of
// tiny floating-point differences.
double two(double v) { return std::round(v * 100) / 100; }

// Each sample prints as [down, up], the same order the chart command reads.
Json seriesJson(const TrafficSeries& s) {
    Json out = Json::array();
    for (const TrafficSample& x : s) out.push_back(Json::array({x.down, x.up}));
    return out;
}

Json pointsJson(const std::vector<QPointF>& points) {
    Json out = Json::array();
    for (const QPointF& p : points) out.push_back(Json::array({two(p.x()), two(p.y())}));
    return out;
}

// Each input line is a complete list of samples, not an addition to the last one. A bad line
// prints an error and the loop goes on.
int chartCommand(int argc, char** argv) {
    if (argc != 2) return usage();
    const double w = std::atof(argv[0]);
    const double h = std::atof(argv[1]);
    // Empty until the first good line, which therefore reports a repaint.
    std::optional<TrafficSeries> before;
    std::string text;
    while (std::getline(std::cin, text)) {
        if (text.empty()) continue;
        const std::optional<Json> doc = parseJson(QString::fromStdString(text));
        TrafficSeries samples;
        if (!doc || !doc->is_array()) {
            printLine({{"error", "a line is an array of [down, up]"}});
            continue;
        }
        // The flag carries the refusal out of the inner loop, where a continue would only skip to
        // the next pair.
        bool ok = true;
        for (const Json& pair : *doc) {
            // The order of the tests matters: the elements are indexed only once the value is
            // known to be an array of two.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
                !pair[1].is_number_integer()) {
                ok = false;
                break;
            }
            samples.push_back({pair[0].get<std::int64_t>(), pair[1].get<std::int64_t>()});
        }
        if (!ok) {
            printLine({{"error", "a sample is [down, up] in whole bytes"}});
            continue;
        }
        // The geometry is computed from the smoothed list and not from the raw samples, so the
        // peak and the points belong to the "smoothed" values printed beside them.
        const TrafficSeries smoothed = trafficSmooth(samples);
        const TrafficChartGeometry g = trafficChartGeometry(smoothed, w, h);
        Json line = Json::object();
        line["smoothed"] = seriesJson(smoothed);
        line["peak"] = g.peak;
        // Null when the geometry has no baseline, so that it cannot be mistaken for one at height
        // 0.
        line["baseline"] = g.baselineY ? Json(two(*g.baselineY)) : Json(nullptr);
        line["down"] = pointsJson(g.down);
        line["up"] = pointsJson(g.up);
        // Every new list repaints; the same list again does not.
        line["repaint"] = !before || *before != smoothed;
        // The smoothed list is what is kept, so two different inputs that smooth to the same
        // values count as unchanged. Refused lines never get here and leave the comparison as it
        // was.
        before = smoothed;
        printLine(line);
    }
    return 0;
}

// Compares with the names vpnStateName gives, so input accepts the spelling that output uses. The
// match is exact, including upper and lower case.
std::optional<VpnState> stateNamed(const QString& name) {
    for (VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                       VpnState::disconnecting, VpnState::error}) {
        if (vpnStateName(s) == name) return s;
    }
    return std::nullopt;
}

// A missing key keeps the value passed in. A key that is present must hold a whole number, so null
// is refused and does not reset the count.
std::int64_t countOf(const Json& stats, const char* key, std::int64_t kept) {
    if (!stats.contains(key)) return kept;
    if (!stats[key].is_number_integer()) throw Refusal{std::string(key) + " is a whole number"};
    return stats[key].get<std::int64_t>();
}

// Lays the given fields over a copy of the runtime and returns it. After {"status": "connected"},
// a line with only {"stats": {"downTotal": 500}} still leaves the status connected. A refusal half
// way loses only the copy, so the column never sees a half-applied record.
VpnRuntime runtimeWith(VpnRuntime r, const Json& in) {
    if (!in.is_object()) throw Refusal{"runtime is an object"};
    if (const std::optional<QString> status = textOf(in, "status")) {
        const std::optional<VpnState> st = stateNamed(*status);
        if (!st) throw Refusal{"no status " + toStd(*status)};
        r.status = *st;
    }
    if (in.contains("stats")) {
        const Json& s = in["stats"];
        if (!s.is_object()) throw Refusal{"stats is an object"};
        // The four counts are merged one by one: {"upTotal": 10} leaves a held downTotal of 500 as
        // it is.
        r.stats.upTotal = countOf(s, "upTotal", r.stats.upTotal);
        r.stats.downTotal = countOf(s, "downTotal", r.stats.downTotal);
        r.stats.upDelta = countOf(s, "upDelta", r.stats.upDelta);
        r.stats.downDelta = countOf(s, "downDelta", r.stats.downDelta);
    }
    // The contains() test separates a missing key, which keeps the held text, from a present one,
    // whose reading replaces it even when that reading is empty.
    if (in.contains("activeRemark")) r.activeRemark = textOf(in, "activeRemark");
    if (in.contains("activeUri")) r.activeUri = textOf(in, "activeUri");
    if (in.contains("error")) r.error = textOf(in, "error");
    if (in.contains("internetOk")) {
        // Three values are possible, and null is one of them: it clears the field, while leaving
        // the key out keeps the last answer.
        const Json& v = in["internetOk"];
        if (!v.is_null() && !v.is_boolean()) throw Refusal{"internetOk is true, false or null"};
        r.internetOk = v.is_null() ? std::nullopt : std::optional<bool>(v.get<bool>());
    }
    if (in.contains("dnsOnly")) r.dnsOnly = flagOf(in, "dnsOnly");
    if (in.contains("reconnecting")) r.reconnecting = flagOf(in, "reconnecting");
    return r;
}

Json colorJson(const NamedColor& c) { return toStd(c.name); }

// Turns what the column shows into one JSON object. Parts not shown at the moment print as null
// and do not vanish, so the set of top-level keys stays the same from line to line. The live mode
// also compares these objects to decide whether to print, so a field added here can cause more
// lines there.
Json columnView(const ControlColumnState& column) {
    const ColumnShape& s = column.shape();
    Json v = Json::object();
    v["word"] = toStd(s.wordKey);
    v["color"] = colorJson(s.color);
    // The clock text is asked for only while a session is shown; otherwise the field is null.
    v["clock"] = s.sessionShown ? Json(toStd(column.clock())) : Json(nullptr);
    v["label"] = toStd(s.labelText);
    v["labelKey"] = toStd(s.labelKey);
    QString detail = s.protocol;
    // The separator goes in only when there is a protocol before it. A protocol "A" with the ping
    // text "40 ms" gives "A  ·  40 ms", and without a protocol the ping text stands alone.
    if (s.ping) detail += (detail.isEmpty() ? QString() : QStringLiteral("  ·  ")) + column.pingText();
    v["detail"] = toStd(detail);
    v["message"] = s.message ? Json{{"key", toStd(s.message->key)},
                                    {"text", toStd(s.message->text)},
                                    {"color", colorJson(s.message->color)}}
                             : Json(nullptr);
    v["caption"] = toStd(s.captionKey);
    v["hint"] = optText(s.hintKey);
    v["orb"] = two(s.layout.orbSize);
    v["traffic"] = s.showTraffic;
    v["numbers"] =
        s.showTraffic
            ? Json{{"down", {{"rate", toStd(column.downRate())}, {"total", toStd(column.downTotal())}}},
                   {"up", {{"rate", toStd(column.upRate())}, {"total", toStd(column.upTotal())}}}}
            : Json(nullptr);
    v["chart"] = s.layout.chartHeight ? Json(two(*s.layout.chartHeight)) : Json(nullptr);
    v["sections"] = Json::array();
    for (const QString& name : s.layout.sections) v["sections"].push_back(toStd(name));
    v["host"] = toStd(s.host);
    v["modeRow"] = s.modeRow;
    v["mode"] = toStd(connectionModeName(s.mode));
    v["address"] = optText(s.address);
    if (s.quota) {
        v["quota"] = {{"name", toStd(s.quota->name)},       {"fill", two(s.quota->fill)},
                      {"color", colorJson(s.quota->color)}, {"ended", optText(s.quota->ended)},
                      {"left", optText(s.quota->left)},     {"subtitle", optText(s.quota->subtitle)}};
    } else {
        v["quota"] = nullptr;
    }
    v["held"] = seriesJson(column.held());
    v["series"] = seriesJson(*column.series());
    return v;
}

// Runs the column on virtual time. The timers, the current time and the session start all come
// from this object, so time moves only when an "advance" line says so and a script does not depend
// on how fast it is fed.
class ColumnDriver {
public:
    // The callbacks capture this object, so it must stay where it is while the column exists.
    // Chrome and height are set before begin(), which thus starts with the requested layout.
    ColumnDriver(ShellChrome chrome, double height, QLocale locale) : locale_(std::move(locale)) {
        ControlColumnParts parts;
        parts.timers = timers_;
        // The date follows the virtual timers: advancing by 1500 ms moves it by exactly 1.5
        // seconds. Timers and date must share this one source, or a due timer would see the wrong
        // time.
        parts.now = [this] { return epoch_.addMSecs(timers_->now().count()); };
        parts.sessionStart = [this] { return start_; };
        // The pointer is still null while the column's constructor runs, so a call made then only
        // stores the start and notifies nobody.
        parts.setSessionStart = [this](std::optional<QDateTime> at) {
            start_ = at;
            if (column_) column_->sessionStartChanged();
        };
        parts.strings = [this] { return Strings(locale_); };
        column_ = std::make_unique<ControlColumnState>(parts);
        column_->setChrome(chrome);
        column_->setHeight(height);
        // Connected before begin(), so lists published during the start are collected too. Each is
        // stored as a JSON copy, which later changes to the series do not alter.
        QObject::connect(column_.get(), &ControlColumnState::seriesChanged,
                         [this] { published_.push_back(seriesJson(*column_->series())); });
        column_->begin();
    }

    Json view() const { return columnView(*column_); }

    // One input line; the line printed for it.
    Json feed(const Json& in) {
        Json out = Json::object();
        out["in"] = in;
        // With exactly one entry, begin() below is that entry. Two inputs in one object are
        // refused, since the order to apply them in would be unclear.
        if (!in.is_object() || in.size() != 1) throw Refusal{"a line is an object of one input"};
        const std::string op = in.begin().key();
        const Json& value = in.begin().value();
        if (op == "runtime") {
            // Starts from the runtime the column already holds, which is what lets a line name
            // only the fields that change.
            column_->setRuntime(runtimeWith(column_->runtime(), value));
        } else if (op == "select") {
            if (value.is_null()) {
                column_->setSelection(std::nullopt);
            } else {
                if (!value.is_object()) throw Refusal{"select is an object or null"};
                SelectedConnect c;
                // A missing text becomes an empty string, so {"select": {"key": "a"}} is a
                // selection with an empty label and group.
                c.key = textOf(value, "key").value_or(QString());
                c.label = textOf(value, "label").value_or(QString());
                c.groupId = textOf(value, "groupId").value_or(QString());
                column_->setSelection(c);
            }
        } else if (op == "configs") {
            column_->setConfigs(configsStateOf(value));
        } else if (op == "visible") {
            if (!value.is_boolean()) throw Refusal{"visible is true or false"};
            column_->setVisible(value.get<bool>());
        } else if (op == "advance") {
            // Zero is accepted, but a negative step is refused because the virtual clock must not
            // run backwards.
            if (!value.is_number_integer() || value.get<long long>() < 0)
                throw Refusal{"advance is a count of ms"};
            // advanceTo() takes a point in time and not a distance, hence the sum with the present
            // reading.
            timers_->advanceTo(timers_->now() + std::chrono::milliseconds(value.get<long long>()));
        } else if (op == "height") {
            if (!value.is_number()) throw Refusal{"height is a number"};
            column_->setHeight(value.get<double>());
        } else if (op == "mode") {
            const std::optional<ConnectionMode> m =
                value.is_string() ? connectionModeFromName(QString::fromStdString(value.get<std::string>()))
                                  : std::nullopt;
            if (!m) throw Refusal{"mode is tun or proxy"};
            column_->setConnectionMode(*m);
        } else if (op == "proxy") {
            if (value.is_null()) {
                column_->setProxy(std::nullopt);
            } else {
                // A value that is not a string becomes an empty text, which has no colon and so
                // ends in the same refusal as a malformed one.
                const QString text =
                    value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
                // Splits at the last colon, so a host that contains colons stays whole:
                // "[::1]:1080" gives the host "[::1]" and port 1080. A colon in first place means
                // an empty host; the port is then not parsed, ok stays false and the line is
                // refused.
                const int colon = text.lastIndexOf(QLatin1Char(':'));
                bool ok = false;
                const int port = colon > 0 ? text.mid(colon + 1).toInt(&ok) : 0;
                if (!ok) throw Refusal{"proxy is \"HOST:PORT\" or null"};
                column_->setProxy(ProxyModeInfo{text.left(colon), port, false});
            }
        } else if (op == "tap") {
            if (!value.is_string()) throw Refusal{"tap names the orb, a mode or a destination"};
            const std::string what = value.get<std::string>();
            if (what == "orb") {
                // The tap only names the call the app would make. The connection itself does not
                // move here; a script plays its effect with "runtime" lines.
                out["call"] = "connectOrToggle";
            } else if (what == "tun" || what == "proxy") {
                // The segment calls the change also for the stored mode, which then changes nothing.
                out["call"] = "changeConnectionMode";
                out["mode"] = what;
                // The dereference relies on connectionModeFromName knowing both names tested just
                // above.
                column_->setConnectionMode(*connectionModeFromName(QString::fromStdString(what)));
            } else {
                // Any other text is taken as a destination and echoed without being checked
                // against a list.
                out["go"] = what;
            }
        } else {
            throw Refusal{"unknown input \"" + op + "\""};
        }
        // Holds the lists gathered since the last accepted line, then starts afresh. A refusal
        // leaves by exception before this point, so lists already gathered stay for the next
        // accepted line.
        out["published"] = published_;
        published_ = Json::array();
        out["view"] = view();
        return out;
    }

private:
    QLocale locale_;
    std::shared_ptr<VirtualLineNoteTimers> timers_ = std::make_shared<VirtualLineNoteTimers>();
    // Fixed and in UTC, so results do not change with the day or the time zone of the machine.
    QDateTime epoch_ = QDateTime::fromMSecsSinceEpoch(1'790'000'000'000LL, QTimeZone::utc());
    std::optional<QDateTime> start_;
    // Declared after the timers, the epoch and the start, so it is destroyed before them; its
    // callbacks read all three.
    std::unique_ptr<ControlColumnState> column_;
    Json published_ = Json::array();
};

// The column on the app's own providers and service: what the app's column host wires, driven by
// the connection's real records.
class LiveColumn {
public:
    // Only stores its arguments; the real start is begin(), which has to wait for the settings.
    // The container is held by reference and must outlive this object.
    LiveColumn(ProviderContainer& container, ShellChrome chrome, double height)
        : container_(container), chrome_(chrome), height_(height) {}

    // Waits for the stored settings before anything else is created, so the column does not open
    // on values that are about to be replaced.
    QCoro::Task<void> begin() {
        std::shared_ptr<SettingsController> settings = container_.get(settingsProvider);
        auto loading = settings->loaded();
        co_await loading;
        // Set before the connection controller is fetched and before any gate command, so that
        // notices come out as JSON lines from the first one.
        container_.set(gateNoticesProvider, std::make_shared<Notices>());
        vpn_ = container_.get(vpnControllerProvider);
        // The host is given no container as an argument, so the scope has to be in place before it
        // is built.
        AppScope::set(&container_);
        host_ = std::make_unique<ControlColumnHost>();
        host_->setChrome(chrome_);
        host_->setColumnHeight(height_);
        // A QML engine calls this after setting an object's properties. No engine runs here, so it
        // is called by hand, in the same order.
        host_->componentComplete();
        ControlColumnState* column = host_->column();
        // Must be connected before the printing slots below. Qt calls slots in the order they were
        // connected, so the new list is already in published_ when _print() runs for the same
        // signal.
        QObject::connect(column, &ControlColumnState::seriesChanged, column,
                         [this, column] { published_.push_back(seriesJson(*column->series())); });
        for (auto signal : {&ControlColumnState::shapeChanged, &ControlColumnState::statsChanged,
                            &ControlColumnState::seriesChanged, &ControlColumnState::tickChanged})
            QObject::connect(column, signal, column, [this] { _print(); });
        QObject::connect(vpn_.get(), &NotifierBase::changed, vpn_.get(), [this] { _printVpn(); });
        // Comes after the connections, so changes caused by the start are printed. The explicit
        // prints that follow give the opening state even if no signal came; _print() skips it if
        // it was already shown.
        host_->begin();
        _printVpn();
        _print();
    }

    void run(const QString& line) {
        if (line.isEmpty()) return;
        // Remembered as the "in" of every column line until the next input. A change that arrives
        // by itself seconds later therefore carries the last command, which need not be its cause.
        in_ = toStd(line);
        if (line.startsWith(QLatin1Char('{'))) {
            const std::optional<Json> doc = parseJson(line);
            if (doc && doc->is_object()) in_ = *doc;
            try {
                // Text that does not parse is passed on as null, which _feed() refuses as not
                // being an object, so both errors take one path.
                _feed(doc ? *doc : Json());
            } catch (const Refusal& r) {
                say(Json{{"in", in_}, {"error", r.text}});
            }
            // Covers a change that came without a signal. When nothing differs from the last
            // printed view, no line appears.
            _print();
            return;
        }
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString word = words.takeFirst();
        std::shared_ptr<AdGateController> gate = container_.get(adGateProvider);
        if (word == QLatin1String("connect") && words.size() == 1) {
            // The returned task is not awaited, so further lines are read while the connection is
            // being made; "done" is printed when the step ends.
            _done(gate->connectWithAds(ConfigEntry{ConfigEntry::remarkFromUri(words[0]), words[0]}, false),
                  word);
        } else if (word == QLatin1String("disconnect") && words.isEmpty()) {
            _done(gate->disconnectWithAds(), word);
        } else if (word == QLatin1String("mode") && words.size() == 1 && connectionModeFromName(words[0])) {
            // Nothing is awaited for this command: "done" means that the call has returned.
            changeConnectionMode(container_, *connectionModeFromName(words[0]));
            say(Json{{"done", "mode"}});
        } else if (word == QLatin1String("quit") && words.isEmpty()) {
            quit();
        } else {
            say(Json{{"in", in_}, {"error", "unknown command"}});
        }
    }

    // Stops everything in order and ends the process itself, so control does not return to
    // liveCommand() after it. It needs a running event loop, both for the awaited steps and for
    // the timer.
    QCoro::Task<void> quit() {
        // A quit line and a stop signal can both ask for the end; the second request returns at
        // once and does not stop things twice.
        if (quitting_) co_return;
        quitting_ = true;
        // The upper limit for the whole shutdown: if a step below has not finished after 12
        // seconds, the process ends anyway.
        QTimer::singleShot(std::chrono::seconds(12), [] {
            std::fflush(stdout);
            ::_exit(0);
        });
        // Announced before the disconnect, so the controller already knows that the stop below
        // belongs to a quit.
        vpn_->beginQuit();
        const VpnState s = vpn_->state()->status;
        // Also true while a disconnect is under way, so that it is awaited and not cut off. In the
        // disconnected and error states there is nothing to wait for.
        if (s == VpnState::connected || s == VpnState::connecting || s == VpnState::disconnecting) {
            auto stopping = vpn_->disconnect();
            co_await stopping;
        }
        auto shutting = ProxyModeCore::shutdownForQuit();
        co_await shutting;
        auto measuring = PingService::stop();
        co_await measuring;
        // Printed only after every stop has finished, so a reader can take it as the end of the
        // shutdown. Its absence means the time limit struck first.
        say(Json{{"done", "quit"}});
        // The host was built under the scope, so it is destroyed before the scope is cleared.
        host_.reset();
        AppScope::set(nullptr);
        // _exit() runs no destructors and does not flush stdio, so buffered output would be lost
        // without this.
        std::fflush(stdout);
        ::_exit(0);
    }

private:
    class Notices final : public GateNotices {
    public:
        // Here "error" is a boolean marking the kind of notice, whereas in a refused line it holds
        // the reason as text.
        void toast(QString text, bool error) override {
            LiveColumn::say(Json{{"toast", toStd(text)}, {"error", error}});
        }
    };

    // The timer starts on first use, which is the first printed line. That line has "t" at or near
    // 0, and later ones count milliseconds from it.
    static QElapsedTimer& clock() {
        static QElapsedTimer c = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return c;
    }
    static void say(Json line) {
        Json out = Json::object();
        out["t"] = clock().elapsed();
        for (auto& [key, value] : line.items()) out[key] = value;
        printLine(out);
    }

    // Takes only the inputs a user or a window could cause; runtime, selection and configs come
    // from the providers in this mode. A refusal is thrown before anything is changed, and run()
    // prints it.
    void _feed(const Json& in) {
        if (!in.is_object() || in.size() != 1) throw Refusal{"a line is an object of one input"};
        const std::string op = in.begin().key();
        const Json& value = in.begin().value();
        if (op == "visible") {
            if (!value.is_boolean()) throw Refusal{"visible is true or false"};
            // Goes through the app's window activity and not straight to the column, so other
            // listeners in the app see the same change.
            if (value.get<bool>())
                AppActivity::windowShown();
            else
                AppActivity::windowHidden();
        } else if (op == "height") {
            if (!value.is_number()) throw Refusal{"height is a number"};
            host_->setColumnHeight(value.get<double>());
        } else if (op == "tap") {
            if (!value.is_string()) throw Refusal{"tap names the orb, a mode or a destination"};
            const std::string what = value.get<std::string>();
            if (what == "orb") {
                // Printed before the tap is carried out, so this line stands ahead of the changes
                // it sets off.
                say(Json{{"in", in}, {"call", "connectOrToggle"}});
                host_->tapOrb();
            } else if (what == "tun" || what == "proxy") {
                say(Json{{"in", in}, {"call", "changeConnectionMode"}, {"mode", what}});
                // pickMode takes a position and not a name: 0 is tun and 1 is proxy.
                host_->pickMode(what == "proxy" ? 1 : 0);
            } else {
                // Only reported; no page opens and the column is not touched.
                say(Json{{"in", in}, {"go", what}});
            }
        } else {
            throw Refusal{"unknown input \"" + op + "\""};
        }
    }

    // Both parameters are taken by value because the coroutine outlives the caller: run() returns
    // at the first wait, and a reference to its local word would then dangle.
    QCoro::Task<void> _done(QCoro::Task<void> step, QString word) {
        co_await step;
        say(Json{{"done", toStd(word)}});
    }

    // Printed on every change of the controller, without comparing to the last line, so the same
    // status can appear several times in a row. The proxy address is null while there is no proxy
    // information.
    void _printVpn() {
        const VpnRuntime& r = *vpn_->state();
        say(Json{
            {"vpn", {{"status", toStd(vpnStateName(r.status))}}},
            {"proxy", ProxyModeCore::info().value() ? Json(toStd(ProxyModeCore::info().value()->address()))
                                                    : Json(nullptr)}});
    }

    // A line when what the column shows changed, or lists were published.
    void _print() {
        // The host does not exist before begin() has built it and is gone once quit() has reset
        // it, yet a call can arrive at either time.
        if (!host_ || !host_->column()) return;
        const ControlColumnState& column = *host_->column();
        Json view = columnView(column);
        // The raw totals are not part of the comparison. If they grow while the shown texts stay
        // the same, no line is printed for that alone.
        if (view == printed_ && published_.empty()) return;
        // Copied before the view is moved into the line below; after that move it could no longer
        // be compared with.
        printed_ = view;
        const VpnStats& st = column.runtime().stats;
        say(Json{{"in", in_},
                 {"published", std::exchange(published_, Json::array())},
                 {"view", std::move(view)},
                 {"stats", {{"upTotal", st.upTotal}, {"downTotal", st.downTotal}}}});
    }

    ProviderContainer& container_;
    ShellChrome chrome_;
    double height_;
    std::shared_ptr<VpnController> vpn_;
    std::unique_ptr<ControlColumnHost> host_;
    Json in_;
    Json printed_;
    Json published_ = Json::array();
    bool quitting_ = false;
};

// The objects are created in the order they depend on each other: the application, then the
// container, then the column that refers to it. All of them live in this frame while the session
// runs.
int liveCommand(ShellChrome chrome, double height) {
    const int signals = stopSignalDescriptor();  // before any thread exists
    if (signals < 0) {
        std::fprintf(stderr, "harlix-inspect column: no signal descriptor\n");
        return 1;
    }
    // QCoreApplication keeps a reference to the count and the pointers to the arguments, so these
    // must stay valid as long as it exists.
    static int appArgc = 1;
    static char name[] = "harlix-inspect";
    static char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);
    ProviderContainer container;
    LiveColumn live(container, chrome, height);
    // The three callbacks start the column, handle one input line and stop it. They refer to the
    // local object, so the session has to end before this function returns.
    return runLineSession(app, signals,
                          {[&live] { return live.begin(); }, [&live](const QString& line) { live.run(line); },
                           [&live] { live.quit(); }});
}

}  // namespace

// "chart" is recognised only as the first argument. The other two modes share the chrome and
// height options and part at --live.
int columnCommand(int argc, char** argv) {
    if (argc >= 1 && std::strcmp(argv[0], "chart") == 0) return chartCommand(argc - 1, argv + 1);
    ShellChrome chrome = ShellChrome::pointer;
    double height = 700;
    bool live = false;
    std::vector<char*> rest;
    // Takes out the options known here and collects the others, in order, for the look options. An
    // option that lacks its value, such as a closing --height, also lands among those.
    for (int i = 0; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--chrome") && i + 1 < argc) {
            const std::string c = argv[++i];
            if (c == "pointer")
                chrome = ShellChrome::pointer;
            else if (c == "touch")
                chrome = ShellChrome::touch;
            else if (c == "remote")
                chrome = ShellChrome::remote;
            else
                return usage();
        } else if (!std::strcmp(argv[i], "--height") && i + 1 < argc) {
            height = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--live")) {
            live = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // The live mode takes its texts from the app's settings, so --look, --language and anything
    // else left over lead to the usage text.
    if (live) return rest.empty() ? liveCommand(chrome, height) : usage();
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    // The starting language is fixed, so the machine's own locale does not change the output; the
    // options read next may replace it.
    QLocale locale(QLocale::English);
    if (!readLookOptions(static_cast<int>(rest.size()), rest.data(), locale)) return usage();

    ColumnDriver driver(chrome, height, locale);
    // The opening line has a null "in" and shows the column before any input, which gives a script
    // something to compare its first change with.
    printLine({{"in", nullptr}, {"published", Json::array()}, {"view", driver.view()}});
    std::string text;
    while (std::getline(std::cin, text)) {
        if (text.empty()) continue;
        const std::optional<Json> doc = parseJson(QString::fromStdString(text));
        if (!doc) {
            printLine({{"error", "not JSON"}});
            continue;
        }
        // A refused input prints its reason beside the echoed line, and the column carries on for
        // the next one.
        try {
            printLine(driver.feed(*doc));
        } catch (const Refusal& r) {
            printLine({{"in", *doc}, {"error", r.text}});
        }
    }
    return 0;
}

}  // namespace harlix::inspect
