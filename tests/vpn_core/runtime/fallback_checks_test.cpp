// Which programs the run without the service may start as root, and the files it leaves.
#include "support/test_paths.h"
#include "vpn_core/runtime/fallback_run.h"
#include "vpn_core/runtime/private_run_folder.h"
#include "vpn_core/runtime/singbox_locator.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

namespace fs = std::filesystem;

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Missing parent folders get whatever mode the umask leaves, so only the file's own mode is
// certain. The stream is a temporary that closes at the end of its statement, so the content is
// written out before the mode is set.
void writeFile(const fs::path& p, fs::perms mode = fs::perms(0755)) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, mode);
}

// Uses lstat, so a link reports on itself and not on its target. The mask keeps the permission,
// set-id and sticky bits and drops the file type. If the call fails, the zeroed struct gives 0,
// which matches none of the modes expected below.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// A tree of root-owned folders (mode 0755) with the places the lookup searches.
class Tree {
public:
    // The modes are set explicitly because create_directories obeys the umask, and a
    // group-writable folder would change what the root checks decide. The owner is whoever runs
    // the tests, so the folders are root's only when that is root.
    Tree() {
        fs::permissions(dir_.path(), fs::perms(0755));
        for (const fs::path& p : {app(), home()}) {
            fs::create_directories(p);
            fs::permissions(p, fs::perms(0755));
        }
    }
    fs::path app() const { return dir_ / "app"; }
    fs::path home() const { return dir_ / "home"; }
    // This and the paths below are only names: nothing exists there until a test writes it, so
    // each case decides which candidates are present.
    fs::path inApp() const { return app() / "sing-box"; }
    fs::path assets() const { return app() / "data" / "assets" / "bin" / "sing-box"; }
    fs::path devCopy() const { return home() / SingboxLocator::kDeveloperFolder / "sing-box"; }
    fs::path named() const { return dir_ / "named" / "engine"; }

private:
    test::TempDir dir_{"harlix-locator"};
};

TEST(SingboxLocator, TakesTheFirstCandidateThatIsAFile) {
    struct Case {
        const char* name;
        std::vector<std::string> present;   // of: named, app, assets, dev
        // nullopt leaves the variable out of the environment, an empty string sets it to nothing,
        // and any other value is a key that pathOf turns into a path.
        std::optional<std::string> tolmar;  // "named", "" or another value
        bool homeInUserProfile;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"the variable wins", {"named", "app", "assets", "dev"}, "named", false, "named"},
        {"an empty variable is skipped", {"app", "assets"}, "", false, "app"},
        {"a variable naming nothing is passed over", {"assets"}, "missing", false, "assets"},
        {"the app's folder before the assets", {"app", "assets", "dev"}, std::nullopt, false, "app"},
        {"the packed assets before the developer's copy", {"assets", "dev"}, std::nullopt, false, "assets"},
        {"the developer's copy under HOME", {"dev"}, std::nullopt, false, "dev"},
        {"USERPROFILE when HOME is not set", {"dev"}, std::nullopt, true, "dev"},
        {"nothing at all", {}, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, so no engine from an earlier row can be found by a later
        // one.
        Tree tree;
        auto pathOf = [&](const std::string& key) {
            if (key == "named") return tree.named();
            if (key == "app") return tree.inApp();
            if (key == "assets") return tree.assets();
            if (key == "dev") return tree.devCopy();
            // Any other key, such as "missing", becomes a path in the app folder that no case
            // creates. That gives the variable a value that leads to no file.
            return tree.app() / key;
        };
        for (const std::string& key : c.present) writeFile(pathOf(key));
        // Starts empty, so neither the real HOME nor a variable set on the test machine can reach
        // the lookup.
        QProcessEnvironment env;
        if (c.tolmar)
            env.insert(QStringLiteral("TOLMAR_SINGBOX"),
                       c.tolmar->empty() ? QString() : q(pathOf(*c.tolmar)));
        env.insert(c.homeInUserProfile ? QStringLiteral("USERPROFILE") : QStringLiteral("HOME"),
                   q(tree.home()));
        // HOME is present but empty here, so the lookup has to treat an empty value like an unset
        // one before it turns to USERPROFILE.
        if (c.homeInUserProfile) env.insert(QStringLiteral("HOME"), QString());
        const std::optional<QString> found = SingboxLocator(env, q(tree.app())).resolve();
        if (c.expected)
            EXPECT_EQ(found, q(pathOf(*c.expected)));
        else
            EXPECT_EQ(found, std::nullopt);
    }
}

