/*
 * Rates the network line by timing TCP connects to two groups of targets, domestic and
 * international. The targets come from the built-in values, several rounds of parallel probes give
 * each target a list of times with gaps for failures, and the lists of both groups are then
 * reduced to one level. Classification needs no network and depends only on the samples passed in.
 */
#include "core/line_quality.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

#include "platform/debug_console.h"

namespace harlix {

namespace {

// A group's live samples: the whole lists of the targets that answered at least once.
std::vector<LineSample> liveSamples(const LineSampleLists& lists) {
    std::vector<LineSample> live;
    // A target that never answered is left out whole, so one dead address does not count as loss
    // on the line. Gaps in the lists of answering targets stay in and do count.
    for (const auto& list : lists)
        if (std::any_of(list.begin(), list.end(), [](const LineSample& s) { return s.has_value(); }))
            live.insert(live.end(), list.begin(), list.end());
    return live;
}

// Loss of 0.3 or more, in whole numbers so that 3 in 10 counts exactly.
bool lossy(const std::vector<LineSample>& live) {
    const auto absent = std::count_if(live.begin(), live.end(), [](const LineSample& s) { return !s; });
    // With 10 samples, 3 absent give 30 >= 30 and are lossy, 2 are not. An empty list would also
    // count as lossy (0 >= 0), so callers check for emptiness first.
    return absent * 10 >= static_cast<long>(live.size()) * 3;
}

// The element at n div 2 of the present samples in ascending order; live holds at least one.
int median(const std::vector<LineSample>& live) {
    std::vector<int> present;
    for (const LineSample& s : live)
        if (s) present.push_back(*s);
    // For an even count this is the upper of the two middle values: 100, 200, 300, 400 has index 2
    // and gives 300.
    const auto middle = present.begin() + static_cast<std::ptrdiff_t>(present.size() / 2);
    std::nth_element(present.begin(), middle, present.end());
    return *middle;
}

// All or nothing: one malformed entry rejects the whole group, while an empty array is accepted as
// a group without targets.
std::optional<std::vector<LineTarget>> targetList(const Json& group, const char* name) {
    auto it = group.find(name);
    if (it == group.end() || !it->is_array()) return std::nullopt;
    std::vector<LineTarget> targets;
    for (const Json& item : *it) {
        if (!item.is_string()) return std::nullopt;
        const QString text = toQ(item.get<std::string>());
        // Splitting at the last colon lets an IPv6 text still parse as an address, to be turned
        // down by the protocol check below. A missing or leading colon leaves portOk false.
        const qsizetype colon = text.lastIndexOf(u':');
        bool portOk = false;
        const int port = colon > 0 ? text.mid(colon + 1).toInt(&portOk) : 0;
        QHostAddress address;
        if (!portOk || port < 1 || port > 65535 || !address.setAddress(text.left(colon)) ||
            address.protocol() != QAbstractSocket::IPv4Protocol)
            return std::nullopt;
        targets.push_back({address.toString(), port});
    }
    return targets;
}

}  // namespace

QString lineLevelName(LineLevel level) {
    switch (level) {
        case LineLevel::good:
            return QStringLiteral("good");
        case LineLevel::weak:
            return QStringLiteral("weak");
        case LineLevel::foreignSlow:
            return QStringLiteral("foreignSlow");
        case LineLevel::restricted:
            return QStringLiteral("restricted");
        case LineLevel::offline:
            return QStringLiteral("offline");
    }
    return {};
}

std::optional<LineTargets> LineTargets::fromBuiltin(const BuiltinValues& values) {
    const std::optional<Json> value = values.value("lineTargets");
    if (!value || !value->is_object()) return std::nullopt;
    auto domestic = targetList(*value, "domestic");
    auto international = targetList(*value, "international");
    if (!domestic || !international) return std::nullopt;
    return LineTargets{std::move(*domestic), std::move(*international)};
}

// The order of the tests matters. A poor domestic line is reported as weak before the
// international group is looked at, so a domestic median of 451 gives weak even when nothing
// abroad answers; at 450 without much loss, the same silence abroad gives restricted.
LineLevel LineQuality::classifyLine(const LineSampleLists& domestic, const LineSampleLists& international) {
    const std::vector<LineSample> home = liveSamples(domestic);
    const std::vector<LineSample> abroad = liveSamples(international);
    if (home.empty() && abroad.empty()) return LineLevel::offline;
    if (!home.empty() && (lossy(home) || median(home) > 450)) return LineLevel::weak;
    if (abroad.empty()) return LineLevel::restricted;
    if (!lossy(abroad) && median(abroad) <= 900) return LineLevel::good;
    // Abroad answers here, but with loss or a median above 900. Without a domestic answer to
    // compare with, the slowness cannot be put down to the foreign part, so the line as a whole is
    // weak.
    return home.empty() ? LineLevel::weak : LineLevel::foreignSlow;
}

// Times one TCP connect in milliseconds; a refusal, an error or a time-out gives an absent sample.
// The target is taken by value because the coroutine can outlive the caller's argument.
QCoro::Task<LineSample> LineQuality::_handshake(LineTarget target) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress(target.address), static_cast<quint16>(target.port));
    // A refusal ends the probe at once; only silence waits for the time-out.
    const QDeadlineTimer deadline(kConnectTimeout, Qt::PreciseTimer);
    // The socket passes through intermediate states, so each change is awaited until it is either
    // connected or back to unconnected.
    while (socket->state() != QAbstractSocket::ConnectedState &&
           socket->state() != QAbstractSocket::UnconnectedState) {
        // The remaining time is worked out anew for each wait, so all state changes together share
        // one kConnectTimeout.
        const std::chrono::milliseconds left(deadline.remainingTime());
        if (left.count() <= 0) break;
        auto changed = qCoro(socket.get(), &QAbstractSocket::stateChanged, left);
        if (!(co_await changed)) break;
    }
    const bool connected = socket->state() == QAbstractSocket::ConnectedState;
    const LineSample sample = connected ? LineSample(static_cast<int>(stopwatch.elapsed())) : std::nullopt;
    // Resumed from the socket's own signal: it may only go later.
    socket->abort();
    socket.release()->deleteLater();
    co_return sample;
}

