// The speed test for real: the app's side in one network namespace, the speed-test endpoint
// (nginx with its JavaScript module) in another, joined by TUN devices through a bridge of the
// test that delays every packet 20 ms each way, shaped by tc tbf to 20 Mbit/s each way. The
// bounds are wide: they catch a wrong unit or order, not the line's exact rate.
#include "vpn_core/measure/speed_test.h"
#include "vpn_core/measure/warm_probe.h"

#include "support/net_namespace.h"
#include "support/netns_thread.h"
#include "support/njs_speed_endpoint.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/speed_host.h"
#include "support/tun_link.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

using std::chrono::milliseconds;

// The fixture builds the whole path for each test: two namespaces, the link between them, then the
// test's thread moved to the client side. The members stand in order of dependence, because C++
// destroys them in reverse: the link takes both namespaces and the endpoint takes server_, so
// client_ and server_ must be declared first to outlive them.
class SpeedTestRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSpeedHost();
        ASSERT_TRUE(client_.ok()) << client_.error();
        ASSERT_TRUE(server_.ok()) << server_.error();
        link_ = std::make_unique<test::TunLink>(client_, server_, test::TunLink::Options{});
        ASSERT_TRUE(link_->ok()) << link_->error();
        // The speed-test host name resolves to the server's end of the link, the same address
        // startEndpoint listens on, so a run needs no DNS. The file replaces the usual entries,
        // hence the localhost line.
        client_.setHosts(std::string("127.0.0.1 localhost\n") + test::TunLink::kAddressB + " " +
                         test::kSpeedHost + "\n");
        inside_ = std::make_unique<test::ThreadInNamespace>(client_);
        ASSERT_TRUE(inside_->ok()) << inside_->error();
        test::qtApp();
    }
    // Without this reset the implicit destruction would take endpoint_ first and inside_ after it.
    // Here the thread leaves the client namespace before anything else of the fixture goes.
    void TearDown() override { inside_.reset(); }

    // Starts nginx on the server's side. It is a separate step, not part of SetUp, because the
    // tests need different listen options and pauses, and one needs no endpoint at all. It returns
    // void because ASSERT_TRUE can only be used in a function without a result.
    void startEndpoint(std::string listenOptions = {}, long pauseAfter = -1) {
        test::NjsSpeedEndpoint::Options options;
        options.address = test::TunLink::kAddressB;
        options.listenOptions = std::move(listenOptions);
        options.pauseAfter = pauseAfter;
        endpoint_ = std::make_unique<test::NjsSpeedEndpoint>(server_, options);
        ASSERT_TRUE(endpoint_->ok()) << endpoint_->error();
    }

    // Established TCP connections of the app's side to the endpoint.
    std::size_t openConnections() const {
        // -H drops the header line and -n keeps addresses numeric, so each non-empty line is one
        // connection. ss runs inside the client namespace and therefore counts that side's sockets
        // alone.
        const test::RunResult r =
            client_.run({"ss", "-Htn", "state", "established", "dst", test::TunLink::kAddressB});
        std::istringstream in(r.output);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) ++n;
        return n;
    }

    // Shorter windows keep the suite quick, but they can't shrink at will:
    // SteadyDownloadHasNoStall expects a stability figure, which takes more than 15 ticks of
    // download.
    static SpeedLimits shortLimits() {
        SpeedLimits limits;
        limits.downloadWindow = milliseconds(4000);
        limits.uploadWindow = milliseconds(4000);
        return limits;
    }

    // The progress callback runs while await turns the event loop, before this returns. That is
    // why the tests' lambdas may capture their locals by reference.
    SpeedOutcome runTest(std::shared_ptr<SpeedTest> test, std::function<void(const SpeedProgress&)> seen) {
        return test::await(test->run(std::move(seen)));
    }

    test::NetNamespace client_{"speedc"};
    test::NetNamespace server_{"speeds"};
    std::unique_ptr<test::TunLink> link_;
    std::unique_ptr<test::ThreadInNamespace> inside_;
    std::unique_ptr<test::NjsSpeedEndpoint> endpoint_;
};

