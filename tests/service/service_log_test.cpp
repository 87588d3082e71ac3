#include "service/service_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "service_test_support.h"

namespace harlix::service {
namespace {

using namespace testing;

constexpr size_t kStamp = 20;  // "YYYY/MM/DD HH:MM:SS "
constexpr size_t kLineSize = 1024;
static_assert(kServiceLogLimit % kLineSize == 0);
constexpr size_t kLinesThatFit = kServiceLogLimit / kLineSize;

// A message that makes a line of exactly kLineSize bytes with its stamp and line feed.
std::string message(const std::string& tag) {
    return tag + std::string(kLineSize - kStamp - 1 - tag.size(), '.');
}

std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

unsigned mode(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(ServiceLog, TheLineThatWouldPassTheLimitBeginsANewFileAndOneOlderIsKept) {
    harlix::test::TempDir dir;
    fs::path file = dir / "service.log", kept = dir / "service.log.1";
    ServiceLog log;
    ASSERT_TRUE(log.openFile(file.string()));
    for (size_t i = 0; i < kLinesThatFit; ++i) log.line(message("first"));
    // Exactly at the limit is not past it.
    EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(kServiceLogLimit));
    EXPECT_FALSE(fs::exists(kept));

    log.line(message("second"));
    EXPECT_EQ(fs::file_size(kept), static_cast<uintmax_t>(kServiceLogLimit));
    EXPECT_EQ(readText(kept).substr(kStamp, 5), "first");
    EXPECT_EQ(fs::file_size(file), kLineSize);
    EXPECT_EQ(readText(file).substr(kStamp, 6), "second");

    // The next rotation replaces the older file; there is never a third.
    for (size_t i = 1; i < kLinesThatFit; ++i) log.line(message("second"));
    log.line(message("third"));
    EXPECT_EQ(readText(kept).find("first"), std::string::npos);
    EXPECT_EQ(readText(kept).substr(kStamp, 6), "second");
    EXPECT_EQ(fs::file_size(kept), static_cast<uintmax_t>(kServiceLogLimit));
    EXPECT_EQ(readText(file).substr(kStamp, 5), "third");
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"service.log", "service.log.1"}));
    EXPECT_EQ(mode(file), 0600u);
    EXPECT_EQ(mode(kept), 0600u);
}

TEST(ServiceLog, RotationMovesALinkAtTheKeptNameAsideAndWritesNothingThroughIt) {
    harlix::test::TempDir dir;
    fs::path file = dir / "service.log", kept = dir / "service.log.1", victim = dir / "victim";
    writeText(victim, "untouched");
    fs::create_symlink(victim, kept);
    ServiceLog log;
    ASSERT_TRUE(log.openFile(file.string()));
    for (size_t i = 0; i <= kLinesThatFit; ++i) log.line(message("x"));
    EXPECT_EQ(readText(victim), "untouched");
    EXPECT_FALSE(fs::is_symlink(kept));
    EXPECT_EQ(fs::file_size(kept), static_cast<uintmax_t>(kServiceLogLimit));
}

TEST(ServiceLog, AFullFileThatCannotBeMovedAsideIsEmptied) {
    harlix::test::TempDir dir;
    fs::path file = dir / "service.log", kept = dir / "service.log.1";
    fs::create_directories(kept / "inside");  // rename cannot replace a folder that holds something
    ServiceLog log;
    ASSERT_TRUE(log.openFile(file.string()));
    for (size_t i = 0; i < kLinesThatFit; ++i) log.line(message("FILL"));
    log.line("after");
    std::string text = readText(file);
    EXPECT_EQ(text.find("FILL"), std::string::npos);
    EXPECT_NE(text.find("rotate log: rename to " + kept.string() + ": "), std::string::npos) << text;
    EXPECT_NE(text.find(" after\n"), std::string::npos);
    EXPECT_LT(text.size(), 1024u);
}

TEST(ServiceLog, OpensOnlyARegularFileAndMakesItOwnerOnly) {
    harlix::test::TempDir dir;
    fs::path victim = dir / "victim";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool opens;
        const char* before;  // the file's text before the line, when it opens
    } cases[] = {
        {"missing", [](const fs::path&) {}, true, ""},
        {"existing_readable_by_all", [](const fs::path& p) { writeText(p, "earlier\n", fs::perms(0644)); },
         true, "earlier\n"},
        {"link", [&](const fs::path& p) { fs::create_symlink(victim, p); }, false, nullptr},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false, nullptr},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(victim, "untouched");
        fs::path p = dir / (std::string(c.name) + ".log");
        c.make(p);
        ServiceLog log;
        EXPECT_EQ(log.openFile(p.string()), c.opens);
        log.line("hello");
        EXPECT_EQ(readText(victim), "untouched");
        if (c.opens) {
            std::string text = readText(p);
            EXPECT_EQ(text.substr(0, std::strlen(c.before)), c.before);
            EXPECT_EQ(text.substr(text.size() - 6), "hello\n");
            EXPECT_EQ(mode(p), 0600u);
        }
    }
}

}  // namespace
}  // namespace harlix::service
