/*
 * Exercises the log buffer from a single line up to the output of outside programs: cleaning and
 * redaction, level detection, the clock kept in an entry, the size limit, publication to listeners
 * and the replay window. Added lines are stored first and reach state() later, through a timer
 * while somebody listens, when a listener connects, or at once through flushNow. Tests therefore
 * either run the event loop with runUntil and runFor or flush by hand before they look. During a
 * replay, engine lines are held back until the window ends, then compared with the last engine
 * line stored before it.
 */
#include "features/logs/log_buffer.h"

#include "support/net_namespace.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harlix {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until the condition holds or the limit has passed; the condition's value.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
    // Timers need an application object, so it is made here for callers outside the fixture as
    // well.
    test::qtApp();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    check.start(5);
    // A condition that already holds returns without entering the loop. Otherwise it is asked
    // every 5 ms and once more at the end, so it may have side effects only if they can be
    // repeated.
    if (!condition()) loop.exec();
    return condition();
}

void runFor(std::chrono::milliseconds time) {
    // A condition that never holds uses up the whole limit, while timers and queued events are
    // still delivered, which a plain sleep would not do.
    runUntil([] { return false; }, time);
}

QStringList texts(const QList<LogEntry>& entries) {
    QStringList out;
    for (const LogEntry& e : entries) out.append(e.text);
    return out;
}

// A fresh buffer per test, with a counter of its publications.
class LogBufferTest : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    // Called by the tests that want a listener and not from SetUp, because the buffer behaves
    // differently while nobody is connected.
    void listen() {
        QObject::connect(log.get(), &NotifierBase::changed, &listener, [this] { ++publications; });
    }
    QStringList kept() const { return texts(*log->state()); }

    std::shared_ptr<LogBuffer> log = std::make_shared<LogBuffer>();
    // Context object of the connection. It is declared after log and so destroyed before it, which
    // cuts the connection while the counter's fixture still exists.
    QObject listener;
    int publications = 0;
};

struct CleanCase {
    std::string name;
    QString line;
    QString kept;  // empty: dropped
};