// Nothing a user can write runs as root: through the prompt only the install folder's engine, and
// only when it is root's; a root app may take any candidate that no other user could replace.
TEST(SingboxLocator, RunsAsRootOnlyWhatNoOtherUserCanReplace) {
    // Only root can chown a file to uid 1000, and only under root do the files the test creates
    // count as root's own.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
    struct Case {
        const char* name;
        bool appIsRoot;
        std::vector<std::string> present;  // of: named, app, dev
        // Only the file itself changes owner; its folders stay root's. An empty string leaves
        // everything with root.
        std::string userOwned;             // one of them handed to uid 1000
        // The engine keeps mode 0755 and root as its owner, so a refusal must come from the
        // folder: whoever can write there can swap the file for another.
        std::string groupWritableFolder;   // one whose folder is group-writable
        std::optional<std::string> expected;
        // Read only when expected is empty, so the rows that find an engine leave it blank.
        const char* whyPart;  // in the reason when there is none
    };
    // The two reasons are kept apart: an engine outside the install folder is not a candidate for
    // the prompt at all ("no sing-box among"), while one that is a candidate but replaceable is
    // named as writable by others. For a root app, a refused candidate does not end the search:
    // with "named" given to uid 1000, the choice moves on to "app".
    const Case cases[] = {
        {"prompt: the install folder's own", false, {"named", "app"}, "", "", "app", ""},
        {"prompt: never the variable", false, {"named"}, "", "", std::nullopt, "no sing-box among"},
        {"prompt: never the developer's copy", false, {"dev"}, "", "", std::nullopt, "no sing-box among"},
        {"prompt: a user's engine in the install folder",
         false,
         {"app"},
         "app",
         "",
         std::nullopt,
         "can be written by users other than root"},
        {"prompt: an install folder others may write",
         false,
         {"app"},
         "",
         "app",
         std::nullopt,
         "can be written by users other than root"},
        {"root: the variable when it is root's", true, {"named", "app"}, "", "", "named", ""},
        {"root: a user's copy is passed over", true, {"named", "app"}, "named", "", "app", ""},
        {"root: a developer's copy under a user's home is refused",
         true,
         {"dev"},
         "dev",
         "",
         std::nullopt,
         "can be written by users other than root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        auto pathOf = [&](const std::string& key) {
            if (key == "named") return tree.named();
            if (key == "app") return tree.inApp();
            return tree.devCopy();
        };
        for (const std::string& key : c.present) {
            writeFile(pathOf(key));
            // Sets every folder from the engine's own up to, but not including, the temporary
            // root, which Tree has already set. For "named" that is one folder. With a umask of
            // 002 these would otherwise be group-writable and the engine refused for a reason the
            // row does not mean. This must run before the 0775 below, which it would undo.
            for (fs::path p = pathOf(key).parent_path(); p != tree.app().parent_path(); p = p.parent_path())
                fs::permissions(p, fs::perms(0755));
        }
        if (!c.userOwned.empty()) {
            ASSERT_EQ(::chown(pathOf(c.userOwned).c_str(), 1000, 1000), 0);
        }
        if (!c.groupWritableFolder.empty())
            fs::permissions(pathOf(c.groupWritableFolder).parent_path(), fs::perms(0775));
        QProcessEnvironment env;
        // Both variables are set in every row, even when no file is there. The prompt rows holding
        // only "named" or "dev" therefore show that a configured location is ignored, not merely
        // that it was never given.
        env.insert(QStringLiteral("TOLMAR_SINGBOX"), q(tree.named()));
        env.insert(QStringLiteral("HOME"), q(tree.home()));
        const SingboxLocator::RootChoice choice =
            SingboxLocator(env, q(tree.app())).resolveForRoot(c.appIsRoot);
        if (c.expected) {
            EXPECT_EQ(choice.program, q(pathOf(*c.expected))) << choice.why.toStdString();
        } else {
            EXPECT_EQ(choice.program, std::nullopt);
            EXPECT_TRUE(choice.why.contains(QString::fromLatin1(c.whyPart))) << choice.why.toStdString();
        }
    }
}

