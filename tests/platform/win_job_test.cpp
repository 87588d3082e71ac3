/*
 * Starts real processes through ChildLauncher and checks, by signals and by /proc, how they talk,
 * end and take their process groups with them. The launcher tests feed a ChildSpec to start, let
 * Seen record the signals and run the event loop until the exit arrives. The WinJob tests ask
 * which pids adopt accepts, then kill a separate owner program to see what the kernel leaves
 * alive. Signals arrive only while the loop runs, so pollUntil, which waits without it, serves to
 * hold a child in an unreaped state, and runLoopUntil serves to let it be handled.
 */
#include "platform/win_job.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_launcher.h"
#include "support/poll.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

// POSIX leaves this declaration to the program; spawnPlain passes it on so that its children
// inherit the environment.
extern char** environ;

namespace harlix::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs this thread's event loop until the condition holds or the time is up.
bool runLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    qtApp();
    QDeadlineTimer deadline(timeout);
    // Without the timer the wait for events could block past the deadline when nothing else
    // happens, since the deadline is looked at only between passes.
    while (!condition() && !deadline.hasExpired()) {
        QTimer::singleShot(20, [] {});  // wakes the wait below
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Asked once more, so a condition met during the last pass counts even if the time has run
    // out.
    return condition();
}

// Gone, or a zombie that no longer runs anything.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // search is for the last one. In "12 (sh) S 1" it is at index 6 and the state letter at index
    // 8.
    auto close = text.rfind(')');
    // A process that is gone has no stat file, the text is then empty, and that counts as ended.
    if (close == std::string::npos || close + 2 >= text.size()) return true;
    char state = text[close + 2];
    return state == 'Z' || state == 'X';
}

// Stricter than ended: a process that is gone gives false. A true result therefore means that the
// child has exited and nobody has reaped it yet.
bool zombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// Every child of every thread of this test, reaped or not.
std::vector<pid_t> ownChildren() {
    // The kernel lists children under the thread that forked them, so the main thread's list alone
    // would miss those started on a helper thread.
    std::vector<pid_t> pids;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        pid_t pid;
        while (in >> pid) pids.push_back(pid);
    }
    return pids;
}

ChildSpec shell(const std::string& script) {
    ChildSpec spec;
    spec.program = QStringLiteral("sh");
    // The last word becomes $0 of the script, so an argument appended to the spec afterwards
    // arrives as $1. The FIFO tests rely on this to pass their path.
    spec.arguments = {QStringLiteral("-c"), QString::fromStdString(script), QStringLiteral("sh")};
    return spec;
}

// What a child said and how it ended, as the loop saw it.
struct Seen {
    std::vector<ChildOutput> pieces;
    std::optional<ChildExit> exit;
    bool outputAfterExit = false;

    void watch(ChildProcess& child) {
        QObject::connect(&child, &ChildProcess::output, [this](const ChildOutput& piece) {
            if (exit) outputAfterExit = true;
            pieces.push_back(piece);
        });
        QObject::connect(&child, &ChildProcess::finished, [this](const ChildExit& e) { exit = e; });
    }
    // Joins the pieces of one stream in order of arrival; how the output was cut into pieces, and
    // what the other stream said in between, is lost here.
    QString text(ChildOutput::Stream stream) const {
        QString all;
        for (const auto& p : pieces) {
            if (p.stream == stream) all += p.text;
        }
        return all;
    }
};