TEST_F(SpeedTestRun, MeasuresTheShapedLineInOrder) {
    startEndpoint();
    // The second argument is the abort test, which the run asks whether a sweep has begun. Here it
    // stays false, so nothing cuts the run short.
    auto test = std::make_shared<SpeedTest>(
        "DIRECT", [] { return false; }, shortLimits());
    std::vector<SpeedProgress> events;
    const SpeedOutcome outcome = runTest(test, [&](const SpeedProgress& p) { events.push_back(p); });
    ASSERT_TRUE(outcome.result) << outcome.error->toString().toStdString();
    const SpeedResult& r = *outcome.result;
    std::printf("latency %d ms, jitter %d ms, download %.2f Mbit/s, upload %.2f Mbit/s\n", r.latencyMs,
                r.jitterMs, r.downMbps.value_or(-1), r.upMbps.value_or(-1));
    EXPECT_GE(r.latencyMs, 40);  // 20 ms each way
    EXPECT_LE(r.latencyMs, 400);
    EXPECT_GE(r.jitterMs, 0);
    EXPECT_LE(r.jitterMs, r.latencyMs);
    // Both rates are optional, so they are checked with ASSERT before the lines below dereference
    // them.
    ASSERT_TRUE(r.downMbps && r.upMbps);
    // A wrong unit can't pass these bounds: 20 Mbit/s is 2.5 in megabytes per second, under the
    // floor of 6, and 20000 in kbit/s, far over the cap of 22.
    EXPECT_GE(*r.downMbps, 6.0);
    EXPECT_LE(*r.downMbps, 22.0);
    EXPECT_GE(*r.upMbps, 4.0);
    EXPECT_LE(*r.upMbps, 22.0);

    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().phase, SpeedPhase::preparing);
    EXPECT_EQ(events.back().phase, SpeedPhase::done);
    // The last event must repeat the figures of the returned result, so that a listener to
    // progress and the caller of run end with the same numbers.
    EXPECT_EQ(events.back().downMbps, r.downMbps);
    EXPECT_EQ(events.back().pingMs, r.latencyMs);
    for (std::size_t i = 1; i < events.size(); ++i) {
        // Comparing the enum values relies on SpeedPhase being declared in the order the phases
        // run. Equal neighbours are fine, since a phase reports many times; a step back is not.
        EXPECT_LE(static_cast<int>(events[i - 1].phase), static_cast<int>(events[i].phase)) << "event " << i;
        EXPECT_GE(events[i].progress, 0.0);
        EXPECT_LE(events[i].progress, 1.0);
        // Once the upload begins, the download and latency figures are final and must travel along
        // unchanged in each event.
        if (events[i].phase == SpeedPhase::upload) {
            EXPECT_EQ(events[i].downMbps, r.downMbps);
            EXPECT_EQ(events[i].pingMs, r.latencyMs);
        }
    }
    double fastest = 0;
    // The live rate during the download is checked apart from the final one. Its cap is 40, not
    // 22, because a short sample can catch a burst that the whole window evens out.
    for (const SpeedProgress& p : events)
        if (p.phase == SpeedPhase::download) fastest = std::max(fastest, p.mbps);
    EXPECT_GT(fastest, 1.0);
    EXPECT_LT(fastest, 40.0);

    // What moved: about 4 s of the line in each direction, four links each.
    std::size_t downloads = 0;
    std::size_t uploads = 0;
    for (const auto& q : endpoint_->requests()) {
        // rfind with position 0 is a prefix test, and its bool adds 0 or 1 to the count. One such
        // request asks for 3276800 bytes, about 26 Mbit, or some 1.3 s of the shaped line.
        downloads += q.uri.rfind("/__down?bytes=3276800", 0) == 0;
        uploads += q.method == "POST";
    }
    EXPECT_GE(downloads + uploads, 1u);
    // The closing of the links may trail the result a little, so the count is polled for up to 2 s
    // instead of being read once.
    EXPECT_TRUE(test::pollUntil([&] { return openConnections() == 0; }, std::chrono::seconds(2)));
}

