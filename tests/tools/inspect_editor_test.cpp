// harlix-inspect editor creds through the built program, on a store in a temporary folder: the
// pre-fill, what each button leaves stored, the errors of a refused save, and the password kept
// out of the output unless asked for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

// The reader's std::string text API, as the app's decoder uses it.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"
#include "vpn_core/parse/openvpn_profile.h"

namespace harlix {
namespace {

std::string tool() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

// Turns an .ovpn fixture into the share link, named Office, that the creds command takes as its
// first argument.
std::string linkOf(const char* fixture) {
    return OpenVpnProfile::toShareUri(QString::fromStdString(test::fixtureText(fixture)),
                                      QStringLiteral("Office"))
        .toStdString();
}

class InspectEditorCreds : public ::testing::Test {
protected:
    test::RunResult creds(const std::vector<std::string>& args) {
        std::vector<std::string> line = {tool(), "editor", "creds"};
        line.insert(line.end(), args.begin(), args.end());
        return test::runProgram(line);
    }
    // Comes before the variables that use its path. gtest builds a new fixture for each test, so
    // the steps of one test share a store and separate tests do not.
    test::TempDir dir{"harlix-inspect-editor"};
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    // Lets the program start Qt without a display.
    test::ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(InspectEditorCreds, StepsOnOneStore) {
    const std::string link = linkOf("openvpn/userpass_tcp.ovpn");
    const std::string inlineLink = linkOf("openvpn/inline_auth.ovpn");
    struct Step {
        const char* name;
        std::vector<std::string> args;
        int code;
        // Null means that the output of this step is not checked.
        Json expected;
    };
    // The order matters, as each step starts from what the one before left stored. "initial" is
    // the state on opening, before --user and --password apply: the step that saves bob still
    // shows an empty user, and bob appears in the next run. There eve is typed but cancelled, so
    // the clear step still opens with bob, and the run after it opens empty. Inline credentials
    // fill in alice while hasStored stays false.
    const Step steps[] = {
        {"nothing known, a refused save shows the user error",
         {link, "--password", "pw", "save"},
         0,
         {{"initial", {{"user", ""}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", "Enter the username"},
          {"passError", nullptr},
          {"result", false}}},
        {"a line break in the password is refused",
         {link, "--user", "u", "--password", "a\nb", "save"},
         0,
         {{"initial", {{"user", ""}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", nullptr},
          {"passError", "Must be a single line"},
          {"result", false}}},
        {"clear is not on screen without stored credentials", {link, "clear"}, 2, nullptr},
        {"save stores",
         {link, "--user", "bob", "--password", "hunter2", "save"},
         0,
         {{"initial", {{"user", ""}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", true}}},
        {"stored pre-fills, revealed on request; cancel keeps them",
         {link, "--reveal", "--user", "eve", "cancel"},
         0,
         {{"initial", {{"user", "bob"}, {"password", "hunter2"}}},
          {"hasStored", true},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", false}}},
        {"clear removes them",
         {link, "clear"},
         0,
         {{"initial", {{"user", "bob"}, {"password", nullptr}}},
          {"hasStored", true},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", false}}},
        {"gone after clear",
         {link, "cancel"},
         0,
         {{"initial", {{"user", ""}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", false}}},
        {"inline credentials pre-fill without a clear button",
         {inlineLink, "cancel"},
         0,
         {{"initial", {{"user", "alice"}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", false}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const test::RunResult r = creds(s.args);
        // Fatal because the later steps build on the store this one leaves behind.
        ASSERT_EQ(r.code, s.code) << r.errors;
        if (s.expected.is_null()) continue;
        const auto got = parseJson(QString::fromStdString(r.output));
        ASSERT_TRUE(got) << r.output;
        EXPECT_EQ(*got, s.expected) << r.output;
        // The password may appear exactly when --reveal is given, also in the step that types it.
        // The flag has to stay the second argument of its step, right after the link, and a step
        // needs at least two arguments for this index to exist.
        EXPECT_EQ(r.output.find("hunter2") != std::string::npos, s.args[1] == "--reveal") << r.output;
    }
}

TEST_F(InspectEditorCreds, UnwritableStoreExitsOne) {
    // A regular file at the data path keeps the program from creating its folder there, so the
    // save fails without relying on file permissions.
    std::ofstream(dir / "blocked") << "a file where the data folder should be";
    // These replace the fixture's values until the end of the test. Both variables are set so that
    // the store is blocked whichever of them the platform uses.
    test::ScopedEnv blocked{"APPDATA", (dir / "blocked").string()};
    test::ScopedEnv blockedXdg{"XDG_DATA_HOME", (dir / "blocked").string()};
    const test::RunResult r =
        creds({linkOf("openvpn/userpass_tcp.ovpn"), "--user", "u", "--password", "SECRET-pw", "save"});
    // A failed write exits with 1, unlike a save refused for bad input, which exits with 0 and
    // result false.
    EXPECT_EQ(r.code, 1) << r.errors;
    const auto got = parseJson(QString::fromStdString(r.output));
    ASSERT_TRUE(got) << r.output;
    EXPECT_EQ((*got)["result"], false);
    // The typed password must not turn up in the error text either.
    EXPECT_EQ(r.errors.find("SECRET-pw"), std::string::npos) << r.errors;
}

// The QR square grabbed offscreen at one and two device pixels per point, read back with ZXing:
// the bytes unchanged at the version boundaries of byte mode at level M, only pure black and white
// pixels, and the symbol centred.
TEST(InspectEditorQr, ScannedBackByteForByte) {
    struct Case {
        const char* name;
        std::string text;
        // Null where the version is not fixed by the case; the size formula below is still
        // checked.
        Json version;
    };
    // Characters of two to four bytes in UTF-8, so a reader or writer that counts characters or
    // changes the encoding would not give the same bytes back.
    const std::string conf =
        "[Interface]\n# Домашний сервер 🏠 — ünïcødé\n" + test::fixtureText("wireguard/wg-quick.conf");
    const std::string prefix = "vless://id@example.com:443?x=";
    // Pads the prefix with the letter a to an exact byte length. The length must be at least the
    // prefix's 29 bytes, or the unsigned subtraction wraps; shorter texts are therefore cut from
    // link(30).
    const auto link = [&](std::size_t length) { return prefix + std::string(length - prefix.size(), 'a'); };
    // Pairs sit on both sides of a limit: 14 bytes still fit version 1 and 15 need version 2, then
    // 26 and 27 do the same for versions 2 and 3. 2331 bytes is the most that version 40 holds.
    // The last case has blanks and line ends around it that must not be trimmed.
    const Case cases[] = {
        {"14 bytes: version 1", link(30).substr(0, 14), 1},
        {"15 bytes: version 2", link(30).substr(0, 15), 2},
        {"26 bytes: version 2", link(30).substr(0, 26), 2},
        {"27 bytes: version 3", link(30).substr(0, 27), 3},
        {"2331 bytes: version 40", link(2331), 40},
        {"a UTF-8 .conf text with blank ends", "  " + conf + "\n\n", nullptr},
    };
    test::TempDir dir{"harlix-inspect-qr"};
    test::ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
    for (const Case& c : cases) {
        for (int scale : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale));
            const std::string png = (dir / "code.png").string();
            const test::RunResult r = test::runProgram(
                {tool(), "editor", "qr", "--scale", std::to_string(scale), "--png", png}, c.text);
            ASSERT_EQ(r.code, 0) << r.errors;
            const auto out = parseJson(QString::fromStdString(r.output));
            ASSERT_TRUE(out) << r.output;
            EXPECT_EQ((*out)["tooLong"], false);
            if (!c.version.is_null()) {
                EXPECT_EQ((*out)["version"], c.version);
            }
            const int modules = (*out)["modules"].get<int>();
            // The side of a QR symbol follows from its version: 21 modules for version 1, 177 for
            // version 40.
            EXPECT_EQ(modules, 17 + 4 * (*out)["version"].get<int>());

            QImage image(QString::fromStdString(png));
            ASSERT_EQ(image.size(), QSize(240 * scale, 240 * scale));
            // One byte per pixel, so black is 0, white is 255 and a value between them shows
            // smoothing.
            image = image.convertToFormat(QImage::Format_Grayscale8);
            // The bounds start inside out, so the first black pixel sets all four. An image
            // without black keeps right at -1 and fails the width check below.
            int left = image.width(), right = -1, top = image.height(), bottom = -1;
            bool pure = true;
            for (int y = 0; y < image.height(); ++y) {
                const uchar* line = image.constScanLine(y);
                for (int x = 0; x < image.width(); ++x) {
                    if (line[x] != 0 && line[x] != 255) pure = false;
                    if (line[x] != 0) continue;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
            EXPECT_TRUE(pure) << "smoothed or blended pixels";
            // Whole pixels per module (the finder patterns fill the corners), at least the border of
            // white, which takes the remainder evenly on both sides.
            const int unit = (240 * scale - 20 * scale) / modules;
            // Version 1 at scale 1: (240 - 20) / 21 gives 10 pixels per module, so the symbol is
            // 210 wide with 15 left on each side. Version 40: 220 / 177 gives 1, so it is 177
            // wide.
            EXPECT_EQ(right - left + 1, unit * modules);
            EXPECT_EQ(bottom - top + 1, unit * modules);
            EXPECT_GE(left, 10 * scale);
            // An odd remainder cannot be split evenly: 240 - 177 leaves 63, which is 31 on one
            // side and 32 on the other, hence the allowance of one pixel.
            EXPECT_LE(std::abs(left - (image.width() - 1 - right)), 1);
            EXPECT_LE(std::abs(top - (image.height() - 1 - bottom)), 1);

            // The grab is the symbol alone, square to the pixels: read as a pure code (the default
            // detector of ZXing 1.4 misses some version-40 symbols at two pixels per module).
            const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                        ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
            // The view points into the pixels of image without copying them, so image has to stay
            // alive and unchanged until the read is done.
            const ZXing::Result read = ZXing::ReadBarcode(
                view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setIsPure(true));
            ASSERT_TRUE(read.isValid()) << "unit " << unit;
            // Compares the raw bytes rather than decoded text, so the reader's choice of character
            // set plays no part.
            EXPECT_EQ(std::string(read.bytes().begin(), read.bytes().end()), c.text);
        }
    }
}

// A link that fits no version: a white square that says so, in the language asked for.
TEST(InspectEditorQr, TooLongIsWhiteWithTheNotice) {
    test::TempDir dir{"harlix-inspect-qr"};
    test::ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
    const std::string png = (dir / "code.png").string();
    const test::RunResult r =
        test::runProgram({tool(), "editor", "qr", "--png", png}, "vless://" + std::string(2324, 'a'));
    ASSERT_EQ(r.code, 0) << r.errors;
    // Text that is too long is not a failure: the exit code is 0, and version and modules are null
    // because there is no symbol.
    EXPECT_EQ(parseJson(QString::fromStdString(r.output)),
              Json({{"version", nullptr}, {"modules", nullptr}, {"tooLong", true}}));
    QImage image(QString::fromStdString(png));
    // Without this check a missing picture would also give no readable code, and the test would
    // pass for the wrong reason.
    ASSERT_FALSE(image.isNull());
    // The converted image is a temporary that lives until the end of this statement, which covers
    // the read. Building the view in a statement of its own would leave it pointing at freed
    // pixels. The pure mode is not set here, so the reader searches the picture for a symbol.
    const ZXing::Result read =
        ZXing::ReadBarcode(ZXing::ImageView(image.convertToFormat(QImage::Format_Grayscale8).constBits(),
                                            image.width(), image.height(), ZXing::ImageFormat::Lum),
                           ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    EXPECT_FALSE(read.isValid());
}

}  // namespace
}  // namespace harlix