TEST(ChildLauncher, OutputAndExitReachTheLoop) {
    qtApp();
    TempDir dir;
    const QString folder = QString::fromStdString(fs::canonical(dir.path()).string());
    QProcessEnvironment onlyOne;
    onlyOne.insert(QStringLiteral("HARLIX_ONLY"), QStringLiteral("1"));
    auto program = [](QString name, QStringList args, QString folderName = {},
                      QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
        return ChildSpec{std::move(name), std::move(args), std::move(folderName), std::move(env)};
    };
    struct Case {
        const char* name;
        ChildSpec spec;
        QString out;
        QString err;
        int code;
        int signal;
        // The loop first runs once the child has ended, so its exit and all its output wait
        // together (not for more output than a pipe holds).
        bool exitFirst = true;
    };
    // An exit by signal is expected with code 0 and the signal's number, a normal exit with signal
    // 0. The printf case uses a format that repeats for each argument: four arguments, the last
    // one empty, give four bars, so a dropped or expanded argument would show.
    const Case cases[] = {
        {"both streams and an exit code", shell("echo out; echo err >&2; exit 7"), "out\n", "err\n", 7, 0},
        {"ended by a signal", shell("echo before; kill -TERM $$"), "before\n", "", 0, SIGTERM},
        {"arguments reach it untouched, without a shell", program("printf", {"%s|", "a b", "$HOME", "*", ""}),
         "a b|$HOME|*||", "", 0, 0},
        {"in its working folder", program("pwd", {}, folder), folder + "\n", "", 0, 0},
        {"with exactly the environment given", program("env", {}, {}, onlyOne), "HARLIX_ONLY=1\n", "", 0, 0},
        {"more output than a pipe holds", shell("head -c 3000000 /dev/zero | tr '\\0' a; echo"),
         QString(3000000, 'a') + "\n", "", 0, 0, false},
        {"UTF-8 passes whole", shell("printf 'gr\\303\\274\\303\\237e'"), QString::fromUtf8("grüße"), "", 0,
         0},
    };
    ChildLauncher launcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildStart started = launcher.start(c.spec);
        ASSERT_TRUE(started.process) << started.error.toStdString();
        Seen seen;
        seen.watch(*started.process);
        const auto pid = static_cast<pid_t>(started.process->pid());
        // The loop does not run during this wait, so nothing reads the pipe. A child that writes
        // 3000000 bytes would block once the pipe is full and never become a zombie, which is why
        // that case skips the wait.
        if (c.exitFirst) {
            ASSERT_TRUE(pollUntil([&] { return zombie(pid); }, 10s));
        }
        ASSERT_TRUE(runLoopUntil([&] { return seen.exit.has_value(); }));
        // Only their start is shown: one is 3 MB.
        const QString out = seen.text(ChildOutput::Stream::Out), err = seen.text(ChildOutput::Stream::Err);
        EXPECT_TRUE(out == c.out) << out.size() << " chars: " << out.left(100).toStdString();
        EXPECT_TRUE(err == c.err) << err.size() << " chars: " << err.left(100).toStdString();
        EXPECT_EQ(seen.exit->code, c.code);
        EXPECT_EQ(seen.exit->signal, c.signal);
        EXPECT_FALSE(started.process->running());
        EXPECT_FALSE(seen.outputAfterExit);
    }
}

// The child waits for a line on a FIFO after each write, and the test writes one only once the
// piece has arrived, so the order of arrival is fixed without timing. Both keep the FIFO open
// throughout: a reopened one could meet the writer of the previous line and read its end.
TEST(ChildLauncher, PiecesArriveInOrderAcrossStreams) {
    qtApp();
    TempDir dir;
    const std::string fifo = (dir / "go").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Descriptor 3 keeps the FIFO open for all three reads. The last two writes cut one character
    // in half: byte 303 octal goes out after the a, byte 251 before the b.
    ChildSpec spec = shell(
        "exec 3<\"$1\"; echo one; read x <&3; echo two >&2; read x <&3; printf 'a\\303'; read x <&3; "
        "printf '\\251b'");
    spec.arguments.append(QString::fromStdString(fifo));
    ChildStart started = ChildLauncher().start(spec);
    ASSERT_TRUE(started.process) << started.error.toStdString();
    OwnedFd go(::open(fifo.c_str(), O_WRONLY));  // until the child opens it to read
    ASSERT_TRUE(go.valid());
    Seen seen;
    seen.watch(*started.process);
    // Connected after watch, and Qt calls slots in the order of connection, so the new piece is
    // already counted here. Pieces one to three each release one read of the script. After the
    // fourth no read is left, and a write could meet a FIFO whose reader has closed, which raises
    // SIGPIPE.
    QObject::connect(started.process.get(), &ChildProcess::output, [&] {
        if (seen.pieces.size() <= 3) {
            ASSERT_EQ(::write(go.get(), "\n", 1), 1);
        }
    });
    ASSERT_TRUE(runLoopUntil([&] { return seen.exit.has_value(); }));
    struct Piece {
        ChildOutput::Stream stream;
        QString text;
    };
    // A character split across two writes is joined, not replaced.
    const Piece expected[] = {{ChildOutput::Stream::Out, "one\n"},
                              {ChildOutput::Stream::Err, "two\n"},
                              {ChildOutput::Stream::Out, "a"},
                              {ChildOutput::Stream::Out, QString::fromUtf8("\xc3\xa9") + "b"}};
    ASSERT_EQ(seen.pieces.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen.pieces[i].stream, expected[i].stream);
        EXPECT_EQ(seen.pieces[i].text.toStdString(), expected[i].text.toStdString());
    }
}