QCoro::Task<LineSamples> LineQuality::measureSamples(LineTargets targets) {
    LineSamples samples;
    // One list per target, at the target's own index; each round appends one entry to it, present
    // or absent.
    samples.domestic.resize(targets.domestic.size());
    samples.international.resize(targets.international.size());
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) {
            auto pause = QCoro::sleepFor(kRoundPause);
            co_await pause;
        }
        // All of a round's probes are under way before the first is awaited.
        std::vector<QCoro::Task<LineSample>> home;
        std::vector<QCoro::Task<LineSample>> abroad;
        for (const LineTarget& t : targets.domestic) home.push_back(_handshake(t));
        for (const LineTarget& t : targets.international) abroad.push_back(_handshake(t));
        // Awaiting in order does not add the times up: the probes run side by side, so a round
        // lasts about as long as its slowest one.
        for (std::size_t i = 0; i < home.size(); ++i) samples.domestic[i].push_back(co_await home[i]);
        for (std::size_t i = 0; i < abroad.size(); ++i)
            samples.international[i].push_back(co_await abroad[i]);
    }
    co_return samples;
}

QCoro::Task<LineLevel> LineQuality::measureLine() {
    std::optional<LineTargets> targets = LineTargets::fromBuiltin(BuiltinValues::instance());
    // Without usable targets nothing is probed, and the result is the same level as for a line
    // where no target answered; only the debug output tells them apart.
    if (!targets) {
        dbg::print(u"ping", QStringLiteral("no line targets among the built-in values"));
        co_return LineLevel::offline;
    }
    auto measuring = measureSamples(std::move(*targets));
    const LineSamples samples = co_await measuring;
    co_return classifyLine(samples.domestic, samples.international);
}

}  // namespace harlix
