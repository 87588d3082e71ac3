/*
 * Checks how DesktopLogTail turns an engine's log into single lines, read either from the
 * service's log window or from a file. The first tests run the static text helpers over tables of
 * input and expected output. The others build a tail over callbacks they control, run it tick by
 * tick or by its timer, and compare the lines it hands out. What a tick hands out depends on what
 * earlier ticks read, so the order of the steps inside a test matters.
 */
#include "vpn_core/runtime/desktop_log_tail.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>

#include "core/async_result.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;
using harlix::AsyncResult;
using harlix::DesktopLogTail;
namespace t = harlix::test;

namespace {

// Timers need the application object before the first tail starts.
struct QtAppEnvironment : ::testing::Environment {
    void SetUp() override { t::qtApp(); }
};
// GoogleTest takes ownership of the environment. Initialising a namespace-scope constant registers
// it before main runs, so SetUp comes ahead of the first test.
const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

QStringList lines(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items) out << QString::fromUtf8(s);
    return out;
}

// Gives failures one readable string. An empty list and a list with one empty string both join to
// the same text, so compare the lists themselves where that difference matters.
std::string join(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }

// Spins the event loop until `done` holds or the limit passes.
template <typename Pred>
bool spinUntil(Pred done, std::chrono::milliseconds limit = 5s) {
    t::qtApp();
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void append(const std::filesystem::path& p, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next tick reads it. Binary mode keeps CR LF as written.
    std::ofstream(p, std::ios::binary | std::ios::app) << text;
}

TEST(DesktopLogTailText, StripsColourSequences) {
    struct Case {
        const char* name;
        const char* input;
        const char* expected;
    };
    // A sequence is an escape, a bracket, optional parameter and intermediate characters and one
    // final character. Without the bracket or without the final character the text has to come
    // through untouched.
    const Case cases[] = {
        {"plain text stays", "INFO[0000] started", "INFO[0000] started"},
        {"colour around a level", "\x1b[36mINFO\x1b[0m[0000] started", "INFO[0000] started"},
        {"several parameters", "\x1b[1;31;40mFATAL\x1b[0m x", "FATAL x"},
        {"private mode and intermediate", "\x1b[?25lhidden\x1b[ q", "hidden"},
        {"cursor moves", "a\x1b[2Kb\x1b[10Gc", "abc"},
        {"a lone escape is not a sequence", "a\x1b b", "a\x1b b"},
        {"escape without a final character stays", "keep \x1b[12", "keep \x1b[12"},
        {"only colour", "\x1b[31m\x1b[0m", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopLogTail::stripAnsi(QString::fromUtf8(c.input)).toStdString(), c.expected) << c.name;
}

TEST(DesktopLogTailText, FindsTheNewLinesOfAWindow) {
    struct Case {
        const char* name;
        const char* previous;
        const char* current;
        QStringList expected;
    };
    // The cases pin down how the old window is found in the new one. If the new window begins with
    // the old complete lines, what follows them is new: x, x grown to x, x, x gives one x.
    // Otherwise the last two complete lines serve as the anchor, at their latest position. With
    // one, two, three before, a window starting in the middle of "one" still holds two, three, but
    // one starting in the middle of "two" does not, so all its complete lines count.
    const Case cases[] = {
        {"one more line", "a\nb\n", "a\nb\nc\n", lines({"c"})},
        {"nothing in common", "x\ny\n", "a\nb\nc\n", lines({"a", "b", "c"})},
        {"unfinished last line is held back", "a\nb\n", "a\nb\nc", {}},
        {"the held line once completed", "a\nb\nc", "a\nb\nc\nd\n", lines({"c", "d"})},
        {"identical windows", "a\nb\n", "a\nb\n", {}},
        {"empty current window", "a\nb\n", "", {}},
        {"first window", "", "a\nb\n", lines({"a", "b"})},
        {"previous had no complete line", "partial", "partial\nnext\n", lines({"partial", "next"})},
        {"latest anchor counts after the window moved", "z\nb\nc\n", "a\nb\nc\nb\nc\nd\n", lines({"d"})},
        {"moved window starting mid-line", "one\ntwo\nthree\n", "ne\ntwo\nthree\nfour\nfive\n",
         lines({"four", "five"})},
        {"moved window that cut the anchor", "one\ntwo\nthree\n", "wo\nthree\nfour\n",
         lines({"wo", "three", "four"})},
        {"one-line anchor", "only\n", "before\nonly\nafter\n", lines({"after"})},
        {"repeated lines while the window grows", "x\nx\n", "x\nx\nx\n", lines({"x"})},
        {"CR LF lines keep their CR here", "a\r\n", "a\r\nb\r\n", lines({"b\r"})},
    };
    for (const Case& c : cases) {
        QStringList got =
            DesktopLogTail::newTailLines(QString::fromUtf8(c.previous), QString::fromUtf8(c.current));
        EXPECT_EQ(join(got), join(c.expected)) << c.name;
    }
}

TEST(DesktopLogTailText, SplitsChunksIntoLines) {
    struct Case {
        const char* name;
        const char* partial;
        const char* text;
        QStringList lines;
        const char* rest;
    };
    const Case cases[] = {
        {"whole lines", "", "a\nb\n", lines({"a", "b"}), ""},
        {"joins the partial line", "hel", "lo\nwor", lines({"hello"}), "wor"},
        {"no line feed yet", "ab", "cd", {}, "abcd"},
        {"one CR is removed", "", "a\r\nb\r\r\n", lines({"a", "b\r"}), ""},
        {"empty lines stay for the caller", "", "\n\n", lines({"", ""}), ""},
    };
    for (const Case& c : cases) {
        // Text after the last line feed comes back as the partial, to be passed in with the next
        // chunk: "hel" and then "lo\nwor" gives the line "hello" and leaves "wor".
        auto chunk = DesktopLogTail::splitChunk(QString::fromUtf8(c.partial), QString::fromUtf8(c.text));
        EXPECT_EQ(join(chunk.lines), join(c.lines)) << c.name;
        EXPECT_EQ(chunk.partial.toStdString(), c.rest) << c.name;
    }
}

// A tail over a scripted service: each status answer is the next window (absent: no answer).
struct ServiceTail {
    std::deque<std::optional<QString>> windows;
    QStringList emitted;
    AsyncResult<bool>* gate = nullptr;  // when set, answers wait for it
    // No path and a service check that says yes make the tail ask the status callback. The
    // callbacks capture this object, so it must stay where it was constructed, and the members
    // they use are declared before the tail.
    DesktopLogTail tail{[this](const QString& line) { emitted << line; }, [] { return std::nullopt; },
                        [] { return true; },
                        [this]() -> QCoro::Task<std::optional<QString>> {
                            // The gate is awaited before a window is taken, so a test can hold a
                            // tick in the middle of its request.
                            if (gate) co_await *gate;
                            std::optional<QString> w;
                            if (!windows.empty()) {
                                w = windows.front();
                                windows.pop_front();
                            }
                            co_return w;
                        }};

    QStringList next(std::optional<QString> window) {
        windows.push_back(std::move(window));
        // Cleared before each tick, so the result holds the lines of that tick alone.
        emitted.clear();
        t::await(tail.tick());
        return emitted;
    }
};

TEST(DesktopLogTail, HandsServiceLinesOnOnceCleaned) {
    ServiceTail s;
    EXPECT_EQ(join(s.next(QStringLiteral("\x1b[36mINFO\x1b[0m a  \r\nb\r\n"))), "INFO a | b");
    // The window repeats the two old lines, adds one that is empty once colours and spaces are
    // gone, and then c. The empty one is dropped and only c is handed on; the same window again
    // gives nothing.
    EXPECT_EQ(join(s.next(QStringLiteral("\x1b[36mINFO\x1b[0m a  \r\nb\r\n\x1b[31m\x1b[0m  \r\nc\r\n"))),
              "c");
    EXPECT_EQ(join(s.next(QStringLiteral("\x1b[36mINFO\x1b[0m a  \r\nb\r\n\x1b[31m\x1b[0m  \r\nc\r\n"))), "");
}

TEST(DesktopLogTail, KeepsTheLastWindowWhenTheServiceDoesNotAnswer) {
    ServiceTail s;
    EXPECT_EQ(join(s.next(QStringLiteral("a\nb\n"))), "a | b");
    // No answer leaves the remembered window a, b in place, so the next window yields only c. An
    // empty answer is different: it replaces the remembered window, and the line a then counts as
    // new a second time.
    EXPECT_EQ(join(s.next(std::nullopt)), "");
    EXPECT_EQ(join(s.next(QStringLiteral("a\nb\nc\n"))), "c");
    // An engine that started again has an empty window; its lines all count.
    EXPECT_EQ(join(s.next(QString())), "");
    EXPECT_EQ(join(s.next(QStringLiteral("a\n"))), "a");
}

TEST(DesktopLogTail, StopEndsATickWaitingForTheService) {
    ServiceTail s;
    AsyncResult<bool> gate;
    s.gate = &gate;
    s.windows.push_back(QStringLiteral("late\n"));
    // The task is kept and not awaited, because it hangs on the gate until the test opens it after
    // the stop.
    auto running = s.tail.tick();
    s.tail.tick();  // skipped: the first one is busy
    s.tail.stop();
    // Opening the gate resumes the first tick after stop(). It still receives its window, but must
    // not hand the line on.
    gate.set(true);
    t::await(std::move(running));
    EXPECT_TRUE(s.emitted.isEmpty());
    EXPECT_EQ(s.windows.size(), 0u) << "only one status request was made";
}

struct FileTail {
    t::TempDir dir{"log-tail"};
    std::optional<QString> path;
    QStringList emitted;
    // The path is looked up through the callback, so follow() can switch files between ticks. The
    // status callback may be null because the service check says no.
    DesktopLogTail tail{[this](const QString& line) { emitted << line; }, [this] { return path; },
                        [] { return false; }, nullptr};

    void follow(const std::filesystem::path& p) { path = QString::fromStdString(p.string()); }
    QStringList next() {
        emitted.clear();
        t::await(tail.tick());
        return emitted;
    }
};

std::string numberedLines(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + " " + std::string(40, 'x') + "\n";
    return out;
}

TEST(DesktopLogTail, FollowsTheFirstFileFromItsLastPart) {
    FileTail f;
    const auto log = f.dir / "core.log";
    std::string text = numberedLines(1, 2200);  // 100000 bytes and more
    ASSERT_GT(text.size(), 100000u);
    append(log, text);
    f.follow(log);

    QStringList got = f.next();
    // Exactly the complete lines inside the last 16384 bytes.
    const std::string tailText = text.substr(text.size() - 16384);
    QStringList expected = QString::fromStdString(tailText).split('\n');
    expected.removeFirst();  // cut
    expected.removeLast();   // after the final line feed
    EXPECT_EQ(join(got), join(expected));
    EXPECT_EQ(got.back().toStdString(), "line 2200 " + std::string(40, 'x'));

    // Three things at once: a CR LF ending, a line that is empty once its colours are removed, and
    // a line without its line feed. The last one is held until the next append completes it.
    append(log, "new one\r\n\x1b[32m  \x1b[0m\r\nhalf");
    EXPECT_EQ(join(f.next()), "new one");
    append(log, " done\n");
    EXPECT_EQ(join(f.next()), "half done");
    EXPECT_EQ(join(f.next()), "");
}

TEST(DesktopLogTail, ReadsAReplacingOrCutFileFromItsStart) {
    FileTail f;
    const auto first = f.dir / "run1.log";
    append(first, "a\nb\n");
    f.follow(first);
    EXPECT_EQ(join(f.next()), "a | b");

    // Another run writes a new file: read whole, however long.
    const auto second = f.dir / "run2.log";
    std::string big = numberedLines(1, 400);
    ASSERT_GT(big.size(), 16384u);
    append(second, big);
    f.follow(second);
    // The 400 lines make 19892 bytes, more than the 16384 read from the end of a first file.
    // Getting all of them shows that this limit is not applied to a file that replaces another.
    EXPECT_EQ(f.next().size(), 400);

    // The same file cut shorter starts over.
    std::ofstream(second, std::ios::binary | std::ios::trunc) << "fresh\n";
    // The file is now 6 bytes long, far below the position reached before, and that is how the cut
    // shows.
    EXPECT_EQ(join(f.next()), "fresh");
}

TEST(DesktopLogTail, SkipsAheadWhenFarBehind) {
    FileTail f;
    const auto log = f.dir / "core.log";
    append(log, "start\n");
    f.follow(log);
    EXPECT_EQ(join(f.next()), "start");

    std::string burst = numberedLines(1, 6000);  // about 300 KB
    ASSERT_GT(burst.size(), 262144u);
    append(log, burst);
    QStringList got = f.next();
    const std::string kept = burst.substr(burst.size() - 262144);
    QStringList expected = QString::fromStdString(kept).split('\n');
    expected.removeFirst();
    expected.removeLast();
    EXPECT_EQ(join(got), join(expected));
}

TEST(DesktopLogTail, KeepsAUtf8CharacterCutBetweenReads) {
    FileTail f;
    const auto log = f.dir / "core.log";
    // Creates the file empty, so that the first tick meets it and the later ticks read on from its
    // start.
    append(log, "");
    f.follow(log);
    EXPECT_EQ(join(f.next()), "");
    const std::string word = "Gr\xc3\xbc\xc3\x9f";  // Grüß
    // Three bytes are G, r and the first half of the ü. Decoding each read by itself would turn
    // both halves into replacement characters.
    append(log, word.substr(0, 3));
    EXPECT_EQ(join(f.next()), "");
    // The byte 0xFF cannot occur in UTF-8. It becomes one replacement character, and the rest of
    // its line survives.
    append(log, word.substr(3) + "\n\xff ok\n");
    EXPECT_EQ(f.next(),
              QStringList({QStringLiteral("Grüß"), QString(QChar(0xFFFD)) + QStringLiteral(" ok")}));
}

TEST(DesktopLogTail, MissingFileOrPathHandsNothing) {
    FileTail f;
    EXPECT_EQ(join(f.next()), "");
    f.follow(f.dir / "not-there.log");
    EXPECT_EQ(join(f.next()), "");
    // Once it appears it is the first file met: read from its start when short.
    append(f.dir / "not-there.log", "now\n");
    EXPECT_EQ(join(f.next()), "now");
}

TEST(DesktopLogTail, StartTicksAtOnceThenByTheSourcesPeriod) {
    t::TempDir dir("log-tail");
    const auto log = dir / "core.log";
    append(log, "one\n");
    bool service = false;
    QStringList emitted;
    std::deque<QString> windows{QStringLiteral("s1\n"), QStringLiteral("s1\ns2\n")};
    int statusCalls = 0;
    // The long period belongs to the service and the short one to the file. The tail starts on the
    // file, so its timer runs every 30 ms.
    DesktopLogTail tail([&](const QString& line) { emitted << line; },
                        [&]() -> std::optional<QString> { return QString::fromStdString(log.string()); },
                        [&] { return service; },
                        [&]() -> QCoro::Task<std::optional<QString>> {
                            ++statusCalls;
                            std::optional<QString> w;
                            if (!windows.empty()) {
                                w = windows.front();
                                windows.pop_front();
                            }
                            co_return w;
                        },
                        harlix::DesktopLogTailPeriods{60000ms, 30ms});

    tail.start();
    // No event loop has run since start(), so the line can only come from a tick made inside that
    // call.
    EXPECT_EQ(join(emitted), "one") << "the first tick runs at once";
    append(log, "two\n");
    ASSERT_TRUE(spinUntil([&] { return emitted.size() == 2; }));
    EXPECT_EQ(emitted.back().toStdString(), "two");

    // Each tick asks for the source again; the interval stays.
    service = true;
    // Both windows arrive within the 5 s limit only because the timer keeps the 30 ms it was
    // started with; at the service's 60000 ms this wait would fail.
    ASSERT_TRUE(spinUntil([&] { return emitted.size() == 4; }));
    EXPECT_EQ(join(emitted), "one | two | s1 | s2");

    tail.stop();
    const int callsAtStop = statusCalls;
    windows.push_back(QStringLiteral("s1\ns2\ns3\n"));
    // The condition stays false, so this simply runs the loop for 150 ms, several periods of the
    // timer. A tick after the stop would raise the call count and take the window just queued.
    spinUntil([] { return false; }, 150ms);
    EXPECT_EQ(statusCalls, callsAtStop);
    EXPECT_EQ(emitted.size(), 4);
}

}  // namespace