// Each refusal must return no process and a message that names the cause. The check for leftovers
// looks at all children of this test process, so it also needs earlier tests to have cleaned up
// theirs.
TEST(ChildLauncher, RefusesWhatCannotStartAndLeavesNothingBehind) {
    qtApp();
    TempDir dir;
    const fs::path plain = dir / "not-a-program";
    std::ofstream(plain) << "#!/bin/sh\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    ChildSpec inMissingFolder = shell("true");
    inMissingFolder.workingFolder = QString::fromStdString((dir / "missing").string());
    ChildSpec notAProgram;
    notAProgram.program = QString::fromStdString(plain.string());
    ChildSpec unknown;
    unknown.program = QStringLiteral("harlix-no-such-program");
    ChildSpec outsideItsPath;
    outsideItsPath.program = QStringLiteral("sh");
    // The PATH given here holds just the empty test folder. The name sh is found through the
    // test's own PATH, as other tests show, so a refusal proves that the lookup uses the child's
    // environment.
    outsideItsPath.environment = QProcessEnvironment();
    outsideItsPath.environment.insert(QStringLiteral("PATH"), QString::fromStdString(dir.path().string()));
    struct Case {
        const char* name;
        ChildSpec spec;
        std::string error;  // a part of the message
    };
    const Case cases[] = {
        {"no program", ChildSpec{}, "no such program"},
        {"a name on no folder of the PATH", unknown, "cannot start harlix-no-such-program: no such program"},
        {"a name looked up in the PATH it is given", outsideItsPath, "no such program"},
        {"a file that is not executable", notAProgram, "Permission denied"},
        {"a working folder that does not exist", inMissingFolder,
         "working folder " + (dir / "missing").string()},
    };
    ChildLauncher launcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildStart started = launcher.start(c.spec);
        EXPECT_FALSE(started.process);
        EXPECT_NE(started.error.toStdString().find(c.error), std::string::npos)
            << started.error.toStdString();
        // Neither the child nor its watcher is left, not even as a zombie.
        EXPECT_EQ(ownChildren(), std::vector<pid_t>{});
    }
}