TEST(FallbackRun, TakesOnlyAWrapperThatIsRootsAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
    struct Case {
        const char* name;
        bool present;
        // Serves as both user and group id. In the "missing" row neither this nor the mode is
        // used.
        uid_t owner;
        fs::perms mode;
        bool taken;
    };
    const Case cases[] = {
        {"root's", true, 0, fs::perms(0755), true},
        {"missing", false, 0, fs::perms(0755), false},
        {"a user's", true, 1000, fs::perms(0755), false},
        {"writable by others", true, 0, fs::perms(0757), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        const fs::path wrapper = tree.app() / FallbackRun::kWrapperName;
        if (c.present) {
            // The mode goes through writeFile's explicit permissions call, so 0757 arrives whole;
            // a umask would have removed the write bit for others that this row depends on.
            writeFile(wrapper, c.mode);
            ASSERT_EQ(::chown(wrapper.c_str(), c.owner, c.owner), 0);
        }
        const FallbackRun::WrapperChoice choice = FallbackRun::wrapper(q(tree.app()));
        EXPECT_EQ(choice.program.has_value(), c.taken) << choice.why.toStdString();
    }
}

// The run folder lies in the shared temporary folder, where another user may have been first.
TEST(PrivateRunFolder, IsMadeExclusivelyAndKeepsItsFilesToTheUser) {
    test::TempDir dir("harlix-run-folder");
    const QString parent = q(dir.path());

    const PrivateRunFolder::Made made = PrivateRunFolder::make(parent, QStringLiteral("tolmar-a"));
    // Stops the test here on failure, since the next lines dereference the folder and later parts
    // build on tolmar-a.
    ASSERT_TRUE(made.folder) << made.error.toStdString();
    EXPECT_EQ(modeOf(dir / "tolmar-a"), 0700u);
    EXPECT_TRUE(PrivateRunFolder::isOwn(*made.folder));

    struct Case {
        const char* name;
        // Occupies the name before make is called, in the way another user could in a shared
        // temporary folder.
        std::function<void(const fs::path&)> plant;
    };
    const Case taken[] = {
        {"a folder made first", [](const fs::path& p) { fs::create_directory(p); }},
        {"a link made first", [&](const fs::path& p) { fs::create_directory_symlink(dir.path(), p); }},
        {"a file made first", [](const fs::path& p) { std::ofstream(p) << "x"; }},
    };
    for (const Case& c : taken) {
        SCOPED_TRACE(c.name);
        const fs::path planted = dir / (std::string("planted-") + c.name);
        c.plant(planted);
        const PrivateRunFolder::Made again = PrivateRunFolder::make(parent, q(planted.filename()));
        EXPECT_FALSE(again.folder);
        // The text is the system's message for EEXIST. Creating a directory does not follow a link
        // in the last part of the path, so even a link to a real folder counts as taken.
        EXPECT_TRUE(again.error.contains(QStringLiteral("File exists"))) << again.error.toStdString();
    }

    struct Own {
        const char* name;
        // Runs only when the loop reaches the row, and returns the path to check.
        std::function<fs::path()> make;
        bool own;
    };
    const Own owns[] = {
        {"mode 0755",
         [&] {
             fs::path p = dir / "wide";
             fs::create_directory(p);
             // The folder belongs to the same user as the private one, so only its mode can make
             // isOwn say no.
             fs::permissions(p, fs::perms(0755));
             return p;
         },
         false},
        {"a link to a private folder",
         [&] {
             fs::path p = dir / "link";
             // The target is the folder that passed isOwn above, so the refusal has to come from
             // the link itself and not from what it leads to.
             fs::create_directory_symlink(dir / "tolmar-a", p);
             return p;
         },
         false},
        {"missing", [&] { return dir / "missing"; }, false},
        {"made here", [&] { return dir / "tolmar-a"; }, true},
    };
    for (const Own& c : owns) EXPECT_EQ(PrivateRunFolder::isOwn(q(c.make())), c.own) << c.name;

    // A file written there is the user's alone, also one that was there with a wider mode.
    const fs::path file = dir / "tolmar-a" / "config-0.json";
    // Longer than the new content on purpose: overwriting without truncating would leave "{}d
    // content that is longer".
    std::ofstream(file) << "old content that is longer";
    // The mode given when opening a file applies only if the file is created, so an existing 0644
    // file shows whether writeFile also narrows one that was already there.
    fs::permissions(file, fs::perms(0644));
    // The result is an error when it holds a value; nullopt means the write succeeded.
    ASSERT_EQ(PrivateRunFolder::writeFile(q(file), QByteArrayLiteral("{}")), std::nullopt);
    EXPECT_EQ(modeOf(file), 0600u);
    std::string written;
    std::getline(std::ifstream(file), written);
    EXPECT_EQ(written, "{}");

    // A link planted in the file's place is not followed.
    const fs::path link = dir / "tolmar-a" / "ctrl";
    // The target does not exist, so an open that followed the link would create it. The check
    // below looks for exactly that file.
    fs::create_symlink(dir / "outside", link);
    EXPECT_TRUE(PrivateRunFolder::writeFile(q(link), QByteArrayLiteral("run")));
    EXPECT_FALSE(fs::exists(dir / "outside"));
}

TEST(FallbackRun, ArgumentsSurviveTheElevationsCommandLine) {
    struct Case {
        const char* name;
        QStringList arguments;
    };
    // joinForSplit has to be the inverse of QProcess::splitCommand, which splits at spaces outside
    // double quotes and reads three double quotes in a row as a literal one. A single quote has no
    // meaning to it and must pass unchanged. "12 34" has to come back as one argument, not two.
    const Case cases[] = {
        {"plain paths",
         {QStringLiteral("/opt/harlix/sing-box"), QStringLiteral("/tmp/tolmar-x/config-0.json")}},
        {"spaces", {QStringLiteral("/tmp/a folder/config-0.json"), QStringLiteral("12 34")}},
        {"a double quote", {QStringLiteral("/tmp/say \"hi\"/ctrl"), QStringLiteral("\"")}},
        {"a single quote", {QStringLiteral("/home/o'brien/tmp/ctrl")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QProcess::splitCommand(FallbackRun::joinForSplit(c.arguments)), c.arguments) << c.name;
}

TEST(FallbackRun, NamesTheFilesOfARunAndItsDigest) {
    // The 3 goes only into the config file's name, so runs with different numbers in one folder
    // share the same ctrl file. 4242 and the token together name the root folder.
    const FallbackRunFiles files =
        FallbackRun::files(QStringLiteral("/tmp/tolmar-x"), 3, 4242, QStringLiteral("tok"));
    EXPECT_EQ(files.configFile, QStringLiteral("/tmp/tolmar-x/config-3.json"));
    EXPECT_EQ(files.controlFile, QStringLiteral("/tmp/tolmar-x/ctrl"));
    EXPECT_EQ(files.rootFolder, QStringLiteral("/run/harlix-tun/4242-tok"));
    EXPECT_EQ(files.logFile(), QStringLiteral("/run/harlix-tun/4242-tok/sing-box.log"));
    EXPECT_EQ(files.stateFile(), QStringLiteral("/run/harlix-tun/4242-tok/state"));
    // The order is positional: engine, config file, control file, 4242, digest, token. The digest
    // is taken from the bytes passed in, since the test writes no config file. The root folder is
    // not passed itself, only the two parts its name is made of.
    const QStringList args = FallbackRun::wrapperArguments(QStringLiteral("/opt/harlix/sing-box"), files,
                                                           4242, QByteArrayLiteral("abc"));
    EXPECT_EQ(args,
              (QStringList{QStringLiteral("/opt/harlix/sing-box"), files.configFile, files.controlFile,
                           QStringLiteral("4242"),
                           QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
                           QStringLiteral("tok")}));
}

TEST(FallbackRun, TakesAnotherPortWhenThePreferredOneIsTaken) {
    // Binding is enough to occupy a port, so the socket never listens. The port in addr is still
    // 0, which lets the kernel pick a free one, and getsockname then reads back which it was.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t size = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    const int held = ntohs(addr.sin_port);
    // Called while the socket is still open, so the preferred port is really in use and another
    // has to be returned.
    const int port = FallbackRun::_freePort(held);
    EXPECT_NE(port, held);
    EXPECT_GT(port, 0);
    ::close(fd);
    // With the socket closed the same port is free again, and the preferred one must come back
    // unchanged.
    EXPECT_EQ(FallbackRun::_freePort(held), held);
}

}  // namespace
}  // namespace harlix
