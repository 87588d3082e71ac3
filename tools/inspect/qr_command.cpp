#include <QFile>
#include <QString>

#include <cstdio>
#include <optional>

#include "data/models/json.h"
#include "design/qr/image_file_name.h"
#include "design/qr/qr_image_decoder.h"
#include "tools/inspect/commands.h"

namespace harlix::inspect {

// What the add flows make of a file: whether its name sends it to the picture path, and the
// QR text its bytes give (null when none).
int qrCommand(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: harlix-inspect qr FILE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[0]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "harlix-inspect: cannot read %s: %s\n", argv[0],
                     file.errorString().toLocal8Bit().constData());
        return 1;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "harlix-inspect: cannot read %s: %s\n", argv[0],
                     file.errorString().toLocal8Bit().constData());
        return 1;
    }
    const std::optional<QString> text = decodeQrImage(bytes);
    const Json out = {{"image", looksLikeImageFile(path)},
                      {"text", text ? Json(text->toStdString()) : Json(nullptr)}};
    std::printf("%s\n", dumpJson(out).toUtf8().constData());
    return 0;
}

}  // namespace harlix::inspect
