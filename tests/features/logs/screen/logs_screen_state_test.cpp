// The logs screen's state on a real log buffer (its own 250 ms publication timer) and the real
// settings controller on a temporary store: the filters, the buttons, pause and clear, the
// verbose switch with its reconnect hint, the engine log attached only while active, copy and
// save with a handed-in clock and picker, and the lines model following each publication.
#include "features/logs/screen/logs_screen_state.h"

#include "core/app_storage.h"
#include "features/logs/log_buffer.h"
#include "features/logs/screen/log_filter.h"
#include "features/settings/settings_controller.h"
#include "support/qt_app.h"
#include "support/quick_scene.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using test::spinUntil;

// Stands in for the VPN connection in two ways at once: the state under test listens to it through
// `connectionChanges`, and the `connected` callback reads its current value. One call to `set`
// therefore changes both the event and the answer.
class ScriptedStatus final : public Notifier<VpnState> {
public:
    ScriptedStatus() : Notifier<VpnState>(VpnState::disconnected) {}
    void set(VpnState s) { publish(s); }
};

// Lines reach the handler only while someone listens; each attach first repeats all sent so far.
class EngineLog {
public:
    // The handle that keeps a listener attached; destroying it stops the flow. It clears whatever
    // handler is set at that moment, not just its own, so an old handle has to be gone before the
    // next attach. It holds a plain pointer, so the log must outlive it.
    struct Listening final : CoreLogListening {
        explicit Listening(EngineLog* log) : log_(log) {}
        ~Listening() override { log_->handler = nullptr; }
        EngineLog* log_;
    };
    // The line is stored before the handler is looked at, so one sent with nobody attached is not
    // lost: the next `attach` delivers it.
    void send(const QString& line) {
        sent.push_back(line);
        if (handler) handler(line);
    }
    // Replays synchronously, before the caller has the handle in hand. After three sends, a second
    // attach delivers all three again, and telling old lines from new is left to the receiver. The
    // handler must not call `send` from within the replay, since that would grow the vector being
    // walked.
    std::unique_ptr<CoreLogListening> attach(std::function<void(const QString&)> onLine) {
        ++attaches;
        handler = std::move(onLine);
        for (const QString& line : sent) handler(line);
        return std::make_unique<Listening>(this);
    }
    std::vector<QString> sent;
    std::function<void(const QString&)> handler;
    int attaches = 0;
};

// Plays the save dialog without showing one: it records the suggested name and finishes at once
// with whatever `answer` holds. A default-constructed `SavePick` is how the tests express a
// cancelled dialog.
class AnsweringPicker final : public SaveFilePicker {
public:
    SavePick answer;
    std::vector<QString> asked;
    QCoro::Task<SavePick> pickSavePath(QString suggestedName) override {
        asked.push_back(suggestedName);
        SavePick pick = answer;
        co_return pick;
    }
};

// The arguments of one `toast` signal, in order. `key` names the message, while `text` carries
// detail such as the path that a failed save could not write.
struct Toast {
    QString key;
    QString text;
    bool error;
};

class LogsScreenOnBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object comes first, because the buffer's timer and the awaited load
        // below both need a Qt event loop.
        test::qtApp();
        storage = std::make_shared<AppStorage>();
        // The lambda captures a copy of the pointer, so it shares ownership of the storage and
        // does not depend on the fixture itself.
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        test::await(settings->loaded());
    }
    // The state goes before anything it refers to: its callbacks capture this fixture, and the
    // engine handle it may hold writes into `engine` when destroyed.
    void TearDown() override { state.reset(); }

    // Builds a fresh state over the same buffer, settings and connection, so what an earlier state
    // left in them is still there. The returned reference is good until the next `make` or
    // `state.reset()`. On a repeated call the new state is built before the old one is destroyed,
    // which is why the looping tests reset first.
    LogsScreenState& make() {
        LogsScreenParts p;
        p.buffer = buffer;
        p.settings = settings;
        // Evaluated on each call, so the state sees the connection as it is at that moment rather
        // than as it was when built.
        p.connected = [this] { return *connection->state() == VpnState::connected; };
        p.connectionChanges = connection;
        // A QCoro task starts running when called, so the counter has already moved when the call
        // returns. Without a gate it finishes at once with true; with one it stays suspended until
        // the test sets the gate, and returns the value given there.
        p.reconnectNow = [this]() -> QCoro::Task<bool> {
            ++reconnects;
            if (reconnectGate) co_return co_await *reconnectGate;
            co_return true;
        };
        p.coreLogs = [this](QObject*, std::function<void(const QString&)> onLine) {
            return engine.attach(std::move(onLine));
        };
        p.copyText = [this](const QString& text) { clipboard.push_back(text); };
        p.picker = picker;
        // A fixed clock makes the suggested file name predictable. The single-digit month, day,
        // hour, minute and second also show the zero padding: 4 March 2027 at 9:05:07 becomes
        // `20270304-090507`.
        p.now = [] { return QDateTime(QDate(2027, 3, 4), QTime(9, 5, 7)); };
        state = std::make_unique<LogsScreenState>(p);
        // Toasts from successive states in one test land in the same vector, so a test that counts
        // them has to clear it between rounds.
        QObject::connect(state.get(), &LogsScreenState::toast,
                         [this](const QString& key, const QString& text, bool error) {
                             toasts.push_back({key, text, error});
                         });
        return *state;
    }
    // Waits for the buffer's next publication on its own timer.
    void published(const std::function<void()>& add) {
        // The spy has to exist before `add` runs, or a publication made during the call would go
        // uncounted.
        QSignalSpy spy(buffer.get(), &NotifierBase::changed);
        add();
        // Three seconds leaves ample room over the 250 ms timer. A fatal failure here leaves this
        // helper only; the calling test carries on.
        ASSERT_TRUE(spinUntil([&] { return spy.count() > 0; }, std::chrono::seconds(3)));
    }
    // One line for each pairing of the two sources and four levels, eight in all. Each text spells
    // out its source and level, so an expected list can be read directly against the filter. At
    // the info level six remain, as the two debug lines drop out.
    void addMixed() {
        published([&] {
            buffer->add(LogSource::app, LogLevel::error, QStringLiteral("app error"));
            buffer->add(LogSource::app, LogLevel::warn, QStringLiteral("app warn"));
            buffer->add(LogSource::app, LogLevel::info, QStringLiteral("app info"));
            buffer->add(LogSource::app, LogLevel::debug, QStringLiteral("app debug"));
            buffer->add(LogSource::core, LogLevel::error, QStringLiteral("core error"));
            buffer->add(LogSource::core, LogLevel::warn, QStringLiteral("core warn"));
            buffer->add(LogSource::core, LogLevel::info, QStringLiteral("core info"));
            buffer->add(LogSource::core, LogLevel::debug, QStringLiteral("core debug"));
        });
    }
    // Reads the filtered list, not the buffer, and keeps its order, so comparing two results
    // checks order as well as content.
    static std::vector<QString> texts(const LogsScreenState& s) {
        std::vector<QString> out;
        for (const LogEntry& e : s.listed()) out.push_back(e.text);
        return out;
    }

    // Declaration order matters from here on: the folder must exist before the environment
    // overrides that point into it, and those must be in place before `SetUp` creates the storage.
    // Destruction runs the other way, so the folder goes last.
    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<LogBuffer> buffer = std::make_shared<LogBuffer>();
    std::shared_ptr<ScriptedStatus> connection = std::make_shared<ScriptedStatus>();
    std::shared_ptr<AnsweringPicker> picker = std::make_shared<AnsweringPicker>();
    // Not owned: a test points it at a gate on its own stack and must set it back to null before
    // that gate goes out of scope.
    AsyncResult<bool>* reconnectGate = nullptr;
    int reconnects = 0;
    EngineLog engine;
    std::vector<QString> clipboard;
    std::vector<Toast> toasts;
    std::unique_ptr<LogsScreenState> state;
};

