/*
 * Puts a text on the clipboard with a secrecy hint and arms a one-shot timer to clear it.
 */
#include "features/backup/secret_clipboard.h"

#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace harlix {

void putSecretText(QClipboard& clipboard, const QString& text, std::chrono::milliseconds clearAfter) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(kPasswordManagerHint), QByteArrayLiteral("secret"));
    clipboard.setMimeData(data);
    QPointer<QClipboard> board(&clipboard);
    // Compares by text, so the same text copied again is also cleared by the first timer.
    QTimer::singleShot(clearAfter, &clipboard, [board, text] {
        if (board && board->text() == text) board->clear();
    });
}

}  // namespace harlix