// Each script starts a sleep in the background and prints its pid, so that the test can follow a
// process it did not start itself. Whatever way the child is ended, that grandchild must end too.
TEST(ChildLauncher, TerminateAndKillEndTheWholeGroup) {
    qtApp();
    enum class End { Terminate, TerminateThenKill, DropTheObject };
    struct Case {
        const char* name;
        std::string script;
        End end;
        int signal;  // of the child's exit, when the loop sees one
    };
    // An ignored signal stays ignored in processes started afterwards, so in the second case both
    // the shell and its sleep survive the terminate. The exit then has to report SIGKILL; SIGTERM
    // there would mean that the trap had not worked.
    const Case cases[] = {
        {"terminate", "sleep 300 & echo $!; wait", End::Terminate, SIGTERM},
        {"kill after a terminate the group ignores", "trap '' TERM; sleep 300 & echo $!; wait",
         End::TerminateThenKill, SIGKILL},
        {"dropping the object while it runs", "sleep 300 & echo $!; wait", End::DropTheObject, 0},
    };
    ChildLauncher launcher;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildStart started = launcher.start(shell(c.script));
        ASSERT_TRUE(started.process) << started.error.toStdString();
        const pid_t child = static_cast<pid_t>(started.process->pid());
        Seen seen;
        seen.watch(*started.process);
        // The whole line is needed before the pid can be read. It also shows that the trap of the
        // second case is in place, since the script sets it before it prints.
        ASSERT_TRUE(runLoopUntil([&] { return seen.text(ChildOutput::Stream::Out).endsWith('\n'); }));
        const pid_t grandchild = seen.text(ChildOutput::Stream::Out).trimmed().toInt();
        ASSERT_GT(grandchild, 0);
        // The group's id is the child's own pid, so the child leads the group and a signal sent to
        // that group reaches the sleep as well.
        EXPECT_EQ(::getpgid(grandchild), child);
        switch (c.end) {
            case End::Terminate:
                EXPECT_TRUE(started.process->terminate());
                break;
            case End::TerminateThenKill:
                EXPECT_TRUE(started.process->terminate());
                EXPECT_TRUE(started.process->kill());
                break;
            case End::DropTheObject:
                started.process.reset();
                break;
        }
        if (started.process) {
            ASSERT_TRUE(runLoopUntil([&] { return seen.exit.has_value(); }));
            EXPECT_EQ(seen.exit->signal, c.signal);
        } else {
            // No loop has run since the object was dropped, so the child must have ended by the
            // time its destructor returned.
            EXPECT_TRUE(ended(child));
        }
        // The grandchild is no child of ours: init reaps it, so only its end can be seen.
        EXPECT_TRUE(pollUntil([&] { return ended(grandchild); }, 10s));
        // Does nothing where the object is already dropped. The loop then runs until no child is
        // left, watchers included, so the next case starts with an empty list.
        started.process.reset();
        EXPECT_TRUE(runLoopUntil([&] { return ownChildren().empty(); }));
    }
}

// The death signal follows the thread that forked: a child asked for on a thread that then ends
// must not end with it.
TEST(ChildLauncher, AChildOutlivesTheThreadThatAskedForIt) {
    qtApp();
    TempDir dir;
    const std::string fifo = (dir / "go").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The shell blocks while it opens the FIFO, because nobody has it open for writing. The child
    // thus stays alive, and silent, until the test decides otherwise.
    ChildSpec spec = shell("read x <\"$1\"; echo alive");
    spec.arguments.append(QString::fromStdString(fifo));
    ChildStart started;
    pid_t tid = 0;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        // The kernel's thread id, needed to look for the thread under /proc once it has finished.
        tid = ::gettid();
        started = ChildLauncher().start(spec);
        // A QObject can be moved only from the thread it belongs to, so this happens before the
        // helper thread ends. Its signals are then delivered by the main loop, which the test runs
        // below.
        if (started.process) started.process->moveToThread(QCoreApplication::instance()->thread());
    }));
    thread->start();
    thread->wait();
    ASSERT_TRUE(started.process) << started.error.toStdString();
    // Gone from the kernel too: a death signal tied to it has been sent by now.
    ASSERT_TRUE(pollUntil([&] { return !fs::exists("/proc/self/task/" + std::to_string(tid)); }, 10s));
    Seen seen;
    seen.watch(*started.process);
    int fd = -1;
    // A blocking open would hang for good if the child had died with the thread. Trying again
    // without blocking turns that into a failed assertion after ten seconds.
    ASSERT_TRUE(pollUntil(
        [&] {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails while no reader has it open
            return fd >= 0;
        },
        10s));
    // The empty line ends the script's read. Seen is already watching, so the output that follows
    // cannot be missed.
    ASSERT_EQ(::write(fd, "\n", 1), 1);
    ::close(fd);
    ASSERT_TRUE(runLoopUntil([&] { return seen.exit.has_value(); }));
    EXPECT_EQ(seen.text(ChildOutput::Stream::Out).toStdString(), "alive\n");
    EXPECT_EQ(seen.exit->signal, 0);
}

