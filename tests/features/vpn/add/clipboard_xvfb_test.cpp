// The add flows' clipboard on a real X display: what xclip and another Qt program copy, read
// through the application's clipboard as the sheet and the list's paste read it.
#include "features/vpn/add/desktop_intake.h"
#include "features/vpn/add/system_clipboard.h"

#include "support/qr_pictures.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace harlix {
namespace {

using test::ScopedEnv;
using test::TempDir;

const std::string kLink =
    "vless://0b6f7e1c-6c4c-4a4f-9d2e-5b1e0c3a9f11@edge.example.net:443?security=tls#Copied";

// Another Qt program on the display that owns the clipboard with the link as text and a password
// manager's secret mark, until it is killed. Forked before this process has its own application.
pid_t secretOwner(int ready) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    int argc = 1;
    char name[] = "clipboard-owner";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(kLink));
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1) ::_exit(1);
    app.exec();
    ::_exit(0);
}

// xclip keeps the selection from a process of its own; nothing of it is waited for.
void xclip(const std::filesystem::path& file, const std::string& target = {}) {
    const std::string line = "xclip -selection clipboard " + (target.empty() ? "" : "-t " + target + " ") +
                             "-i '" + file.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

bool spinFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(ClipboardOnX, WhatOtherProgramsCopyIsReadAsTheAddFlowsReadIt) {
    TempDir dir("harlix-add-clipboard");
    test::XvfbDisplay x(dir);
    ASSERT_TRUE(x.ok());
    ScopedEnv display("DISPLAY", x.display());
    ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t owner = secretOwner(ready[1]);
    ASSERT_GT(owner, 0);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    int argc = 1;
    char name[] = "harlix-test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    SystemClipboard clipboard;
    const QString link = QString::fromStdString(kLink);

    // Marked secret by the other program: seen as such, the text still there when asked for.
    EXPECT_TRUE(spinFor([&] { return clipboard.secret(); }));
    EXPECT_EQ(clipboard.text(), std::optional<QString>(link));
    ::kill(owner, SIGTERM);
    ::waitpid(owner, nullptr, 0);

    struct Case {
        const char* name;
        std::function<void()> copy;
        QString pasted;  // what the paste reads
        bool secret;
    };
    const auto text = dir / "link.txt";
    std::ofstream(text) << kLink << "\n";
    const auto picture = dir / "code.png";
    ASSERT_EQ(test::qrencodePng(picture, kLink), "");
    const auto blank = dir / "blank.png";
    ASSERT_EQ(test::imageMagick({"-size", "120x120", "xc:white", blank.string()}), "");
    const auto huge = dir / "huge.txt";
    std::ofstream(huge) << kLink << std::string(size_t(kAddReadCap), ' ') << "x";
    const std::vector<Case> cases = {
        // Each case reads other than the one before, so a stale read cannot pass it.
        {"text from xclip", [&] { xclip(text); }, link, false},
        {"text over 2 MiB", [&] { xclip(huge); }, QString(), false},
        {"a QR picture from xclip", [&] { xclip(picture, "image/png"); }, link, false},
        {"a picture without a code", [&] { xclip(blank, "image/png"); }, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.copy();
        QString pasted = QStringLiteral("(unread)");
        // The new owner's contents arrive once the display has told this program of the change.
        spinFor([&] {
            pasted = QCoro::waitFor(readPasteForAdd(clipboard));
            return pasted == c.pasted;
        });
        EXPECT_EQ(pasted, c.pasted);
        EXPECT_EQ(clipboard.secret(), c.secret);
    }
}

}  // namespace
}  // namespace harlix