TEST_F(LogsScreenOnBuffer, SourceAndLevelFilterTheListAndWhatIsCopied) {
    struct Case {
        std::string name;
        const char* source;
        const char* level;
        std::vector<QString> listed;
        // Whether lines carry a source tag. It is expected when both sources may be listed, and
        // not when the filter already names a single one.
        bool tagged;
    };
    // All cases run on one state, in this order. The level is a threshold: `warn` admits errors
    // and warnings. The last case relies on the one before it, because `debug` is not accepted as
    // a level and the list must stay as `error` left it. Moving or inserting a case there changes
    // what it proves.
    const Case cases[] = {
        {"all at info: every line but debug",
         "all",
         "info",
         {"app error", "app warn", "app info", "core error", "core warn", "core info"},
         true},
        {"core at warn: engine errors and warnings", "core", "warn", {"core error", "core warn"}, false},
        {"app at error: app errors only", "app", "error", {"app error"}, false},
        {"all at error: both sources' errors", "all", "error", {"app error", "core error"}, true},
        {"an unknown level keeps the last one", "all", "debug", {"app error", "core error"}, true},
    };
    addMixed();
    LogsScreenState& s = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.setSource(QString::fromLatin1(c.source));
        s.setLevel(QString::fromLatin1(c.level));
        EXPECT_EQ(texts(s), c.listed);
        EXPECT_EQ(s.count(), static_cast<int>(c.listed.size()));
        EXPECT_EQ(s.showSource(), c.tagged);
        // Fatal, because the checks below read row 0 of the model and entry 0 of the list.
        ASSERT_EQ(s.lines()->rowCount(), s.count());
        const QString tag = s.lines()->data(s.lines()->index(0), LogLinesModel::TagRole).toString();
        const QString shown = s.lines()->data(s.lines()->index(0), LogLinesModel::ShownRole).toString();
        EXPECT_EQ(tag.isEmpty(), !c.tagged);
        // Nothing is put between the tag and the text here, so any gap after a tag has to be part
        // of the tag itself. With no tag the line is just the clock, a space and the text.
        EXPECT_EQ(shown, s.listed()[0].clock() + QLatin1Char(' ') + tag + s.listed()[0].text);
        // What the line shows before its text: the same clock and tag.
        EXPECT_EQ(
            s.lines()->data(s.lines()->index(0), LogLinesModel::PrefixRole).toString() + s.listed()[0].text,
            shown);
        // Emptied in each round, so the size check below counts this case's copy alone.
        clipboard.clear();
        s.copy();
        ASSERT_EQ(clipboard.size(), 1u);
        EXPECT_EQ(clipboard[0], LogBuffer::exportText(s.listed()));
        // The export joins lines without a trailing newline: six listed lines give five newlines,
        // and a single line gives none.
        EXPECT_EQ(clipboard[0].count(QLatin1Char('\n')), static_cast<qsizetype>(c.listed.size() - 1));
    }
    EXPECT_EQ(toasts.back().key, QStringLiteral("logsCopied"));
}

TEST_F(LogsScreenOnBuffer, CopyAndSaveNeedAListedLineWhileClearNeedsAnyLine) {
    LogsScreenState& s = make();
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.copyEnabled());
    EXPECT_FALSE(s.clearEnabled());
    published([&] { buffer->add(LogSource::app, LogLevel::info, QStringLiteral("only info")); });
    EXPECT_TRUE(s.copyEnabled());
    // Raising the level hides the one info line but leaves it in the buffer. That is the state
    // where the buttons part ways: copy and save work on the listed lines, clear on the buffer.
    s.setLevel(QStringLiteral("error"));
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.copyEnabled());
    EXPECT_TRUE(s.clearEnabled()) << "the buffer still holds a line";
    // Called directly, past the disabled buttons, to show that the methods themselves do nothing
    // with an empty list: no clipboard text, no file dialog and no toast.
    s.copy();
    s.save();
    EXPECT_TRUE(clipboard.empty());
    EXPECT_TRUE(picker->asked.empty());
    EXPECT_TRUE(toasts.empty());
}

TEST_F(LogsScreenOnBuffer, PauseHoldsTheListUntilFollowAndClearWhilePausedFollowsAgain) {
    addMixed();
    LogsScreenState& s = make();
    const auto before = texts(s);
    s.togglePause();
    EXPECT_TRUE(s.frozen());
    // An app error passes the filters in force, so only the pause can explain its absence from the
    // list.
    published([&] { buffer->add(LogSource::app, LogLevel::error, QStringLiteral("later")); });
    EXPECT_EQ(texts(s), before);
    s.setSource(QStringLiteral("core"));
    // The core error, warning and info lines; the core debug line falls below the level in force.
    // The frozen list is therefore kept unfiltered and narrowed when read.
    EXPECT_EQ(s.count(), 3) << "filters apply to the frozen list";
    s.setSource(QStringLiteral("all"));
    s.togglePause();
    EXPECT_FALSE(s.frozen());
    // Resuming catches up at once with what was published during the pause, without waiting for
    // another publication.
    EXPECT_EQ(texts(s).back(), QStringLiteral("later"));
    s.togglePause();
    // Clearing during a pause must also end it, otherwise the frozen copy would go on showing
    // lines that the buffer no longer has. The checks below run without a wait, so the clear takes
    // effect before the call returns.
    s.clear();
    EXPECT_FALSE(s.frozen());
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(buffer->state()->isEmpty());
    EXPECT_FALSE(s.clearEnabled());
}

