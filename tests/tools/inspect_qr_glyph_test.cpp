// harlix-inspect qr and design glyph as the add flows and the lists use them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/qr_pictures.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

namespace fs = std::filesystem;

// The space after the hash is part of the expected text, so a reader that stopped at the first
// blank would fail.
const std::string kLink = "hysteria2://pass@hy.example.org:8443?sni=hy.example.org&obfs=salamander#HY2 node";

test::RunResult inspect(const std::vector<std::string>& args) {
    std::vector<std::string> line = {(test::binaryDir() / "bin" / "harlix-inspect").string()};
    line.insert(line.end(), args.begin(), args.end());
    return test::runProgram(line);
}

// A parse failure is recorded but does not stop the caller: it gets a null Json back, so its own
// comparison fails too instead of an empty optional being read.
Json jsonOf(const test::RunResult& r) {
    const std::optional<Json> parsed = parseJson(QByteArray::fromStdString(r.output));
    EXPECT_TRUE(parsed) << r.output;
    return parsed ? *parsed : Json();
}

TEST(InspectQr, ReadsTheNameAndTheBytesApart) {
    test::TempDir dir("inspect-qr");
    ASSERT_EQ(test::qrencodePng(dir / "code.png", kLink), "");
    // The "jpeg:" prefix gives ImageMagick the output format, which the .dat ending does not name.
    ASSERT_EQ(test::imageMagick(
                  {(dir / "code.png").string(), "-quality", "85", "jpeg:" + (dir / "code.dat").string()}),
              "");
    ASSERT_EQ(test::imageMagick({(dir / "code.png").string(), (dir / "CODE.WEBP").string()}), "");
    // The stream is a temporary, so it is closed at the end of the statement and the text is on
    // disk before the program runs.
    std::ofstream(dir / "links.png") << kLink << "\n";
    std::ofstream(dir / "links.txt") << kLink << "\n";

    struct Case {
        const char* name;
        const char* file;
        Json expected;
    };
    // "image" follows the file name and "text" follows the bytes: code.dat gives false with the
    // link, links.png gives true with null. Deriving either from the other would break one of
    // these rows.
    const Case cases[] = {
        {"PNG with a code", "code.png", {{"image", true}, {"text", kLink}}},
        {"JPEG under another name is still decoded", "code.dat", {{"image", false}, {"text", kLink}}},
        {"WebP in capitals", "CODE.WEBP", {{"image", true}, {"text", kLink}}},
        {"text file named .png", "links.png", {{"image", true}, {"text", nullptr}}},
        {"text file", "links.txt", {{"image", false}, {"text", nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::RunResult r = inspect({"qr", (dir / c.file).string()});
        ASSERT_EQ(r.code, 0) << r.errors;
        EXPECT_EQ(jsonOf(r), c.expected);
    }
}

TEST(InspectQr, FileThatCannotBeReadExitsOne) {
    test::TempDir dir("inspect-qr");
    // The folder exists and has a picture's ending, so this row fails at reading, not at finding
    // the path or judging its name.
    fs::create_directory(dir / "folder.png");
    struct Case {
        const char* name;
        fs::path file;
    };
    const Case cases[] = {
        {"missing file", dir / "gone.png"},
        {"a folder", dir / "folder.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::RunResult r = inspect({"qr", c.file.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.output, "");
        EXPECT_NE(r.errors.find(c.file.string()), std::string::npos) << r.errors;
    }
}

TEST(InspectDesign, GlyphOfEachLabel) {
    struct Case {
        const char* label;
        Json kind;
    };
    // Labels match in exact spelling: HYSTERIA2 gives "quic" while Hysteria and hy2 give JSON
    // null, still with exit code 0.
    const Case cases[] = {
        {"VLESS", "core"},     {"ANYTLS", "core"},    {"HYSTERIA2", "quic"}, {"TUIC", "quic"},
        {"WG", "key"},         {"AWG", "amneziaKey"}, {"OPENVPN", "shield"}, {"DNSTT", "globe"},
        {"HTTP", "plug"},      {"SSH", "terminal"},   {"JSON", "braces"},    {"hy2", nullptr},
        {"Hysteria", nullptr}, {"?", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::RunResult r = inspect({"design", "glyph", c.label});
        ASSERT_EQ(r.code, 0) << r.errors;
        EXPECT_EQ(jsonOf(r), Json({{"kind", c.kind}}));
    }
}

}  // namespace
}  // namespace harlix