// Starts a program without ChildLauncher, for processes that WinJob must refuse and for the owner.
// Gives the pid, or -1 when the program cannot be started. The caller has to reap it, as stopPlain
// does.
pid_t spawnPlain(const char* program, std::vector<std::string> args, int outFd = -1, bool ownGroup = false) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not carry the close-on-exec flag, so the child keeps the pipe as
    // its standard output while the original descriptor is closed.
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Zero means a new group whose id is the child's own pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    // The program's name comes first and a null pointer ends the list. The other pointers lead
    // into args, which is held by value and outlives the spawn.
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, program, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The wait blocks until the process is gone and works for direct children alone, so this must not
// be given a grandchild's pid.
void stopPlain(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(WinJob, AdoptsOnlyLiveChildrenStartedToDieWithTheApp) {
    qtApp();
    ChildLauncher launcher;
    const pid_t unrelated = spawnPlain("sleep", {"300"});
    // Leads a group of its own, as launched children do, so that adopt cannot pass by looking at
    // group leadership alone.
    const pid_t unrelatedLeader = spawnPlain("sleep", {"300"}, -1, true);
    ASSERT_GT(unrelated, 0);
    ASSERT_GT(unrelatedLeader, 0);
    ChildStart first = launcher.start(shell("exec sleep 300"));
    ChildStart second = launcher.start(shell("exec sleep 300"));
    ChildStart quick = launcher.start(shell("exit 0"));
    ASSERT_TRUE(first.process && second.process && quick.process);
    const pid_t quickPid = static_cast<pid_t>(quick.process->pid());
    // Its exit is not yet handled while the loop does not run: a zombie is no live child either.
    ASSERT_TRUE(pollUntil([&] { return zombie(quickPid); }, 10s));

    struct Case {
        const char* name;
        // A function rather than a number, because some cases first change the state: they reap or
        // kill a child, or start a new one, at the moment their turn comes. The order of the table
        // therefore matters.
        std::function<qint64()> pid;
        bool adopted;
    };
    const Case cases[] = {
        {"a sleep started by a plain fork", [&] { return unrelated; }, false},
        {"a sleep started by a plain fork that leads its own group", [&] { return unrelatedLeader; }, false},
        {"no process", [] { return 0; }, false},
        {"a negative id", [] { return -1; }, false},
        {"the app itself", [] { return ::getpid(); }, false},
        {"a live child", [&] { return first.process->pid(); }, true},
        {"a second live child", [&] { return second.process->pid(); }, true},
        {"an exited child not yet reaped", [&] { return quickPid; }, false},
        {"the same child once the loop has reaped it",
         [&] {
             // The loop reaps the child here, so the same pid is asked about twice: as a zombie in
             // the case before, and now as no process at all.
             runLoopUntil([&] { return !quick.process->running(); });
             return quickPid;
         },
         false},
        {"a child that ended by a signal",
         [&] {
             second.process->kill();
             runLoopUntil([&] { return !second.process->running(); });
             return second.process->pid();
         },
         false},
        {"a live child after all the refusals", [&] { return first.process->pid(); }, true},
        {"a child started after all the refusals",
         [&] {
             quick = launcher.start(shell("exec sleep 300"));
             // A failed start gives 0, which adopt refuses, so the case fails instead of reading a
             // null process.
             return quick.process ? quick.process->pid() : 0;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WinJob::adopt(c.pid()), c.adopted);
    }
    // The launched children end when their objects are dropped at the end of the test; these two
    // have no such owner and would sleep on.
    stopPlain(unrelated);
    stopPlain(unrelatedLeader);
}

// Reads the owner's lines until `done` holds for them; false when the owner stops talking.
bool readLines(int fd, std::vector<std::string>& lines, const std::function<bool()>& done) {
    // A read can stop in the middle of a line. With "child 12 ado" nothing is handed on; once
    // "pted 1" and its newline follow, the line is complete and leaves the buffer.
    std::string pending;
    // One limit for the whole talk: each poll gets only the time that is left, so an owner that
    // keeps sending useless lines cannot stretch it.
    auto until = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[256];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending.append(buffer, static_cast<size_t>(n));
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            lines.push_back(pending.substr(0, nl));
            pending.erase(0, nl + 1);
        }
    }
    return true;
}

// The owner's children that it did not name: the watchers.
std::vector<pid_t> unnamedChildren(pid_t owner, const std::vector<pid_t>& named) {
    std::vector<pid_t> pids;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(owner) + "/task")) {
        std::ifstream in(task.path() / "children");
        pid_t pid;
        while (in >> pid) {
            if (std::find(named.begin(), named.end(), pid) == named.end()) pids.push_back(pid);
        }
    }
    return pids;
}