TEST_F(LogsScreenOnBuffer, TheReconnectRowFollowsTheSwitchTheConnectionAndTheReconnect) {
    struct Case {
        std::string name;
        VpnState atSwitch;
        bool shownAfterSwitch;
    };
    const Case cases[] = {
        {"switched while disconnected", VpnState::disconnected, false},
        {"switched while connecting", VpnState::connecting, false},
        {"switched while connected", VpnState::connected, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before `make`, so the state is built on this status and does not see it as a change.
        connection->set(c.atSwitch);
        LogsScreenState& s = make();
        // The settings outlive each round's state, so the switch may start in either position.
        // Flipping the value found there makes every round a real change.
        const bool was = s.verbose();
        s.setVerbose(!was);
        EXPECT_EQ(s.verbose(), !was);
        EXPECT_EQ(s.reconnectShown(), c.shownAfterSwitch);
        // In the first two rounds this is the connection coming up after the switch, and the row
        // must stay hidden. In the third it was up already, and the row must remain.
        connection->set(VpnState::connected);
        EXPECT_EQ(s.reconnectShown(), c.shownAfterSwitch) << "connecting later does not offer it";
        // The state goes first, so that returning the connection to its starting value is not seen
        // by it as a drop.
        state.reset();
        connection->set(VpnState::disconnected);
    }
}

TEST_F(LogsScreenOnBuffer, AReconnectFromTheViewClearsTheRowWhenItEndsEitherWay) {
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "succeeds" : "fails");
        // One gate per round, living on the loop's stack. It is what holds the reconnect open long
        // enough to look at the state in between.
        AsyncResult<bool> gate;
        reconnectGate = &gate;
        reconnects = 0;
        connection->set(VpnState::connected);
        LogsScreenState& s = make();
        s.setVerbose(true);
        ASSERT_TRUE(s.reconnectShown());
        s.reconnectNow();
        // The second press comes while the first reconnect is still waiting on the gate, and must
        // not start another: the counter stays at 1.
        s.reconnectNow();
        EXPECT_EQ(reconnects, 1);
        EXPECT_FALSE(s.reconnectEnabled());
        // The drop the reconnect makes keeps the row while it runs.
        connection->set(VpnState::disconnected);
        EXPECT_TRUE(s.reconnectShown());
        // The row is checked straight afterwards without running the event loop, so the waiting
        // reconnect has to resume and finish inside this call. The result does not matter to the
        // row: true and false both remove it.
        gate.set(succeeds);
        EXPECT_FALSE(s.reconnectShown());
        EXPECT_TRUE(s.reconnectEnabled());
        // Coming back up must not bring back a row that the reconnect has already settled.
        connection->set(VpnState::connected);
        EXPECT_FALSE(s.reconnectShown());
        // The state and the pointer both let go of the gate before it is destroyed at the end of
        // the round.
        state.reset();
        reconnectGate = nullptr;
    }
}

TEST_F(LogsScreenOnBuffer, ADropWithoutAReconnectClearsTheHint) {
    connection->set(VpnState::connected);
    LogsScreenState& s = make();
    s.setVerbose(true);
    ASSERT_TRUE(s.reconnectShown());
    // The same drop as in the reconnect test above, but with no reconnect running. Here it removes
    // the hint, and the later connection does not restore it.
    connection->set(VpnState::disconnected);
    connection->set(VpnState::connected);
    EXPECT_FALSE(s.reconnectShown());
}

