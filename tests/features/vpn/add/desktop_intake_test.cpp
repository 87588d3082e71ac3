/*
 * Checks how files, drops and pastes turn into the text the add flow works on, and when they give
 * none. Most tests are tables whose inputs are written to the fixture's temporary folder, read by
 * awaiting the intake function, and compared with an expected string. The OrWhy readers keep an
 * unreadable input (no value) apart from one that was read but held nothing (an empty string),
 * while the ForAdd readers return an empty string for both.
 */
#include "features/vpn/add/desktop_intake.h"

#include "support/qr_pictures.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

namespace fs = std::filesystem;

const std::string kLink = "vless://3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f@198.51.100.1:443?security=tls#A";

// The stream closes on return, so the bytes are flushed before a reader opens the file. Binary
// mode keeps them exactly as given.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Each test gets a new fixture and so a new folder, but the cases of one table share it; that is
// why they use different file names, such as code.png and code2.png.
class Intake : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    test::TempDir dir;
};

// make runs inside the loop, just before the read, and returns the path to read. An empty string
// in text differs from none: the file was read, but there was nothing in it to add.
struct FileCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;
    std::optional<std::string> text;  // none: no text and a reason
};

TEST_F(Intake, FilesAreReadWithinBoundsAndNeverBlock) {
    // The link, the spaces and the newline add up to exactly 2097152 bytes, and trimming leaves
    // just the link.
    const std::string padded = kLink + std::string(2 * 1024 * 1024 - kLink.size() - 1, ' ') + "\n";
    const std::vector<FileCase> cases = {
        {"a file of exactly 2 MiB is read",
         [&](const fs::path& d) {
             writeBytes(d / "exact.txt", padded);
             return d / "exact.txt";
         },
         kLink},
        {"one byte more gives nothing",
         [&](const fs::path& d) {
             // At 2097153 bytes the file is refused although trimming would drop the extra space:
             // the cap applies to the raw size.
             writeBytes(d / "over.txt", padded + " ");
             return d / "over.txt";
         },
         std::nullopt},
        {"invalid UTF-8 is replaced, not refused",
         [](const fs::path& d) {
             // The literal is split because a hex escape takes every hex digit that follows, so
             // the b would join the ff. The stray byte comes back as U+FFFD, which is ef bf bd in
             // UTF-8, and the outer blanks are trimmed.
             writeBytes(d / "bad.conf", std::string("  a\xff"
                                                    "b\n"));
             return d / "bad.conf";
         },
         std::string("a\xef\xbf\xbd"
                     "b")},
        {"a FIFO without a writer is refused at once",
         [](const fs::path& d) {
             ::mkfifo((d / "pipe").c_str(), 0600);
             // A plain open for reading waits until a FIFO gets a writer, and none comes here, so
             // a blocking reader would hang the test instead of failing it.
             return d / "pipe";
         },
         std::nullopt},
        {"/dev/zero is no regular file", [](const fs::path&) { return fs::path("/dev/zero"); }, std::nullopt},
        {"a folder",
         [](const fs::path& d) {
             fs::create_directories(d / "folder.conf");
             return d / "folder.conf";
         },
         std::nullopt},
        {"a symlink to a text file reads the file",
         [](const fs::path& d) {
             writeBytes(d / "target.txt", kLink);
             fs::create_symlink(d / "target.txt", d / "link.txt");
             return d / "link.txt";
         },
         kLink},
        {"a missing file", [](const fs::path& d) { return d / "missing.txt"; }, std::nullopt},
        {"a QR picture gives its text",
         [](const fs::path& d) {
             // The ASSERT macros return without a value, so they cannot be used in a lambda that
             // returns a path; a failed tool run is recorded and the case goes on.
             EXPECT_EQ(test::qrencodePng(d / "code.png", kLink), "");
             return d / "code.png";
         },
         kLink},
        {"a QR picture as JPEG by ImageMagick",
         [](const fs::path& d) {
             EXPECT_EQ(test::qrencodePng(d / "code2.png", kLink), "");
             EXPECT_EQ(test::imageMagick({(d / "code2.png").string(), (d / "code2.jpg").string()}), "");
             return d / "code2.jpg";
         },
         kLink},
        {"a picture without a code gives the empty text",
         [](const fs::path& d) {
             // A picture that decodes but holds no code counts as a successful read of nothing,
             // not as an unreadable file.
             EXPECT_EQ(test::imageMagick({"-size", "64x64", "xc:white", (d / "plain.png").string()}), "");
             return d / "plain.png";
         },
         std::string()},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = c.make(dir.path());
        const std::optional<QString> got = test::await(readFileOrWhy(q(p)));
        if (!c.text) {
            // The message is cut to 80 characters since a wrongly accepted file may be 2 MiB long.
            EXPECT_FALSE(got.has_value()) << got.value_or(QString()).left(80).toStdString();
            EXPECT_TRUE(test::await(readFileForAdd(q(p))).isEmpty());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->toStdString(), *c.text);
        }
    }
}

TEST_F(Intake, ADropReadsItsFilesAndIgnoresTheTextX11AddsForThem) {
    writeBytes(dir / "one.conf", kLink);
    const QUrl file = QUrl::fromLocalFile(q(dir / "one.conf"));
    struct DropCase {
        const char* name;
        QList<QUrl> urls;
        QString text;
        QStringList files;
        QString ownText;
    };
    const std::vector<DropCase> cases = {
        {"file URLs and X11's text: the files",
         {file},
         file.toString() + QStringLiteral("\r\n"),
         {q(dir / "one.conf")},
         {}},
        {"text alone", {}, QStringLiteral("  ss://x  "), {}, QStringLiteral("ss://x")},
        {"an https URL stays text and is not fetched",
         {QUrl(QStringLiteral("https://panel.example/sub/abc"))},
         QStringLiteral("https://panel.example/sub/abc"),
         {},
         QStringLiteral("https://panel.example/sub/abc")},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DropInput in = dropInputOf(c.urls, c.text);
        EXPECT_EQ(in.files, c.files);
        EXPECT_EQ(in.text, c.ownText);
    }
}

