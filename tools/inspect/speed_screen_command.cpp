// harlix-inspect speed-screen views: the speed screen's pieces as JSON lines (the rate text, the
// verdict, the stability line, the history's time text and a fresh orb stepped by given frames).
#include "tools/inspect/commands.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "data/models/json.h"
#include "features/speed/screen/speed_history.h"
#include "features/speed/screen/speed_orb_model.h"
#include "features/speed/screen/speed_views.h"

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect speed-screen views [--language CODE] [--now MS] [--reduce-motion]\n"
        "  JSON lines in: {\"mbps\": V|null}, {\"verdict\": {\"down\", \"up\", \"ping\", \"jitter\"}},\n"
        "  {\"stability\": {\"stalls\", \"dips\"}}, {\"at\": MS}, {\"orb\": [{\"state\", \"dt\"}...]}\n");
    return 2;
}

void printLine(const Json& line) {
    const std::string text = toStd(dumpJson(line));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::optional<double> numberOf(const Json& o, const char* key) {
    if (!o.contains(key) || o[key].is_null()) return std::nullopt;
    if (!o[key].is_number()) throw std::string(key) + " is a number or null";
    return o[key].get<double>();
}

std::optional<int> wholeOf(const Json& o, const char* key) {
    const std::optional<double> v = numberOf(o, key);
    return v ? std::optional<int>(static_cast<int>(std::lround(*v))) : std::nullopt;
}

SpeedPhase phaseNamed(const std::string& name) {
    for (SpeedPhase p : {SpeedPhase::idle, SpeedPhase::preparing, SpeedPhase::latency, SpeedPhase::download,
                         SpeedPhase::upload, SpeedPhase::done}) {
        if (speedPhaseText(p) == QStringLiteral("SpeedPhase.") + QString::fromStdString(name)) return p;
    }
    throw "no phase " + name;
}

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

double four(double v) { return std::round(v * 10000) / 10000; }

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
        const SpeedStabilityLine line = speedStabilityLine(
            strings, SpeedStability{wholeOf(v, "stalls").value_or(0), wholeOf(v, "dips").value_or(0)});
        return {{"key", toStd(line.key)}, {"text", toStd(line.text)}, {"tone", toStd(line.tone)}};
    }
    if (op == "at") {
        if (!v.is_number_integer()) throw std::string("at is a time in ms");
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(v.get<qint64>());
        return {{"time", toStd(speedTimeText(at.toLocalTime(), now.toLocalTime(), strings.isFa()))}};
    }
    if (op == "orb") {
        if (!v.is_array()) throw std::string("orb is a list of {state, dt}");
        SpeedOrbModel m;
        m.setReduced(reduced);
        for (const Json& f : v) {
            m.setState(stateOf(f.value("state", Json::object())));
            const double dt = f.value("dt", 0.0);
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
    const QDateTime now = nowMs ? QDateTime::fromMSecsSinceEpoch(*nowMs) : QDateTime::currentDateTime();
    std::string text;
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

}  // namespace

int speedScreenCommand(int argc, char** argv) {
    if (argc >= 1 && std::strcmp(argv[0], "views") == 0) return viewsCommand(argc - 1, argv + 1);
    std::fprintf(stderr, "speed-screen: only `speed-screen views` is available in this build\n");
    return 2;
}

}  // namespace harlix::inspect