// The owner is a program of its own, killed with SIGKILL: no destructor of it runs, only what
// the kernel does when a process dies.
TEST(WinJob, ChildrenAndTheirGroupsDieWithTheirOwner) {
    struct Case {
        const char* name;
        bool killWatchersFirst;
        bool grandchildrenDie;
    };
    // The two cases separate two mechanisms. With the watchers alive the sleeps in the background
    // must die too; with the watchers killed beforehand just the direct children are required to.
    const Case cases[] = {
        {"the whole groups die", false, true},
        // The death signal alone, which does not pass to the child's own children.
        {"with their watchers gone the children still die", true, false},
    };
    const std::string ownerProgram = (binaryDir() / "bin" / "harlix_win_job_owner").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int out[2];
        // Close-on-exec leaves the owner with the pipe as its standard output and no second copy.
        // The test closes its own write end after the spawn, since otherwise a dead owner would
        // never show as end of file.
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const pid_t owner = spawnPlain(ownerProgram.c_str(), {}, out[1]);
        ::close(out[1]);
        ASSERT_GT(owner, 0);
        std::vector<std::string> lines;
        std::vector<pid_t> children, grandchildren;
        // Parses all lines anew on each call, so the lists are cleared first; otherwise a child
        // would be counted again with every check.
        auto told = [&] {
            children.clear();
            grandchildren.clear();
            for (const auto& line : lines) {
                // "child 4242 adopted 1" fills all four values. "grandchild 4243" ends after two,
                // which is enough for that kind. A child that was not adopted is left out, so the
                // count never reaches two and the test fails.
                std::istringstream in(line);
                std::string kind, word;
                pid_t pid = 0;
                int adopted = 0;
                in >> kind >> pid >> word >> adopted;
                if (kind == "child" && adopted == 1) {
                    children.push_back(pid);
                } else if (kind == "grandchild") {
                    grandchildren.push_back(pid);
                }
            }
            return children.size() == 2 && grandchildren.size() == 2;
        };
        const bool heard = readLines(out[0], lines, told);
        ::close(out[0]);
        // FAIL leaves the function at once, so the owner has to be stopped and reaped before it.
        if (!heard) {
            stopPlain(owner);
            FAIL() << "the owner said: " << ::testing::PrintToString(lines);
        }
        // Every child leads its own group, and each grandchild must be in one of these groups, or
        // killing a group would not reach it.
        for (pid_t child : children) EXPECT_EQ(::getpgid(child), child);
        for (pid_t grandchild : grandchildren) {
            EXPECT_NE(std::find(children.begin(), children.end(), ::getpgid(grandchild)), children.end())
                << "grandchild " << grandchild << " is in no child's group";
        }
        if (c.killWatchersFirst) {
            // One watcher per child is expected. If the counts differ, the list holds something
            // else or a watcher is missing, and the rest of the case would prove less than it
            // says.
            const std::vector<pid_t> watchers = unnamedChildren(owner, children);
            EXPECT_EQ(watchers.size(), children.size());
            for (pid_t w : watchers) ::kill(w, SIGKILL);
            for (pid_t w : watchers) EXPECT_TRUE(pollUntil([&] { return ended(w); }, 10s));
            // Losing its watcher must not end a child; otherwise the deaths seen below would not
            // come from the owner's end.
            for (pid_t pid : children) EXPECT_FALSE(ended(pid)) << "child " << pid;
        }

        ASSERT_EQ(::kill(owner, SIGKILL), 0);
        ::waitpid(owner, nullptr, 0);
        // The children belong to the owner and cannot be waited for from here, so their end is
        // read from /proc, where a zombie counts as ended.
        for (pid_t pid : children) EXPECT_TRUE(pollUntil([&] { return ended(pid); }, 10s)) << "child " << pid;
        // Grandchildren that are allowed to survive are not checked, as nothing is promised about
        // them; the kill after the check clears them away so that no sleep outlasts the test.
        for (pid_t pid : grandchildren) {
            if (c.grandchildrenDie) {
                EXPECT_TRUE(pollUntil([&] { return ended(pid); }, 10s)) << "grandchild " << pid;
            }
            ::kill(pid, SIGKILL);
        }
    }
}

}  // namespace
}  // namespace harlix::test