TEST_F(LogsScreenOnBuffer, EngineLinesFlowOnlyWhileActiveAndAReattachRepeatsNone) {
    LogsScreenState& s = make();
    // Sent while nobody listens, so it can reach the buffer only through the replay on the first
    // attach.
    engine.send(QStringLiteral("level=info msg=\"before any view\""));
    EXPECT_FALSE(s.attached());
    s.setActive(true);
    EXPECT_TRUE(s.attached());
    published([&] { engine.send(QStringLiteral("level=warn msg=\"while shown\"")); });
    // Taken before hiding the view, as the mark that the buffer must pass once the unseen line
    // arrives.
    const int shownCount = static_cast<int>(buffer->state()->size());
    s.setActive(false);
    EXPECT_FALSE(s.attached());
    engine.send(QStringLiteral("level=info msg=\"while hidden\""));
    // The engine now repeats all three lines, two of which the buffer already had. Keeping
    // everything would leave five entries; the check below expects three, each once and in the
    // order sent.
    s.setActive(true);
    EXPECT_EQ(engine.attaches, 2);
    // The replay ends after the engine is quiet; then only the unseen line is kept.
    ASSERT_TRUE(spinUntil([&] { return static_cast<int>(buffer->state()->size()) > shownCount; },
                          std::chrono::seconds(3)));
    // The condition never holds, so this simply runs the event loop for 700 ms and the false
    // result is ignored. A repeated line that came late would have time to show up in the buffer.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(700));
    std::vector<QString> kept;
    for (const LogEntry& e : *buffer->state()) kept.push_back(e.text);
    EXPECT_EQ(kept, (std::vector<QString>{QStringLiteral("level=info msg=\"before any view\""),
                                          QStringLiteral("level=warn msg=\"while shown\""),
                                          QStringLiteral("level=info msg=\"while hidden\"")}));
    // Destroyed while still active, without `setActive(false)`, so the destructor alone has to
    // release the engine handle.
    state.reset();
    EXPECT_EQ(engine.handler, nullptr) << "a view gone keeps the stream";
}

TEST_F(LogsScreenOnBuffer, SaveWritesTheListedLinesUnderTheSuggestedName) {
    struct Case {
        std::string name;
        bool cancel;
        bool existing;
        bool unwritable;
        const char* toast;  // nullptr: none
        bool error;
    };
    // The cases share one folder and one file name, so the file written by the first round is
    // still there in later ones. The cancelled case checks toasts only, since a file at that path
    // would prove nothing.
    const Case cases[] = {
        {"a new file", false, false, false, "logsSaved", false},
        {"an existing file is replaced", false, true, false, "logsSaved", false},
        {"an unwritable folder", false, false, true, "", true},
        {"cancelled", true, false, false, nullptr, false},
    };
    // The two lines carry a password, a UUID both alone and inside a link, and terminal colour
    // codes, so the saved file can be checked for each kind of replacement.
    published([&] {
        buffer->add(LogSource::app, LogLevel::warn,
                    QStringLiteral("login password=hunter2 for 1b671a64-40d5-491e-99b0-da01ff1f3341"));
        buffer->add(
            LogSource::core, LogLevel::info,
            QStringLiteral("\x1b[32mdial vless://1b671a64-40d5-491e-99b0-da01ff1f3341@h.example:443\x1b[0m"));
    });
    LogsScreenState& s = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        picker->asked.clear();
        // A folder under a plain file cannot be written, not even by root.
        const auto folder = c.unwritable ? dir / "plain" / "sub" : dir / "out";
        if (c.unwritable)
            std::ofstream((dir / "plain").string()) << "a file\n";
        else
            std::filesystem::create_directories(folder);
        const QString path = QString::fromStdString((folder / "harlix-log-20270304-090507.txt").string());
        // Filled with other text first, so the exact comparison below would fail if saving
        // appended to the file or left its old content in place.
        if (c.existing) std::ofstream((folder / "harlix-log-20270304-090507.txt").string()) << "old text\n";
        picker->answer = c.cancel ? SavePick{} : SavePick{path, {}};
        s.save();
        // Saving may finish after `save` has returned; toasts and the file are read only once
        // `busy` is off.
        ASSERT_TRUE(spinUntil([&] { return !s.busy(); }));
        ASSERT_EQ(picker->asked, (std::vector<QString>{QStringLiteral("harlix-log-20270304-090507.txt")}));
        if (!c.toast) {
            EXPECT_TRUE(toasts.empty());
            continue;
        }
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].key.toStdString(), c.toast);
        EXPECT_EQ(toasts[0].error, c.error);
        if (c.unwritable) {
            EXPECT_TRUE(toasts[0].text.contains(path)) << toasts[0].text.toStdString();
            // A failed save must not leave a file at the chosen path.
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        // The file ends with a newline that the copied text does not have.
        EXPECT_EQ(written, LogBuffer::exportText(s.listed()) + QLatin1Char('\n'));
        // The comparison above would also hold if the export kept the secrets, since both sides
        // come from it. These checks look at the written text itself: the originals are gone and
        // the placeholders stand in their place.
        EXPECT_FALSE(written.contains(QStringLiteral("hunter2")));
        EXPECT_FALSE(written.contains(QStringLiteral("1b671a64")));
        EXPECT_FALSE(written.contains(QLatin1Char('\x1b')));
        EXPECT_TRUE(written.contains(QStringLiteral("password=***"))) << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral("vless://***@h.example"))) << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral("<uuid>"))) << written.toStdString();
    }
}