// SIGSTOP freezes nginx while the kernel keeps its connections open, so the client sees silence
// and not an error, which is what a stall is.
TEST_F(SpeedTestRun, PausedServerCountsAStall) {
    startEndpoint("sndbuf=64k");  // little in the kernel's buffers to drain while it is stopped
    SpeedLimits limits;           // the whole download window: the pause must fit in it
    // The upload isn't looked at here, so one second of it is enough.
    limits.uploadWindow = milliseconds(1000);
    auto test = std::make_shared<SpeedTest>(
        "DIRECT", [] { return false; }, limits);
    bool paused = false;
    std::optional<SpeedStability> stability;
    const pid_t nginx = endpoint_->pid();
    const SpeedOutcome outcome = runTest(test, [&](const SpeedProgress& p) {
        // Waiting for 0.15 of progress lets data flow first, so the silence is a break in a
        // running download and not a slow start. The flag makes sure that the stop happens once,
        // though later events meet the condition too.
        if (p.phase == SpeedPhase::download && p.progress >= 0.15 && !paused) {
            paused = true;
            ::kill(nginx, SIGSTOP);
            // The timer fires from the same event loop that drives the run. It captures the pid by
            // value because the callback that set it has long returned by then. The SIGCONT after
            // the run covers a run that ends before the timer fires; sent to a running process it
            // does nothing.
            QTimer::singleShot(3600, [nginx] { ::kill(nginx, SIGCONT); });
        }
        if (p.phase == SpeedPhase::done) stability = p.stability;
    });
    ::kill(nginx, SIGCONT);
    ASSERT_TRUE(outcome.result) << outcome.error->toString().toStdString();
    // Without this check, a download that never reached 0.15 would show up as a puzzling stall
    // count.
    ASSERT_TRUE(paused);
    ASSERT_TRUE(stability);
    std::printf("download %.2f Mbit/s, stalls %d, dips %d\n", outcome.result->downMbps.value_or(-1),
                stability->stalls, stability->dips);
    // One silence of 3.6 s is one stall, however many ticks it spans.
    EXPECT_EQ(stability->stalls, 1);
}

// The counterpart of the paused run: the same count on an undisturbed line must be zero, which
// shows that the shaping and the delay alone don't look like a stall.
TEST_F(SpeedTestRun, SteadyDownloadHasNoStall) {
    startEndpoint();
    auto test = std::make_shared<SpeedTest>(
        "DIRECT", [] { return false; }, shortLimits());
    std::optional<SpeedStability> stability;
    const SpeedOutcome outcome = runTest(test, [&](const SpeedProgress& p) {
        if (p.phase == SpeedPhase::done) stability = p.stability;
    });
    ASSERT_TRUE(outcome.result);
    ASSERT_TRUE(stability);  // 4 s is more than 15 ticks
    EXPECT_EQ(stability->stalls, 0);
}