TEST(LogCleaning, RemovesColourCodesAndSecretsAndTrailingBlanks) {
    const QString uuid = QStringLiteral("1b671a64-40d5-491e-99b0-da01ff1f3341");
    // Where two rules could apply, the more specific one wins: an identifier after its key or in a
    // link's user part becomes ***, and only a bare one becomes <uuid>. Key words count only as
    // whole words, with an underscore as part of the word, so my_password=abc is left alone. The
    // split literal "a\x1b" "b" is needed because a hex escape swallows every hex digit after it,
    // and b is one.
    const CleanCase cases[] = {
        {"only blanks", QStringLiteral(" \t  "), {}},
        {"only colour codes", QStringLiteral("\x1b[0m\x1b[1;31m\x1b[?25l  "), {}},
        {"leading blanks stay, trailing go", QStringLiteral("  started \t"), QStringLiteral("  started")},
        {"colour codes around a word", QStringLiteral("\x1b[36mINFO\x1b[0m ready"),
         QStringLiteral("INFO ready")},
        {"an unfinished sequence at the end stays", QStringLiteral("x\x1b[12"), QStringLiteral("x\x1b[12")},
        {"two escapes, the first no sequence", QStringLiteral("a\x1b\x1b[0mb"),
         QStringLiteral("a\x1b"
                        "b")},
        {"an escape that is no colour code stays", QStringLiteral("a\x1b(Bb"), QStringLiteral("a\x1b(Bb")},
        {"double-quoted value with its quotes", QStringLiteral("password: \"a b,c\" next"),
         QStringLiteral("password: *** next")},
        {"quoted key of a JSON document", QStringLiteral("{\"Password\":\"x\",\"user\":\"u\"}"),
         QStringLiteral("{\"Password\":***,\"user\":\"u\"}")},
        {"upper-case key, equals sign", QStringLiteral("PASSWORD=hunter2"), QStringLiteral("PASSWORD=***")},
        {"single-quoted value", QStringLiteral("secret = 'x y'"), QStringLiteral("secret = ***")},
        {"bare value ends at & ; , } or a blank", QStringLiteral("token=abc&x=1;psk=k,q pwd=p}"),
         QStringLiteral("token=***&x=1;psk=***,q pwd=***}")},
        {"key word glued to an underscore", QStringLiteral("my_password=abc"),
         QStringLiteral("my_password=abc")},
        {"key word glued to letters", QStringLiteral("passwords=abc xpass=1"),
         QStringLiteral("passwords=abc xpass=1")},
        {"auth_str and the private and pre-shared key spellings",
         QStringLiteral(
             "auth_str=a privatekey=b private_key=c preshared_key=d pre_sharedkey=e pre_shared_key=f"),
         QStringLiteral("auth_str=*** privatekey=*** private_key=*** preshared_key=*** pre_sharedkey=*** "
                        "pre_shared_key=***")},
        {"uuid as the value of its key", QStringLiteral("uuid: ") + uuid, QStringLiteral("uuid: ***")},
        {"user part of a share link",
         QStringLiteral("dial vless://") + uuid + QStringLiteral("@h.example:443?x=1#n"),
         QStringLiteral("dial vless://***@h.example:443?x=1#n")},
        {"an at-sign only after a slash", QStringLiteral("get https://h.example/a@b"),
         QStringLiteral("get https://h.example/a@b")},
        {"identifiers in either case", QStringLiteral("id ") + uuid + QStringLiteral(" ") + uuid.toUpper(),
         QStringLiteral("id <uuid> <uuid>")},
        {"identifier glued to more characters",
         QStringLiteral("x") + uuid + QStringLiteral(" ") + uuid + QStringLiteral("_1"),
         QStringLiteral("x") + uuid + QStringLiteral(" ") + uuid + QStringLiteral("_1")},
        {"vmess link", QStringLiteral("import vmess://eyJhZGQiOiJoIiwiaWQiOiJ4In0= done"),
         QStringLiteral("import vmess://*** done")},
        {"ovpn and openvpn links, any case", QStringLiteral("OVPN://Y2xpZW50Cg==#work openvpn://cmVtb3Rl"),
         QStringLiteral("OVPN://***#work openvpn://***")},
        {"ss link without at-sign", QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw==#name"),
         QStringLiteral("ss://***#name")},
        {"ss link with at-sign keeps its server", QStringLiteral("ss://YWVzOnBhc3M=@h.example:8388#n"),
         QStringLiteral("ss://***@h.example:8388#n")},
        {"other schemes keep their base64", QStringLiteral("https://aGVsbG8= trojan-ss://abc"),
         QStringLiteral("https://aGVsbG8= trojan-ss://abc")},
    };
    for (const CleanCase& c : cases) EXPECT_EQ(LogBuffer::clean(c.line), c.kept) << c.name;
}

struct LevelCase {
    std::string name;
    QString line;
    LogLevel level;
};

TEST(LogCleaning, LevelIsTheFirstWholeLevelWord) {
    // A word glued to digits, letters or an underscore is passed over and the search goes on: in
    // "ERROR42 then warn" the first whole word is warn. levelOf does not strip colour codes
    // itself, so in the last case the m that ends the code joins INFO to mINFO, and ERROR further
    // on decides.
    const LevelCase cases[] = {
        {"no level word", QStringLiteral("connected to h"), LogLevel::info},
        {"err in lower case", QStringLiteral("dial err: refused"), LogLevel::error},
        {"WARNING", QStringLiteral("WARNING: file"), LogLevel::warn},
        {"trace in any case", QStringLiteral("TrAcE dns"), LogLevel::debug},
        {"INFO before ERROR", QStringLiteral("INFO x ERROR y"), LogLevel::info},
        {"fatal and panic", QStringLiteral("panic: boom"), LogLevel::error},
        {"glued to an underscore", QStringLiteral("mute_replay_warnings = DISABLED"), LogLevel::info},
        {"glued to digits, then a whole one", QStringLiteral("ERROR42 then warn"), LogLevel::warn},
        {"a level word at the very end", QStringLiteral("x: debug"), LogLevel::debug},
        {"glued to a colour code ending in a letter", QStringLiteral("\x1b[36mINFO\x1b[0m x ERROR"),
         LogLevel::error},
    };
    for (const LevelCase& c : cases) EXPECT_EQ(LogBuffer::levelOf(c.line), c.level) << c.name;
}

