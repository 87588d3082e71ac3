/*
 * Reads the system clipboard through Qt's mime data, fetched again on each call, so two calls may
 * see different contents. For text, none means there was no clipboard data to read, while an empty
 * string means the data holds no text.
 */
#include "features/vpn/add/system_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace harlix {

namespace {

const QMimeData* contents() {
    // The cast fails when the application is a plain QCoreApplication, which has no clipboard.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

}  // namespace

std::optional<QString> SystemClipboard::text() {
    const QMimeData* data = contents();
    if (!data) return std::nullopt;
    if (!data->hasText()) return QString();
    return data->text();
}

QByteArray SystemClipboard::image() {
    const QMimeData* data = contents();
    if (!data) return {};
    // Encoded bytes as copied, when the owner offers PNG; else Qt's own image, encoded again.
    if (data->hasFormat(QStringLiteral("image/png"))) return data->data(QStringLiteral("image/png"));
    if (!data->hasImage()) return {};
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    if (picture.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

bool SystemClipboard::secret() {
    const QMimeData* data = contents();
    if (!data) return false;
    // A format that is absent yields empty bytes, so unmarked content counts as not secret.
    return data->data(QStringLiteral("x-kde-passwordManagerHint")).trimmed() == "secret";
}

}  // namespace harlix
