/*
 * Feeds tables of URLs and reply bodies to TolmarApi's static parsing functions, with no server or
 * event loop. One table settles which download links are accepted; the other settles when a reply
 * counts as a release and which of its files survive. The release reader applies the same host
 * rule as the link check, so both tables use one host.
 */
#include "data/api/tolmar_api.h"

#include <gtest/gtest.h>

#include <string>

using harlix::Json;
using harlix::TolmarApi;

namespace {

const QString kHost = QStringLiteral("dl.harlix.test");

struct UrlCase {
    const char* name;
    const char* url;
    bool kept;
};

TEST(TolmarApiTest, KeepsOnlyDownloadsFromTheReleaseFolderOnTheDownloadHost) {
    // Accepted links have the form https, the host, /harlix/, a version of digits and dots, and
    // one file name. Most rejected rows break a single part of that. The prefix row would pass a
    // simple "starts with" test on the host, a bare "?" counts as a query, and port 443 is refused
    // when written out even though it is the default. An encoded slash is refused because decoding
    // it would add a folder.
    const UrlCase cases[] = {
        {"release file", "https://dl.harlix.test/harlix/1.4.2/Harlix-Setup-x64.exe", true},
        {"host in capitals", "https://DL.Harlix.Test/harlix/1.4.2/Harlix-Setup-x64.exe", true},
        {"underscore and dash", "https://dl.harlix.test/harlix/2.0/harlix_2-0.tar.gz", true},
        {"another host", "https://evil.test/harlix/1.4.2/Harlix-Setup-x64.exe", false},
        {"host as a prefix", "https://dl.harlix.test.evil.test/harlix/1.4.2/a.exe", false},
        {"plain http", "http://dl.harlix.test/harlix/1.4.2/Harlix-Setup-x64.exe", false},
        {"outside the folder", "https://dl.harlix.test/other/1.4.2/Harlix-Setup-x64.exe", false},
        {"no version", "https://dl.harlix.test/harlix/Harlix-Setup-x64.exe", false},
        {"version with letters", "https://dl.harlix.test/harlix/1.4.2b/Harlix-Setup-x64.exe", false},
        {"deeper folder", "https://dl.harlix.test/harlix/1.4.2/x/Harlix-Setup-x64.exe", false},
        {"query", "https://dl.harlix.test/harlix/1.4.2/Harlix-Setup-x64.exe?x=1", false},
        {"empty query", "https://dl.harlix.test/harlix/1.4.2/Harlix-Setup-x64.exe?", false},
        {"fragment", "https://dl.harlix.test/harlix/1.4.2/Harlix-Setup-x64.exe#top", false},
        {"port", "https://dl.harlix.test:8443/harlix/1.4.2/Harlix-Setup-x64.exe", false},
        {"default port written", "https://dl.harlix.test:443/harlix/1.4.2/Harlix-Setup-x64.exe", false},
        {"user info", "https://me@dl.harlix.test/harlix/1.4.2/Harlix-Setup-x64.exe", false},
        {"encoded slash", "https://dl.harlix.test/harlix/1.4.2/a%2Fb.exe", false},
        {"space", "https://dl.harlix.test/harlix/1.4.2/a b.exe", false},
        {"dot dot", "https://dl.harlix.test/harlix/1.4.2/..", false},
        {"empty file name", "https://dl.harlix.test/harlix/1.4.2/", false},
        {"no scheme", "dl.harlix.test/harlix/1.4.2/Harlix-Setup-x64.exe", false},
    };
    // EXPECT keeps the loop going, so one run reports every row that fails, by name.
    for (const auto& c : cases)
        EXPECT_EQ(TolmarApi::_isDownloadUrl(QString::fromUtf8(c.url), kHost), c.kept) << c.name;
    EXPECT_FALSE(
        TolmarApi::_isDownloadUrl(QStringLiteral("https://dl.harlix.test/harlix/1/a.exe"), QString()))
        << "no download host built in";
}

// version and files are compared only in rows where release is true; the other rows fill them with
// placeholders.
struct ReleaseCase {
    const char* name;
    const char* body;
    bool release;
    const char* version;
    std::size_t files;
};

TEST(TolmarApiTest, ReadsTheReleaseOnlyWhenOkIsTrue) {
    // Only the boolean true makes a release, not the text "true". After that the reader is
    // lenient: a missing version becomes empty, the number 2 becomes "2", and a files value that
    // is no object gives no files. A bad entry is dropped alone, so in the last row "a" goes and
    // "b" stays, which leaves 1.
    const ReleaseCase cases[] = {
        {"ok with an installer",
         R"({"ok":true,"version":"1.5.0","files":{"Harlix-Setup-x64.exe":{"url":"https://dl.harlix.test/harlix/1.5.0/Harlix-Setup-x64.exe"}}})",
         true, "1.5.0", 1},
        {"ok as a string", R"({"ok":"true","version":"1.5.0"})", false, "", 0},
        {"ok false", R"({"ok":false,"version":"1.5.0"})", false, "", 0},
        {"ok missing", R"({"version":"1.5.0"})", false, "", 0},
        {"not an object", R"([1,2])", false, "", 0},
        {"no version", R"({"ok":true})", true, "", 0},
        {"numeric version", R"({"ok":true,"version":2})", true, "2", 0},
        {"files not an object", R"({"ok":true,"version":"1","files":["x"]})", true, "1", 0},
        {"entry without url",
         R"({"ok":true,"version":"1","files":{"a":{"href":"x"},"b":"https://dl.harlix.test/harlix/1/b"}})",
         true, "1", 0},
        {"foreign host dropped",
         R"({"ok":true,"version":"1","files":{"a":{"url":"https://evil.test/harlix/1/a"},"b":{"url":"https://dl.harlix.test/harlix/1/b"}}})",
         true, "1", 1},
    };
    for (const auto& c : cases) {
        const auto release = TolmarApi::_releaseOf(Json::parse(c.body), kHost);
        // Fatal, because the checks after the continue dereference the optional and rely on it
        // matching the row.
        ASSERT_EQ(release.has_value(), c.release) << c.name;
        if (!release) continue;
        EXPECT_EQ(release->version.toStdString(), c.version) << c.name;
        // Qt containers report a signed size, so the cast avoids comparing signed with unsigned.
        EXPECT_EQ(std::size_t(release->files.size()), c.files) << c.name;
    }
}

}  // namespace
