/*
 * Checks the operating system's display text in two steps: prettyName parses os-release content
 * given as a string, and text reads a file and falls back to the kernel release when it yields no
 * name.
 */
#include "platform/os_version.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <fstream>

using namespace harlix;
using harlix::test::TempDir;

namespace {

struct Case {
    const char* name;
    const char* osRelease;
    const char* expected;
};

const Case kCases[] = {
    {"double quotes",
     "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
     "Debian GNU/Linux 12 (bookworm)"},
    {"single quotes", "PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
    {"bare value", "PRETTY_NAME=Arch\n", "Arch"},
    {"escapes inside double quotes", "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ 1\"\n", "Say \"hi\" \\ 1"},
    {"a later assignment wins", "PRETTY_NAME=\"Old\"\nPRETTY_NAME=\"New\"\n", "New"},
    {"a similar key is not it", "XPRETTY_NAME=\"no\"\nNAME=x\n", ""},
    {"missing", "ID=debian\n", ""},
};

TEST(OsVersion, ReadsPrettyName) {
    for (const Case& c : kCases)
        EXPECT_EQ(OsVersion::prettyName(QString::fromUtf8(c.osRelease)), QString::fromUtf8(c.expected))
            << c.name;
}

TEST(OsVersion, FallsBackToTheKernelRelease) {
    TempDir dir;
    std::ofstream(dir / "os-release") << "ID=none\n";
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    const QString kernel = QString::fromUtf8(names.release);
    EXPECT_EQ(OsVersion::text(QString::fromStdString((dir / "os-release").string())), kernel);
    EXPECT_EQ(OsVersion::text(QString::fromStdString((dir / "absent").string())), kernel);
    // Opening for output truncates, so the ID line from before is gone and the same path now
    // yields a name.
    std::ofstream(dir / "os-release") << "PRETTY_NAME=\"Here 1\"\n";
    EXPECT_EQ(OsVersion::text(QString::fromStdString((dir / "os-release").string())),
              QStringLiteral("Here 1"));
}

}  // namespace
