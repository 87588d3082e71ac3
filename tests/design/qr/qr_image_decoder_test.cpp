// QR codes in pictures made by qrencode and ImageMagick, read back through the decoder.
#include <QByteArray>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "design/qr/image_file_name.h"
#include "design/qr/qr_image_decoder.h"
#include "support/qr_pictures.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

namespace fs = std::filesystem;

// Makes picture files with qrencode and ImageMagick, passes their bytes to decodeQrImage() and
// compares the text that comes back. The suite writes one code.png holding this link before its
// first test, and the tests derive distorted, embedded or inverted pictures from it in one shared
// folder, so file names must not clash. Pictures without a usable code must give no value. The
// size of the smaller second candidate and the recognition of image file names are checked
// separately, without any picture.
const std::string kLink =
    "vless://5b8f0a6e-2c1d-4f3e-9a7b-0c1d2e3f4a5b@edge.example.net:443?security=reality&sni=www.example.com"
    "&fp=chrome&pbk=Zk3bq9M0Xv1cR2sT4uV5wX6yZ7aB8cD9eF0gH1iJ2kL&type=tcp#Frankfurt";

// Binary mode keeps the picture's bytes unchanged. A file that can't be opened gives an empty
// array, not an error.
QByteArray bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return QByteArray::fromStdString(text.str());
}

// Keeps "no code" apart from a text, and hands out std::string so that results compare directly
// with kLink.
std::optional<std::string> decodeFile(const fs::path& path) {
    const std::optional<QString> text = decodeQrImage(bytesOf(path));
    if (!text) return std::nullopt;
    return text->toStdString();
}

// A PNG whose header declares width x height but which holds only a few rows of pixel data.
void writeHollowPng(const fs::path& out, uint32_t width, uint32_t height) {
    // PNG stores its numbers with the highest byte first: 20000 is 0x4E20 and is written as 00 00
    // 4E 20.
    const auto bigEndian = [](std::string& to, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) to.push_back(char((v >> shift) & 0xff));
    };
    std::string png = "\x89PNG\r\n\x1a\n";
    // A chunk is the length, the type, the data and a checksum. The length counts the data alone,
    // while the checksum covers type and data.
    const auto chunk = [&](const char* type, const std::string& data) {
        bigEndian(png, uint32_t(data.size()));
        const std::string body = std::string(type, 4) + data;
        png += body;
        bigEndian(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string header;
    bigEndian(header, width);
    bigEndian(header, height);
    // The length 5 is given because the bytes include zeros, at which a plain C string would end.
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
    chunk("IHDR", header);
    std::string rows;
    // Each row is a filter byte 0 and one byte per pixel. At a width of 20000 the eight rows are 8
    // x 20001 = 160008 bytes, and being uniform they pack very small.
    for (int row = 0; row < 8; ++row) rows += '\0' + std::string(width, '\xff');
    // compressBound() gives the largest size the result can have; compress() then replaces it with
    // the real one, to which the buffer is cut before it becomes a chunk.
    uLongf size = compressBound(uLong(rows.size()));
    std::string packed(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size())),
              Z_OK);
    packed.resize(size);
    chunk("IDAT", packed);
    chunk("IEND", {});
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the caller reads it.
    std::ofstream(out, std::ios::binary) << png;
}

class QrImageDecoder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder must exist before path() is used, because path() dereferences this pointer.
        // Both helpers of the suite run once, not per test, so the code is generated a single
        // time.
        dir_ = new test::TempDir("qr-decoder");
        ASSERT_EQ(test::qrencodePng(path("code.png"), kLink, 6), "");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Valid only between SetUpTestSuite() and TearDownTestSuite(), while dir_ is set.
    static fs::path path(const std::string& name) { return *dir_ / name; }

    static test::TempDir* dir_;
};
test::TempDir* QrImageDecoder::dir_ = nullptr;