TEST(LogEntryFormat, ClockSourceAndLevelInFixedColumns) {
    // Built from a local date and time, so the expected 07:08:09 holds in whatever zone the test
    // runs.
    const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9));
    const qint64 ms = at.toMSecsSinceEpoch();
    // The source is padded to four characters and the level to five, each followed by one blank:
    // app and INFO are therefore followed by two blanks, core and ERROR by one.
    EXPECT_EQ((LogEntry{ms, LogSource::app, LogLevel::info, QStringLiteral("hi")}.format()),
              QStringLiteral("07:08:09 app  INFO  hi"));
    EXPECT_EQ((LogEntry{ms, LogSource::core, LogLevel::warn, QStringLiteral("w")}.format()),
              QStringLiteral("07:08:09 core WARN  w"));
    EXPECT_EQ((LogEntry{ms, LogSource::core, LogLevel::error, QStringLiteral("e")}.format()),
              QStringLiteral("07:08:09 core ERROR e"));
    EXPECT_EQ((LogEntry{ms, LogSource::app, LogLevel::debug, QStringLiteral("d")}.format()),
              QStringLiteral("07:08:09 app  DEBUG d"));
    EXPECT_EQ(LogBuffer::exportText({}), QString());
    const QList<LogEntry> two = {{ms, LogSource::app, LogLevel::info, QStringLiteral("a")},
                                 {ms, LogSource::app, LogLevel::info, QStringLiteral("b")}};
    // Entries are joined by a line break with none after the last one, and an empty list gives an
    // empty text.
    EXPECT_EQ(LogBuffer::exportText(two), QStringLiteral("07:08:09 app  INFO  a\n07:08:09 app  INFO  b"));
}

