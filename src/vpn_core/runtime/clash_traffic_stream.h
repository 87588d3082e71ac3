#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace harlix {

struct ClashTrafficState;

// Byte totals of an engine: (down, up).
using ClashTotals = std::pair<std::int64_t, std::int64_t>;

// The waits of a traffic stream; tests shorten them.
struct ClashTrafficTimings {
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds idleTimeout{15000};  // longest silence of an open stream
    std::chrono::milliseconds headTimeout{3000};   // until the answer's head
    std::chrono::milliseconds openWait{800};       // how long a poll waits for an opening
    std::chrono::milliseconds freshFor{3000};      // a stream without a line for longer is not alive
};

// The traffic counters of an engine's local controller API: one long-lived /traffic stream whose
// lines are summed, or /connections totals when the engine has no stream. Polled once a second.
// Every failure is an absent result; the caller decides what it means.
class ClashTrafficStream {
public:
    // An empty secret sends no Authorization header.
    ClashTrafficStream(int port, QString secret, ClashTrafficTimings timings = {});
    ~ClashTrafficStream();
    ClashTrafficStream(const ClashTrafficStream&) = delete;
    ClashTrafficStream& operator=(const ClashTrafficStream&) = delete;

    // The totals since this object was made (or the engine's own in connections mode); absent
    // when none can be told right now.
    QCoro::Task<std::optional<ClashTotals>> poll();
    // The stream is open and has delivered a line (or opened) within the last few seconds.
    bool alive() const;
    // Ends all activity; every later poll is absent.
    QCoro::Task<void> close();

    // One /traffic line: (down, up), negatives raised to 0.
    static std::optional<ClashTotals> parseLine(const QString& line);
    // Whether an engine's controller answers at all (401 counts: it is there).
    static QCoro::Task<bool> answers(int port, std::optional<QString> secret = std::nullopt);

private:
    std::shared_ptr<ClashTrafficState> state_;
};

// The tag of the member the engine's best-of-group outbound "proxy" has picked, if it tells.
QCoro::Task<std::optional<QString>> clashUrltestNow(int port, QString secret);

}  // namespace harlix