TEST_F(QrImageDecoder, FindsTheCodeInEveryFormatAndShape) {
    const std::string code = path("code.png").string();
    struct Case {
        const char* name;
        const char* file;
        std::vector<std::string> convert;  // ImageMagick's arguments between the code and the file
    };
    // In the two photo cases the code is read first and the background is built between the
    // brackets; +swap then puts the background underneath, and -geometry sets where the code lies
    // on it. The white border keeps a light margin between the code and the photo.
    const Case cases[] = {
        {"PNG as qrencode writes it", "code.png", {}},
        {"JPEG", "code.jpg", {"-quality", "80"}},
        {"GIF", "code.gif", {}},
        {"BMP", "code.bmp", {}},
        {"WebP", "code.webp", {"-quality", "80"}},
        {"rotated by 30 degrees", "rotated.png", {"-background", "white", "-rotate", "30"}},
        {"rotated upside down as a JPEG", "upside-down.jpg", {"-rotate", "180"}},
        {"noisy", "noisy.png", {"-attenuate", "0.8", "+noise", "Gaussian"}},
        {"blurred and noisy JPEG",
         "blurred.jpg",
         {"-blur", "0x1.2", "-attenuate", "0.5", "+noise", "Gaussian"}},
        // Transparent pixels that keep black in their colour channels must still read as light.
        {"transparent black background",
         "transparent.png",
         {"-transparent", "white", "-background", "black", "-alpha", "background", "PNG32:"}},
        {"inside a large photo",
         "photo.jpg",
         {"-bordercolor", "white", "-border", "24", "(", "-size", "4000x3000", "gradient:#35507a-#c9a46a",
          "-attenuate", "0.4", "+noise", "Gaussian", ")", "+swap", "-geometry", "+2350+1400", "-composite",
          "-quality", "85"}},
        // Over Qt's allocation limit: read straight at the smaller candidate's size.
        {"inside a 36 MP photo",
         "huge.jpg",
         {"-scale", "400%", "-bordercolor", "white", "-border", "96", "(", "-size", "7200x5000",
          "gradient:#6a7f4a-#d6d2c4", ")", "+swap", "-geometry", "+3000+1800", "-composite", "-quality",
          "80"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = path(c.file);
        // The first case reads code.png as it is; converting it onto itself would change the
        // source of the cases after it.
        if (file.string() != code) {
            // The command is the code, the case's arguments and the output name, in this order,
            // since ImageMagick applies its operators to the pictures read so far.
            std::vector<std::string> args = {code};
            args.insert(args.end(), c.convert.begin(), c.convert.end());
            // A trailing "PNG32:" is a prefix for the output name.
            std::string out = file.string();
            // For the transparent case "PNG32:" is taken off the arguments and put before the
            // path, which makes ImageMagick write RGBA. args is never empty here, as it starts
            // with the code's path.
            if (!args.empty() && args.back().back() == ':') {
                out = args.back() + out;
                args.pop_back();
            }
            args.push_back(out);
            ASSERT_EQ(test::imageMagick(args), "");
        }
        EXPECT_EQ(decodeFile(file), kLink);
    }
}

TEST_F(QrImageDecoder, TextIsTrimmedAndBlankTextIsNoCode) {
    struct Case {
        const char* name;
        std::string encoded;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"line breaks around the link", "\n\r\n" + kLink + "\n\n", kLink},
        {"tabs and spaces around", " \t ss://YWVzLTI1Ni1nY206cGFzcw@10.0.0.2:8388#a \t",
         "ss://YWVzLTI1Ni1nY206cGFzcw@10.0.0.2:8388#a"},
        {"inner line breaks stay", "  vmess://one\nvless://two  ", "vmess://one\nvless://two"},
        {"Persian name in UTF-8", "trojan://secret@t.example:443#سرور آلمان",
         "trojan://secret@t.example:443#سرور آلمان"},
        {"only blanks", "   \n\t  ", std::nullopt},
    };
    // Gives each case a file of its own, text-0.png and onwards.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = path("text-" + std::to_string(n++) + ".png");
        // The option -8 encodes the text as plain bytes, which the UTF-8 name and the line breaks
        // need.
        ASSERT_EQ(test::qrencodePng(file, c.encoded, 5, {"-8"}), "");
        EXPECT_EQ(decodeFile(file), c.expected);
    }
}