TEST_F(LogsScreenOnBuffer, ALongPressCopiesThatLinesFormat) {
    addMixed();
    LogsScreenState& s = make();
    s.copyLine(1);
    // An index past the end is ignored rather than clamped. The clipboard keeps its single entry,
    // which came from index 1, the second listed line.
    s.copyLine(99);
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard[0], s.listed()[1].format());
    // The double spaces are part of the expected format.
    EXPECT_TRUE(clipboard[0].contains(QStringLiteral(" app  WARN  app warn"))) << clipboard[0].toStdString();
    EXPECT_EQ(toasts.back().key, QStringLiteral("copied"));
}

// Source and level are fixed, so entries differ by time and text alone, which is what the cases
// below vary.
LogEntry entry(qint64 at, const char* text) {
    return LogEntry{at, LogSource::app, LogLevel::info, QString::fromLatin1(text)};
}

TEST(LogLinesModel, FollowsAPublicationRowByRowAndResetsOnlyWhenAsked) {
    struct Case {
        std::string name;
        QList<LogEntry> next;
        int removed;   // rows taken off the front
        int inserted;  // rows added at the end
    };
    const QList<LogEntry> start = {entry(1, "a"), entry(2, "b"), entry(3, "c")};
    // Each case follows on from a, b, c at times 1, 2, 3. With b, c, d, e next, one row leaves the
    // front and two join the end while b and c stay. For c, then a at time 9, the old a does not
    // match because its time differs, so two rows leave and one arrives.
    const Case cases[] = {
        {"new rows arrive at the end", {entry(1, "a"), entry(2, "b"), entry(3, "c"), entry(4, "d")}, 0, 1},
        {"the oldest leave at the front", {entry(2, "b"), entry(3, "c"), entry(4, "d"), entry(5, "e")}, 1, 2},
        {"the same list changes nothing", start, 0, 0},
        {"an equal text at another time is another entry", {entry(3, "c"), entry(9, "a")}, 2, 1},
        {"no row in common replaces them all", {entry(7, "x"), entry(8, "y")}, 3, 2},
        {"an empty list removes every row", {}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLinesModel model;
        model.reset(start, true);
        // Created after the initial `reset`, which therefore does not count. Any reset after this
        // point would make a view rebuild rows that have not changed.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        int removed = 0;
        int inserted = 0;
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int last) {
                             // Rows may leave from the front only. The range is inclusive, hence
                             // the + 1 in the count.
                             EXPECT_EQ(first, 0);
                             removed += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int last) {
                             // When this signal fires the new rows are already counted, so a block
                             // added at the end finishes at the last index.
                             EXPECT_EQ(last, model.rowCount() - 1);
                             inserted += last - first + 1;
                         });
        model.follow(c.next);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(inserted, c.inserted);
        ASSERT_EQ(model.rowCount(), c.next.size());
        // The row counts alone could match with the wrong rows kept, so the texts are compared one
        // by one.
        for (int i = 0; i < c.next.size(); ++i)
            EXPECT_EQ(model.data(model.index(i), LogLinesModel::TextRole).toString(), c.next[i].text);
    }
}

TEST(LogFileName, IsTheLocalDateAndTimeWithoutSeparators) {
    // Midnight on 1 January keeps all its zeros, so names have a fixed width and sort by time.
    EXPECT_EQ(logFileName(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0))),
              QStringLiteral("harlix-log-20270101-000000.txt"));
    // The hour is on the 24-hour clock: 23 stays 23.
    EXPECT_EQ(logFileName(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58))),
              QStringLiteral("harlix-log-19991231-235958.txt"));
}

}  // namespace
}  // namespace harlix