TEST_F(Intake, TheFirstFileThatYieldsTextWins) {
    EXPECT_EQ(test::imageMagick({"-size", "64x64", "xc:white", (dir / "plain.png").string()}), "");
    writeBytes(dir / "second.conf", kLink);
    writeBytes(dir / "third.conf", "trojan://x@198.51.100.9:443#T");
    // The blank picture reads as empty and is passed over, then second.conf gives the result. The
    // third file is readable too, so this also shows that order decides and that contents are not
    // joined.
    const QString got = test::await(
        readDropForAdd(DropInput{{q(dir / "plain.png"), q(dir / "second.conf"), q(dir / "third.conf")}, {}}));
    EXPECT_EQ(got.toStdString(), kLink);
}

// A drop says when its files could not be read, so the list names the file instead of the text.
TEST_F(Intake, ADropSaysWhenNoFileCouldBeRead) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    writeBytes(dir / "big.txt", std::string(2 * 1024 * 1024 + 1, 'a'));
    writeBytes(dir / "hello.txt", "hello");
    writeBytes(dir / "link.conf", kLink);
    writeBytes(dir / "empty", "");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        DropInput drop;
        std::optional<std::string> text;  // none: unreadable
    };
    // One readable file with text is enough, even after a FIFO. An empty read does not make up for
    // an unreadable file beside it, so that pair gives no value. Text needs no link to be
    // returned, as "hello" shows.
    const std::vector<Case> cases = {
        {"a FIFO", {{q(dir / "pipe")}, {}}, std::nullopt},
        {"a file over the cap", {{q(dir / "big.txt")}, {}}, std::nullopt},
        {"a folder", {{q(dir / "folder")}, {}}, std::nullopt},
        {"a FIFO before a readable link", {{q(dir / "pipe"), q(dir / "link.conf")}, {}}, kLink},
        {"a readable file without a link still gives its text", {{q(dir / "hello.txt")}, {}}, "hello"},
        {"a FIFO beside an empty read is still unreadable",
         {{q(dir / "pipe"), q(dir / "empty")}, {}},
         std::nullopt},
        {"the drop's own text",
         {{}, QStringLiteral("https://panel.example/sub")},
         "https://panel.example/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> got = test::await(readDropOrWhy(c.drop));
        // Once both sides agree on having a value, checking got alone is enough to dereference
        // either one.
        ASSERT_EQ(got.has_value(), c.text.has_value());
        if (got) {
            EXPECT_EQ(got->toStdString(), *c.text);
        }
        // The drop is read a second time through the simpler reader, where unreadable turns into
        // an empty string.
        EXPECT_EQ(test::await(readDropForAdd(c.drop)).toStdString(), c.text.value_or(""));
    }
}

// Stands in for the desktop clipboard with values set directly by the test. No value in text_
// means the text could not be read, and image_ holds encoded picture bytes, not pixels.
class FakeClipboard final : public AddClipboard {
public:
    std::optional<QString> text() override { return text_; }
    QByteArray image() override { return image_; }
    bool secret() override { return false; }
    std::optional<QString> text_;
    QByteArray image_;
};

TEST_F(Intake, APasteTakesTextFirstThenACodeInTheImage) {
    ASSERT_EQ(test::qrencodePng(dir / "code.png", kLink), "");
    QFile png(q(dir / "code.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray code = png.readAll();
    struct PasteCase {
        const char* name;
        std::optional<QString> text;
        QByteArray image;
        std::string want;
    };
    // The image is consulted when the text is missing, blank after trimming or over the cap. The
    // long text has 2097153 letters, one above the limit, and gives way to the code. Bytes that
    // are no picture end in an empty string, not an error.
    const std::vector<PasteCase> cases = {
        {"text, trimmed", QStringLiteral("  ss://x \n"), code, "ss://x"},
        {"blank text: the image's code", QStringLiteral("   "), code, kLink},
        {"unreadable text: the image's code", std::nullopt, code, kLink},
        {"text over 2 MiB counts as empty", QString(2 * 1024 * 1024 + 1, QLatin1Char('a')), code, kLink},
        {"nothing at all", std::nullopt, {}, ""},
        {"an image without a code", std::nullopt, QByteArray("not a picture"), ""},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clip;
        clip.text_ = c.text;
        clip.image_ = c.image;
        EXPECT_EQ(test::await(readPasteForAdd(clip)).toStdString(), c.want);
    }
}

TEST_F(Intake, OnlyRecognisedTextWithAnAddressOfItsOwnIsOffered) {
    // The same resolver is refused as a bare address and accepted as a dns link, so an address
    // that merely sits on the clipboard is not offered.
    const std::vector<std::pair<const char*, std::pair<QString, bool>>> cases = {
        {"a share link", {QString::fromStdString(kLink), true}},
        {"a bare resolver address", {QStringLiteral("1.1.1.1"), false}},
        {"a DNS link", {QStringLiteral("dns://1.1.1.1"), true}},
        {"prose", {QStringLiteral("see you at eight"), false}},
        {"blank", {QStringLiteral("  \n"), false}},
    };
    for (const auto& [name, c] : cases) EXPECT_EQ(usableForAdd(c.first), c.second) << name;
}

}  // namespace
}  // namespace harlix