TEST_F(SpeedTestRun, HaltsEndTheRunAndCloseEveryLink) {
    startEndpoint();
    struct Case {
        std::string name;
        bool byCancel;  // else by the abort test
        SpeedPhase during;
        std::string error;
    };
    const Case cases[] = {
        {"cancel in the download", true, SpeedPhase::download, "cancelled"},
        {"cancel in the latency samples", true, SpeedPhase::latency, "cancelled"},
        {"a sweep starts in the upload", false, SpeedPhase::upload, "aborted"},
        {"a sweep starts in the download", false, SpeedPhase::download, "aborted"},
    };
    for (const Case& c : cases) {
        // The abort test captures this flag by reference, so it is declared before the SpeedTest
        // that holds the lambda and outlives it.
        bool sweep = false;
        std::shared_ptr<SpeedTest> test = std::make_shared<SpeedTest>(
            "DIRECT", [&sweep] { return sweep; }, shortLimits());
        bool halted = false;
        // Starts at a phase no case waits for, so a run that reports nothing fails the comparison
        // with c.during below.
        SpeedPhase last = SpeedPhase::idle;
        const SpeedOutcome outcome = runTest(test, [&](const SpeedProgress& p) {
            last = p.phase;
            // The download and upload halts wait for a positive rate, so that links are open and
            // carrying data when the halt comes. Latency events are let through without one, as no
            // transfer is measured then. After the first halt the callback just records the phase.
            if (p.phase != c.during || halted || (p.phase != SpeedPhase::latency && p.mbps <= 0)) return;
            halted = true;
            if (c.byCancel)
                test->cancel();
            else
                sweep = true;
        });
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->text.toStdString(), c.error) << c.name;
        EXPECT_EQ(last, c.during) << c.name;  // nothing reported after the halt's phase
        test->cancel();                       // after the end: nothing more to do
        EXPECT_TRUE(test::pollUntil([&] { return openConnections() == 0; }, std::chrono::seconds(2)))
            << c.name;
    }
}

// A warm probe's bulk check that stalls (the endpoint pauses every download) holds the count up
// for 2.5 s: the test waits for it, but no longer than its limit.
TEST_F(SpeedTestRun, WaitsForTheWarmProbesBulkChecksWithinItsLimit) {
    // The endpoint pauses each download after 65536 bytes, which makes the probe's bulk check hang
    // long enough to be observed.
    startEndpoint({}, 65536);
    struct Case {
        std::string name;
        milliseconds bulkWait;
        int bulksAtLatency;
    };
    const Case cases[] = {
        {"within the limit", milliseconds(6000), 0},
        {"past the limit", milliseconds(300), 1},
    };
    for (const Case& c : cases) {
        test::qtApp();
        auto probing = WarmProbe::run(milliseconds(8000), {}, "DIRECT");
        // The probe advances on this thread's event loop, so the poll has to process events
        // itself; otherwise the count could not rise while it waits.
        ASSERT_TRUE(test::pollUntil(
            [&] {
                QCoreApplication::processEvents();
                return WarmProbe::bulkInFlight() == 1;
            },
            std::chrono::seconds(5)))
            << c.name;
        SpeedLimits limits = shortLimits();
        // The check stalls for about 2500 ms. A limit of 6000 outlasts it, so no bulk check is
        // left when the latency phase starts; a limit of 300 runs out first and one is still in
        // flight.
        limits.bulkWait = c.bulkWait;
        auto test = std::make_shared<SpeedTest>(
            "DIRECT", [] { return false; }, limits);
        std::optional<int> bulks;
        const SpeedOutcome outcome = runTest(test, [&](const SpeedProgress& p) {
            // The count is taken at the first latency event, the moment the waiting is over. The
            // rest of the run has nothing to show, so it is cancelled there.
            if (p.phase != SpeedPhase::latency || bulks) return;
            bulks = WarmProbe::bulkInFlight();
            test->cancel();
        });
        // An empty optional equals no number, so a run that never reached the latency phase fails
        // here as well.
        EXPECT_EQ(bulks, c.bulksAtLatency) << c.name;
        EXPECT_EQ(outcome.error ? outcome.error->text.toStdString() : "", "cancelled") << c.name;
        // The probe is awaited to its end in each round, so its bulk check can't be counted in the
        // next one. The text is compared by its start because the time that follows varies.
        const PingResult probed = test::await(std::move(probing));
        EXPECT_EQ(probed.error.value_or("").toStdString().rfind("stalled after ", 0), 0u) << c.name;
    }
}

// The host name still resolves and the link is up, but nothing listens on the server's side, as
// startEndpoint isn't called.
TEST_F(SpeedTestRun, NoEndpointIsUnreachable) {
    auto test = std::make_shared<SpeedTest>(
        "DIRECT", [] { return false; }, shortLimits());
    const SpeedOutcome outcome = runTest(test, [](const SpeedProgress&) {});
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->text.toStdString(), "unreachable");
}

}  // namespace
}  // namespace harlix