TEST_F(QrImageDecoder, NoneWithoutAReadableCode) {
    const std::string code = path("code.png").string();
    ASSERT_EQ(test::imageMagick({code, "-negate", path("light-on-dark.png").string()}), "");
    ASSERT_EQ(test::imageMagick(
                  {"-size", "3000x2000", "plasma:fractal", "-quality", "85", path("no-code.jpg").string()}),
              "");
    // The decoder is given bytes and no file name, so the ending .png can't lend this text any
    // weight.
    std::ofstream(path("link.png")) << kLink << "\n";
    const std::string shortJpeg = bytesOf(path("no-code.jpg")).left(64).toStdString();
    std::ofstream(path("cut.jpg"), std::ios::binary) << shortJpeg;
    // Eight rows stand for 20000. Decoded in full, the picture would take 400 million bytes at one
    // byte per pixel, while the file stays under the 8 KiB checked next.
    writeHollowPng(path("hollow.png"), 20000, 20000);
    ASSERT_LT(fs::file_size(path("hollow.png")), 8u * 1024);
    // Opening the stream for writing is enough to create the empty file.
    std::ofstream(path("empty.png")).flush();

    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {"text file named .png", "link.png"},
        {"empty file", "empty.png"},
        // Only dark-on-light codes are looked for.
        {"light code on dark", "light-on-dark.png"},
        {"photo without a code", "no-code.jpg"},
        {"JPEG cut after its first bytes", "cut.jpg"},
        // Refused by Qt's allocation limit before any pixel is decoded.
        {"PNG declaring 20000 x 20000", "hollow.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeFile(path(c.file)), std::nullopt);
    }
}

TEST(QrImageCandidates, SecondCandidateOnlyAboveFourteenHundredPixels) {
    struct Case {
        const char* name;
        QSize picture;
        std::optional<QSize> second;
    };
    // The limit is exclusive and applies to the longer side, which becomes 1200 while the other
    // follows in proportion. For 1401 x 10 that is 10 x 1200 / 1401 = 8.57, rounded to 9; for 4032
    // x 1961 it is 583.6, rounded to 584.
    const Case cases[] = {
        {"1400 square stays one candidate", {1400, 1400}, std::nullopt},
        {"small picture", {640, 480}, std::nullopt},
        {"1401 wide strip", {1401, 10}, QSize(1200, 9)},
        {"1401 tall strip", {10, 1401}, QSize(9, 1200)},
        {"tall picture follows its height", {1000, 2000}, QSize(600, 1200)},
        {"square goes by its width", {3000, 3000}, QSize(1200, 1200)},
        {"12 MP photo", {4000, 3000}, QSize(1200, 900)},
        {"rounded to the nearest pixel", {4032, 1961}, QSize(1200, 584)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qr_image::secondCandidateSize(c.picture), c.second);
    }
}

TEST(QrImageFileName, ImageByEndingInAnyCase) {
    struct Case {
        const char* name;
        const char* file;
        bool image;
    };
    // The ending counts only together with its dot and only at the very end, so "png", "mypng" and
    // "code.png.txt" are no images.
    const Case cases[] = {
        {"png", "/home/u/Pictures/code.png", true},
        {"PNG in capitals", "SCAN.PNG", true},
        {"jpg", "a.jpg", true},
        {"jpeg mixed case", "photo.JpEg", true},
        {"gif", "a.gif", true},
        {"bmp", "a.bmp", true},
        {"webp", "shot.webp", true},
        {"only the letters png", "png", false},
        {"png then another extension", "code.png.txt", false},
        {"text file", "links.txt", false},
        {"tiff is not among them", "scan.tiff", false},
        {"no dot before the ending", "mypng", false},
        {"empty name", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looksLikeImageFile(QString::fromUtf8(c.file)), c.image) << c.name;
}

}  // namespace
}  // namespace harlix