// Sets TZ for one test and puts the old value back.
class InZone {
public:
    explicit InZone(const char* zone) {
        const char* old = std::getenv("TZ");
        // The value is copied because the pointer from getenv may no longer be valid after setenv.
        // An unset variable is kept apart from an empty one, so that the destructor can unset it
        // again.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        set(zone);
    }
    ~InZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Static, so a test can switch zones midway while the InZone object it already holds still
    // restores the value from before the test. tzset makes the C library take up the new value;
    // the environment belongs to the whole process.
    static void set(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

// The kept clock against Qt's own local time, on both sides of midnight and of a summer-time
// change, in zones a half hour and fourteen hours off UTC.
TEST(LogEntryClock, KeptClockIsTheLocalTimeAtEveryDayAndZoneChange) {
    struct Case {
        const char* zone;
        QDate day;  // local midnight that starts this day
    };
    const Case cases[] = {
        {"UTC", QDate(2026, 1, 1)},
        {"Asia/Tehran", QDate(2026, 3, 21)},
        {"America/St_Johns", QDate(2026, 3, 8)},  // clocks go forward at 02:00 that night
        {"Pacific/Kiritimati", QDate(2026, 7, 1)},
        {"Europe/Berlin", QDate(2026, 10, 25)},  // clocks go back at 03:00
    };
    for (const Case& c : cases) {
        // Set before midnight is worked out, because the QDateTime below turns local time into UTC
        // with the zone in force at that moment.
        InZone zone(c.zone);
        const qint64 midnight = QDateTime(c.day, QTime(0, 0)).toMSecsSinceEpoch();
        // Milliseconds from local midnight: -1 is the last one of the day before, 0 and 999 share
        // a second and 1000 starts the next. In St. John's, 2 h - 1 ms shows 01:59:59 and 2 h
        // shows 03:00:00; in Berlin 2 h and 3 h both show 02:00:00, since the clock goes back in
        // between.
        const qint64 offsets[] = {-1,           0,           999, 1000, 2 * 3600'000 - 1, 2 * 3600'000,
                                  3 * 3600'000, 4 * 3600'000};
        for (const qint64 off : offsets) {
            const qint64 ms = midnight + off;
            const QString expected = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
            const LogEntry made(ms, LogSource::core, LogLevel::info, QStringLiteral("x"));
            EXPECT_EQ(made.clock(), expected) << c.zone << " +" << off;
            // Asked twice, so that an answer kept by the first call is compared with the next one.
            EXPECT_EQ(made.clock(), made.clock()) << c.zone << " +" << off;
            EXPECT_EQ(LogEntry::clockAt(ms), expected) << c.zone << " +" << off;
            EXPECT_TRUE(made.format().startsWith(expected + QLatin1Char(' '))) << c.zone << " +" << off;
            // An entry filled in field by field reads its clock on first use.
            LogEntry filled;
            filled.msecsSinceEpoch = ms;
            filled.text = QStringLiteral("x");
            EXPECT_EQ(filled.clock(), expected) << c.zone << " +" << off;
        }
    }
}

// A line shows the time it was taken in as the zone then was: a later zone change leaves kept
// lines (and their copies) as they were, while a changed time is read again.
TEST(LogEntryClock, KeptAcrossAZoneChangeAndReadAgainForANewTime) {
    InZone zone("UTC");
    const qint64 ms = QDateTime(QDate(2026, 6, 1), QTime(23, 30, 15), Qt::UTC).toMSecsSinceEpoch();
    // The constructor reads the clock at once: this entry is first asked for it after the zone has
    // changed and still answers in UTC.
    const LogEntry made(ms, LogSource::app, LogLevel::warn, QStringLiteral("w"));
    LogEntry lazy;
    lazy.msecsSinceEpoch = ms;
    // This first call is what fixes the text of an entry filled in by hand. Made only after the
    // switch below, it would give 03:00:15.
    EXPECT_EQ(lazy.clock(), QStringLiteral("23:30:15"));
    InZone::set("Asia/Tehran");  // +03:30: the next day's 03:00:15
    EXPECT_EQ(LogEntry::clockAt(ms), QStringLiteral("03:00:15"));
    EXPECT_EQ(made.clock(), QStringLiteral("23:30:15"));
    EXPECT_EQ(lazy.clock(), QStringLiteral("23:30:15"));
    const LogEntry copy = made;
    EXPECT_EQ(copy.clock(), QStringLiteral("23:30:15"));
    EXPECT_EQ(copy.format(), QStringLiteral("23:30:15 app  WARN  w"));
    LogEntry moved = made;
    // A kept clock belongs to one time value, so changing the time makes the next call read again,
    // now in the new zone: 23:31:15 UTC plus 3:30 is 03:01:15.
    moved.msecsSinceEpoch += 60'000;
    EXPECT_EQ(moved.clock(), QStringLiteral("03:01:15"));
}

TEST_F(LogBufferTest, KeepsTheNewestThousand) {
    // The bound is inclusive, so one line more than fits is added: 0 to 1000 are 1001 lines, and
    // the oldest, 0, falls out.
    for (int i = 0; i <= LogBuffer::maxEntries; ++i)
        log->add(LogSource::app, LogLevel::info, QString::number(i));
    log->flushNow();
    ASSERT_EQ(log->state()->size(), LogBuffer::maxEntries);
    EXPECT_EQ(log->state()->front().text, QStringLiteral("1"));
    EXPECT_EQ(log->state()->back().text, QStringLiteral("1000"));
}

TEST_F(LogBufferTest, ABurstWithAListenerIsOnePublication) {
    listen();
    for (int i = 0; i < 200; ++i) log->add(LogSource::app, LogLevel::info, QStringLiteral("line %1").arg(i));
    // The loop of adds never returns to the event loop, so the timer had no chance to fire yet.
    EXPECT_EQ(publications, 0) << "published before the timer";
    ASSERT_TRUE(runUntil([&] { return publications > 0; }));
    // Waits on after the first publication, so that a second one for the same burst would be
    // counted.
    runFor(300ms);
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(log->state()->size(), 200);
}

TEST_F(LogBufferTest, NobodyListeningPublishesNothingAndANewListenerStartsFromTheLatest) {
    log->add(LogSource::app, LogLevel::info, QStringLiteral("one"));
    log->add(LogSource::app, LogLevel::warn, QStringLiteral("two"));
    runFor(350ms);
    // Both lines are stored by now, but without a listener state() is left as it was.
    EXPECT_TRUE(log->state()->isEmpty());
    listen();
    // Connecting alone brings state() up to date, and it does so without raising changed, so the
    // new listener must read the state itself.
    EXPECT_EQ(kept(), (QStringList{"one", "two"}));
    EXPECT_EQ(publications, 0);
    runFor(350ms);
    EXPECT_EQ(publications, 0) << "nothing new was stored";
}

TEST_F(LogBufferTest, ClearPublishesAtOnceAndAReplayDoesNotBringTheLinesBack) {
    listen();
    for (const char* l : {"a", "b", "c"}) log->addCore(QString::fromLatin1(l));
    log->clear();
    // Counted without running the event loop: clear publishes inside the call, and the three lines
    // waiting for the timer do not add a publication of their own.
    EXPECT_EQ(publications, 1);
    EXPECT_TRUE(log->state()->isEmpty());
    // Clearing empties the list but not the memory of the last engine line. The replay is still
    // matched against c, so a, b and c are dropped and only d is new.
    log->beginCoreReplay();
    for (const char* l : {"a", "b", "c", "d"}) log->addCore(QString::fromLatin1(l));
    ASSERT_TRUE(runUntil([&] { return !log->state()->isEmpty(); }));
    EXPECT_EQ(kept(), QStringList{"d"});
}

// One replay: lines stored normally, then the lines that arrive between the opening of the window
// and its end.
struct ReplayCase {
    std::string name;
    QStringList before;  // engine lines stored before the window
    QStringList replay;  // lines received in it
    QStringList kept;    // everything kept afterwards
};

TEST_F(LogBufferTest, AReplayKeepsOnlyTheLinesAfterTheLastStoredOne) {
    // The anchor is the last engine line stored before the window. With a, c stored and c, x, c, d
    // replayed, the last c counts and only d is added; if the anchor never turns up, nothing can
    // be called a repeat and all lines stay. Comparison is on cleaned text: token=1 and token=2
    // with a colour code both become "tok token=***" and match.
    const ReplayCase cases[] = {
        {"repeats the tail", {"a", "b", "c"}, {"b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}},
        {"the anchor twice: after its last", {"a", "c"}, {"c", "x", "c", "d"}, {"a", "c", "d"}},
        {"without the anchor: all", {"a", "b"}, {"x", "y"}, {"a", "b", "x", "y"}},
        {"no engine line before: no window", {}, {"x", "x"}, {"x", "x"}},
        {"cleaned before it is compared",
         {"tok token=1"},
         {"tok token=2\x1b[0m", "n"},
         {"tok token=***", "n"}},
    };
    for (const ReplayCase& c : cases) {
        auto buffer = std::make_shared<LogBuffer>();
        for (const QString& l : c.before) buffer->addCore(l);
        buffer->beginCoreReplay();
        for (const QString& l : c.replay) buffer->addCore(l);
        // These windows end by quiet time, which needs the event loop. Nobody listens to this
        // buffer, so the condition itself flushes on each check to bring stored lines into
        // state().
        ASSERT_TRUE(runUntil([&] {
            buffer->flushNow();
            return buffer->state()->size() == c.kept.size();
        })) << c.name;
        // The expected size may be reached before everything has arrived; the extra wait lets a
        // surplus line show up.
        runFor(350ms);
        buffer->flushNow();
        EXPECT_EQ(texts(*buffer->state()), c.kept) << c.name;
    }
}

TEST_F(LogBufferTest, AReplayEndsAtItsThousandthLineAtOnce) {
    log->addCore(QStringLiteral("anchor"));
    log->beginCoreReplay();
    // Fills the window with 999 lines, one short of its limit, none of them equal to the anchor.
    for (int i = 0; i < LogBuffer::maxEntries - 1; ++i) log->addCore(QStringLiteral("r%1").arg(i));
    log->flushNow();
    EXPECT_EQ(log->state()->size(), 1) << "held back while the window is open";
    // The thousandth line closes the window. As it is also the anchor's last appearance,
    // everything in the window counts as repeated and is dropped.
    log->addCore(QStringLiteral("anchor"));
    // Stored directly. Were the window still open, this line would be held back and missing after
    // the flush below.
    log->addCore(QStringLiteral("after"));  // the window closed with the line before
    log->flushNow();
    EXPECT_EQ(kept(), (QStringList{"anchor", "after"}));
}

TEST_F(LogBufferTest, AReplayEndsAtTheFirstLineTwoSecondsAfterItOpened) {
    log->addCore(QStringLiteral("anchor"));
    log->beginCoreReplay();
    // Lines every 100 ms keep the quiet time from ending the window.
    QElapsedTimer since;
    since.start();
    int n = 0;
    // Runs a little past the two seconds, so that the limit has expired before the last line is
    // added.
    while (since.elapsed() < 2100) {
        log->addCore(QStringLiteral("r%1").arg(n++));
        runFor(100ms);
    }
    log->addCore(QStringLiteral("last"));
    log->flushNow();
    ASSERT_FALSE(kept().isEmpty());
    EXPECT_EQ(kept().back(), QStringLiteral("last")) << "stored when it arrived, not after a quiet time";
    // No replayed line equals the anchor, so none is dropped: the anchor, the n lines of the
    // window and the last one.
    EXPECT_EQ(kept().size(), n + 2);
}

TEST_F(LogBufferTest, DisposedTakesNothingAndTheProcessGetsANewOne) {
    auto first = LogBuffer::current();
    appLog(LogLevel::info, QStringLiteral("kept"));
    first->flushNow();
    EXPECT_EQ(texts(*first->state()), QStringList{"kept"});
    first->dispose();
    // After dispose both ways of adding are ignored, while the state published before stays
    // readable.
    first->add(LogSource::app, LogLevel::info, QStringLiteral("late"));
    first->addCore(QStringLiteral("late core"));
    first->flushNow();
    EXPECT_EQ(texts(*first->state()), QStringList{"kept"});
    auto second = LogBuffer::current();
    // The first buffer is still held here, so its address cannot be reused and the comparison
    // really tells two objects apart.
    EXPECT_NE(second.get(), first.get());
    appLog(LogLevel::info, QStringLiteral("new"));
    second->flushNow();
    EXPECT_EQ(texts(*second->state()), QStringList{"new"});
    // Disposed as well, so that a later user of current() in this process does not start with this
    // test's lines.
    second->dispose();
}

// Real output of outside programs, line by line as the engine's stream would hand it over.
QStringList linesOf(const std::string& output) {
    QStringList lines = QString::fromStdString(output).split(QLatin1Char('\n'));
    // Output that ends in a line break splits into one empty piece too many. Only that piece goes;
    // blank lines in the middle stay, so line counts can be compared.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

TEST_F(LogBufferTest, GrepsColouredOutputArrivesPlainAndRedacted) {
    test::TempDir dir;
    const std::string text =
        "level=info msg=\"outbound/vless[proxy]: dial "
        "vless://1b671a64-40d5-491e-99b0-da01ff1f3341@h.example:443\"\n"
        "level=warn msg=\"inbound password=hunter2 from 10.0.0.2\"\n"
        "level=error msg=\"import ss://YWVzLTI1Ni1nY206cGFzcw==#home failed\"\n"
        "level=info msg=\"nothing matches here\"   \n";
    std::ofstream(dir / "engine.log") << text;
    const test::RunResult plain =
        test::runProgram({"grep", "-E", "dial|password|import", (dir / "engine.log").string()});
    const test::RunResult coloured = test::runProgram(
        {"grep", "--color=always", "-E", "dial|password|import", (dir / "engine.log").string()});
    ASSERT_EQ(coloured.code, 0) << coloured.errors;
    // Without colour codes in the input the comparison further down would prove nothing, so the
    // test stops here.
    ASSERT_NE(coloured.output, plain.output) << "grep wrote no colour codes";
    // grep ends its colour right after the match, which puts codes between password and the equals
    // sign. The password is therefore found only if colour codes are removed before the search for
    // key words.
    for (const QString& line : linesOf(coloured.output)) log->addCore(line);
    log->flushNow();
    EXPECT_EQ(kept(), (QStringList{
                          "level=info msg=\"outbound/vless[proxy]: dial vless://***@h.example:443\"",
                          "level=warn msg=\"inbound password=*** from 10.0.0.2\"",
                          "level=error msg=\"import ss://***#home failed\"",
                      }));
    QStringList plainCleaned;
    for (const QString& line : linesOf(plain.output)) plainCleaned.append(LogBuffer::clean(line));
    // The coloured lines must end up exactly as the same lines do when grep writes them without
    // colour.
    EXPECT_EQ(kept(), plainCleaned);
    // grep paints the match itself, so the level words are not glued to colour codes here.
    ASSERT_EQ(log->state()->size(), 3);
    EXPECT_EQ(log->state()->at(0).level, LogLevel::info);
    EXPECT_EQ(log->state()->at(1).level, LogLevel::warn);
    EXPECT_EQ(log->state()->at(2).level, LogLevel::error);
}

TEST_F(LogBufferTest, OpenVpnsVerboseOutputIsKeptLineForLine) {
    test::TempDir dir;
    // User name and password in the form --auth-user-pass reads; the password is searched for in
    // every kept line below.
    std::ofstream(dir / "up.txt") << "someone\nS3cretPw\n";
    // Nobody listens on port 9: OpenVPN prints its settings, fails to connect and ends.
    const test::RunResult run = test::runProgram(
        {"openvpn", "--verb", "4", "--client", "--dev", "null", "--proto", "tcp-client", "--remote",
         "127.0.0.1", "9", "--connect-retry-max", "1", "--connect-retry", "1", "--auth-user-pass",
         (dir / "up.txt").string(), "--ca", "/etc/ssl/certs/ca-certificates.crt"});
    const QStringList lines = linesOf(run.output + run.errors);
    // Guards against an OpenVPN that stops early, for example on an option it rejects, and prints
    // too little to test with.
    ASSERT_GT(lines.size(), 100) << run.output << run.errors;
    listen();
    for (const QString& line : lines) log->addCore(line);
    ASSERT_TRUE(runUntil([&] { return publications > 0; }));
    const QList<LogEntry> entries = *log->state();
    ASSERT_EQ(entries.size(), lines.size()) << "an OpenVPN line was dropped";
    bool sawWarning = false, sawFatal = false;
    for (int i = 0; i < lines.size(); ++i) {
        // Glued key words (key_pass_file, auth_token_secret_file) are not secrets: nothing changes.
        QString expected = lines[i];
        while (!expected.isEmpty() && expected.back().isSpace()) expected.chop(1);
        EXPECT_EQ(entries[i].text, expected);
        EXPECT_FALSE(entries[i].text.contains(QStringLiteral("S3cretPw")));
        if (lines[i].contains(QStringLiteral(" WARNING: "))) {
            sawWarning = true;
            EXPECT_EQ(entries[i].level, LogLevel::warn) << lines[i].toStdString();
        }
        if (lines[i].contains(QStringLiteral("fatal error"))) {
            sawFatal = true;
            EXPECT_EQ(entries[i].level, LogLevel::error) << lines[i].toStdString();
        }
        if (lines[i].contains(QStringLiteral("mute_replay_warnings"))) {
            EXPECT_EQ(entries[i].level, LogLevel::info) << lines[i].toStdString();
        }
    }
    // The level checks in the loop run only on lines that contain these words; the two flags prove
    // that such lines did occur.
    EXPECT_TRUE(sawWarning);
    EXPECT_TRUE(sawFatal);
    // MultilineOption lets ^ and $ match at each line of the export, so one whole line is checked:
    // clock, source, padded level, then OpenVPN's own text with the undefined setting unredacted.
    const QRegularExpression exported(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d core INFO  \\S+ \\S+ us=\\d+   key_pass_file = '\\[UNDEF\\]'$"),
        QRegularExpression::MultilineOption);
    EXPECT_TRUE(exported.match(LogBuffer::exportText(entries)).hasMatch());
}

}  // namespace
}  // namespace harlix
