#include "platform/data_protection.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QThreadPool>
#include <QtGlobal>

#include <openssl/crypto.h>

#include <pthread.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using harlix::UserKeyProtection;
using harlix::test::TempDir;

namespace {
QString keyIn(const TempDir& dir) { return QString::fromStdString((dir / "cfg/harlix/data.key").string()); }
}  // namespace

TEST(UserKeyProtection, RoundTripsAndNeverStartsWithBrace) {
    TempDir dir;
    UserKeyProtection p(keyIn(dir));
    for (const QByteArray& plain : {QByteArray(), QByteArray("{\"a\":\"b\"}"), QByteArray(100000, 'x')}) {
        auto sealed = p.protect(plain);
        ASSERT_TRUE(sealed.bytes) << sealed.error.toStdString();
        EXPECT_NE(sealed.bytes->front(), '{');
        EXPECT_FALSE(sealed.bytes->contains("\"a\":\"b\""));
        auto opened = p.unprotect(*sealed.bytes);
        ASSERT_TRUE(opened.bytes) << opened.error.toStdString();
        EXPECT_EQ(*opened.bytes, plain);
    }
}

TEST(UserKeyProtection, KeyFileIsOwnerOnlyAndReusedByANewInstance) {
    TempDir dir;
    auto sealed = UserKeyProtection(keyIn(dir)).protect("secret");
    ASSERT_TRUE(sealed.bytes);
    struct stat st {};
    ASSERT_EQ(::stat(keyIn(dir).toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "cfg/harlix").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto opened = UserKeyProtection(keyIn(dir)).unprotect(*sealed.bytes);
    ASSERT_TRUE(opened.bytes);
    EXPECT_EQ(*opened.bytes, "secret");
}

TEST(UserKeyProtection, RefusesOtherKeysTamperingAndJunk) {
    TempDir a, b;
    auto sealed = UserKeyProtection(keyIn(a)).protect("secret");
    ASSERT_TRUE(sealed.bytes);
    UserKeyProtection other(keyIn(b));
    ASSERT_TRUE(other.protect("x").bytes);  // makes b's own key
    EXPECT_FALSE(other.unprotect(*sealed.bytes).bytes);

    QByteArray tampered = *sealed.bytes;
    tampered[tampered.size() - 20] ^= 1;
    EXPECT_FALSE(UserKeyProtection(keyIn(a)).unprotect(tampered).bytes);
    EXPECT_FALSE(UserKeyProtection(keyIn(a)).unprotect({}).bytes);
    EXPECT_FALSE(UserKeyProtection(keyIn(a)).unprotect("HXP1short").bytes);
}

TEST(UserKeyProtection, UnprotectWithoutKeyFileFailsAndMakesNoKey) {
    TempDir dir;
    UserKeyProtection p(keyIn(dir));
    EXPECT_FALSE(p.unprotect(QByteArray("HXP1") + QByteArray(40, 'z')).bytes);
    EXPECT_FALSE(std::filesystem::exists(keyIn(dir).toStdString()));
}

TEST(UserKeyProtection, ProtectFailsWhenTheKeyCannotBeMade) {
    TempDir dir;
    std::ofstream(dir / "blocker") << "file, not a folder";
    UserKeyProtection p(QString::fromStdString((dir / "blocker/harlix/data.key").string()));
    auto sealed = p.protect("x");
    EXPECT_FALSE(sealed.bytes);
    EXPECT_FALSE(sealed.error.isEmpty());
}

namespace {

// Collects the debug console's lines while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() { previous_ = qInstallMessageHandler(&ConsoleCapture::handle); }
    ~ConsoleCapture() {
        qInstallMessageHandler(previous_);
        lines().clear();
    }
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
    QtMessageHandler previous_;
};

void writeKey(const std::filesystem::path& p) { std::ofstream(p, std::ios::binary) << std::string(32, 'k'); }

struct KeyFileCase {
    const char* name;
    // Puts something at the key's path; returns the fault the key file must be refused with.
    std::function<std::string(const std::filesystem::path& key)> plant;
};

void PrintTo(const KeyFileCase& c, std::ostream* os) { *os << c.name; }

class KeyFileRefusal : public ::testing::TestWithParam<KeyFileCase> {};

// Names and sizes in the folder, links not followed.
std::map<std::string, std::uintmax_t> listing(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out[e.path().filename().string()] = e.is_regular_file() && !e.is_symlink() ? e.file_size() : 0;
    return out;
}

// Neither protecting (which would make a key) nor unprotecting may use, replace or write
// through what is there.
TEST_P(KeyFileRefusal, NamesTheFileAndTheFault) {
    TempDir dir;
    const std::filesystem::path key = dir / "cfg/harlix/data.key";
    std::filesystem::create_directories(key.parent_path());
    const std::string fault = GetParam().plant(key);
    const std::string expected = "key file " + key.string() + " " + fault;
    const auto before = listing(key.parent_path());

    UserKeyProtection p(QString::fromStdString(key.string()));
    const auto sealed = p.protect("secret");
    EXPECT_FALSE(sealed.bytes);
    EXPECT_EQ(sealed.error.toStdString(), expected);
    const auto opened = p.unprotect(QByteArray("HXP1") + QByteArray(40, 'z'));
    EXPECT_FALSE(opened.bytes);
    EXPECT_EQ(opened.error.toStdString(), expected);
    EXPECT_EQ(listing(key.parent_path()), before);
}

std::vector<KeyFileCase> keyFileCases() {
    namespace fs = std::filesystem;
    return {
        {"symlink_to_a_key",
         [](const fs::path& key) {
             writeKey(key.parent_path() / "elsewhere.key");
             fs::create_symlink("elsewhere.key", key);
             return "is a symbolic link";
         }},
        // A new key would otherwise be written through the link to wherever it points.
        {"dangling_symlink",
         [](const fs::path& key) {
             fs::create_symlink(key.parent_path() / "made-through-the-link", key);
             return "is a symbolic link";
         }},
        {"owned_by_another_user",
         [](const fs::path& key) {
             writeKey(key);
             ::chmod(key.c_str(), 0600);
             if (::chown(key.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown: " << std::strerror(errno);
             return "is owned by another user (uid 65534)";
         }},
        {"directory",
         [](const fs::path& key) {
             fs::create_directory(key);
             return "is not a regular file";
         }},
        // Opening a FIFO for reading would wait for a writer without end.
        {"fifo",
         [](const fs::path& key) {
             ::mkfifo(key.c_str(), 0600);
             return "is not a regular file";
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Plants, KeyFileRefusal, ::testing::ValuesIn(keyFileCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(UserKeyProtection, OwnKeyFileOpenToOthersIsMadeOwnerOnlyWithAWarning) {
    TempDir dir;
    const QString key = keyIn(dir);
    const auto sealed = UserKeyProtection(key).protect("secret");
    ASSERT_TRUE(sealed.bytes);
    ASSERT_EQ(::chmod(key.toLocal8Bit().constData(), 0644), 0);

    ConsoleCapture console;
    const auto opened = UserKeyProtection(key).unprotect(*sealed.bytes);
    ASSERT_TRUE(opened.bytes) << opened.error.toStdString();
    EXPECT_EQ(*opened.bytes, "secret");
    struct stat st {};
    ASSERT_EQ(::stat(key.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ConsoleCapture::lines(),
              QStringList{"[storage] warning: key file " + key + " had mode 0644; made it owner-only"});
}

// Processes that find no key and make one at the same moment: the first one's key is everybody's,
// and no process meets a key file another is still writing.
TEST(UserKeyProtection, ProcessesMakingTheKeyAtOnceAllUseOneKey) {
    constexpr int kProcesses = 8;
    constexpr int kRounds = 25;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(go[1]);
                char c;
                (void)::read(go[0], &c, 1);  // all start when the parent closes its end
                const auto sealed = UserKeyProtection(keyIn(dir)).protect(QByteArray::number(i));
                const std::string out = (dir / ("sealed." + std::to_string(i))).string();
                std::ofstream(out, std::ios::binary)
                    << (sealed.bytes ? sealed.bytes->toStdString() : "failed: " + sealed.error.toStdString());
                ::_exit(sealed.bytes ? 0 : 1);
            }
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        UserKeyProtection later(keyIn(dir));
        for (int i = 0; i < kProcesses; ++i) {
            std::ifstream in(dir / ("sealed." + std::to_string(i)), std::ios::binary);
            const std::string blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const auto opened = later.unprotect(QByteArray::fromStdString(blob));
            ASSERT_TRUE(opened.bytes)
                << "process " << i << ": " << blob.substr(0, 200) << " / " << opened.error.toStdString();
            EXPECT_EQ(*opened.bytes, QByteArray::number(i));
        }
        // Nothing of the making is left beside the key.
        EXPECT_EQ(listing(dir / "cfg/harlix"), (std::map<std::string, std::uintmax_t>{{"data.key", 32}}));
    }
}

// What OpenSSL allocated on the worker thread and has not freed (counted once installed first).
// Made before every other file's set-up, some of which asks OpenSSL for its own as it loads.
std::mutex madeMutex;
__attribute__((init_priority(101))) std::set<void*> madeOnWorker;
thread_local bool onWorker = false;

void noteMade(void* p) {
    if (!p || !onWorker) return;
    std::lock_guard lock(madeMutex);
    madeOnWorker.insert(p);
}
bool forgetMade(void* p) {
    std::lock_guard lock(madeMutex);
    return madeOnWorker.erase(p) > 0;
}
void* countedMalloc(size_t n, const char*, int) {
    void* p = std::malloc(n);
    noteMade(p);
    return p;
}
void* countedRealloc(void* p, size_t n, const char*, int) {
    if (!p) return countedMalloc(n, nullptr, 0);
    const bool made = forgetMade(p);
    if (n == 0) {
        std::free(p);
        return nullptr;
    }
    void* q = std::realloc(p, n);
    if (made && q) {
        std::lock_guard lock(madeMutex);
        madeOnWorker.insert(q);
    }
    return q;
}
void countedFree(void* p, const char*, int) {
    if (!p) return;
    forgetMade(p);
    std::free(p);
}

// OpenSSL takes a program's memory functions only before its first use, and the library's files
// ask it for its set-up as they load; so the exit test's own run of the program installs them
// before any of that, told by the environment.
constexpr const char* kCountOpenSslEnv = "HARLIX_TEST_COUNT_OPENSSL";
struct CountedOpenSsl {
    CountedOpenSsl() {
        if (std::getenv(kCountOpenSslEnv))
            installed = CRYPTO_set_mem_functions(countedMalloc, countedRealloc, countedFree) == 1;
    }
    bool installed = false;
};
__attribute__((init_priority(101))) CountedOpenSsl countedOpenSsl;

// The order of a worker's end against the process's exit, held still: the worker's per-thread
// releases run only once OpenSSL's exit cleanup is over, as they may when a pool has already let
// the exit go on; then it says so.
sem_t cleanupOver;
sem_t workerReleased;
pthread_key_t holdsTheWorker;  // made before OpenSSL's own: its release runs first
pthread_key_t saysReleased;    // made after them: its release runs last
std::filesystem::path exitingFolder;

void checkNothingLeftAtExit() {
    ::sem_post(&cleanupOver);
    timespec limit{};
    ::clock_gettime(CLOCK_REALTIME, &limit);
    limit.tv_sec += 10;
    const bool released = ::sem_timedwait(&workerReleased, &limit) == 0;
    std::error_code ignored;
    std::filesystem::remove_all(exitingFolder, ignored);
    if (!released) ::_exit(4);
    std::lock_guard lock(madeMutex);
    ::_exit(madeOnWorker.empty() ? 0 : 3);
}

void protectOnAPoolAndExit() {
    if (!countedOpenSsl.installed) ::_exit(5);
    ::sem_init(&cleanupOver, 0, 0);
    ::sem_init(&workerReleased, 0, 0);
    ::pthread_key_create(&holdsTheWorker, [](void*) { ::sem_wait(&cleanupOver); });
    // Before OpenSSL's first use, so that it runs after OpenSSL's exit cleanup.
    std::atexit(checkNothingLeftAtExit);
    // Made by hand: nothing is destroyed on the way out of std::exit.
    exitingFolder = std::filesystem::temp_directory_path() / ("harlix-exit-" + std::to_string(::getpid()));
    const QString key = QString::fromStdString((exitingFolder / "cfg/harlix/data.key").string());
    // OpenSSL's own first-use set-up happens here, so that what the worker makes is its own.
    const auto sealed = UserKeyProtection(key).protect("secret");
    if (!sealed.bytes) ::_exit(6);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    pool.start([key, blob = *sealed.bytes] {
        ::pthread_setspecific(holdsTheWorker, &holdsTheWorker);
        onWorker = true;
        const bool ok =
            UserKeyProtection(key).protect("more").bytes && UserKeyProtection(key).unprotect(blob).bytes;
        onWorker = false;
        if (!ok) ::_exit(7);
        ::pthread_key_create(&saysReleased, [](void*) { ::sem_post(&workerReleased); });
        ::pthread_setspecific(saysReleased, &saysReleased);
    });
    pool.waitForDone();
    std::exit(0);
}

// A worker thread that used the protection may still be ending when the process exits; OpenSSL's
// exit cleanup does not wait for it, and what the thread still held would be lost.
TEST(UserKeyProtection, LeavesNothingWithAWorkerThreadThatEndsAfterTheExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv(kCountOpenSslEnv, "1", 1);
    EXPECT_EXIT(protectOnAPoolAndExit(), ::testing::ExitedWithCode(0), "");
    ::unsetenv(kCountOpenSslEnv);
}

}  // namespace
