#include "features/backup/secret_clipboard.h"

#include "support/gui_app.h"

#include <QClipboard>
#include <QEventLoop>
#include <QMimeData>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace harlix {
namespace {

using namespace std::chrono_literals;

// Lets the clipboard's clearing timer have its turn.
void runEventsFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(SecretClipboard, TheTextCarriesTheHintAndIsClearedWhileItIsStillThere) {
    test::guiApp();
    QClipboard& board = *QGuiApplication::clipboard();
    putSecretText(board, QStringLiteral("{\"app\": \"quindle\"}"), 40ms);
    const QMimeData* data = board.mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("{\"app\": \"quindle\"}"));
    EXPECT_EQ(data->data(QString::fromLatin1(kPasswordManagerHint)), QByteArrayLiteral("secret"));
    runEventsFor(200ms);
    EXPECT_EQ(board.text(), QString());
}

TEST(SecretClipboard, SomethingCopiedSinceStays) {
    test::guiApp();
    QClipboard& board = *QGuiApplication::clipboard();
    putSecretText(board, QStringLiteral("secret text"), 40ms);
    board.setText(QStringLiteral("the user's own copy"));
    runEventsFor(200ms);
    EXPECT_EQ(board.text(), QStringLiteral("the user's own copy"));
}

}  // namespace
}  // namespace harlix
