/*
 * Turns bytes into a grid of dark and light modules with libqrencode and draws that grid pixel by
 * pixel, so that no scaling blurs the edges.
 */
#include "features/vpn/editor/qr_symbol.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>

namespace harlix {

std::optional<QrSymbol> QrSymbol::encode(const QByteArray& bytes) {
    // Byte mode for any data, so the scanned text is the link as it is; version 0 asks for the
    // smallest that holds it.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) return std::nullopt;
    QrSymbol symbol;
    symbol.version = code->version;
    symbol.modules = code->width;
    const std::size_t count = std::size_t(code->width) * std::size_t(code->width);
    symbol.dark.resize(count);
    // The lowest bit of each libqrencode byte is the module's colour; the other bits describe its
    // role and are masked off.
    for (std::size_t i = 0; i < count; ++i) symbol.dark[i] = (code->data[i] & 1) != 0;
    return symbol;
}

QImage QrSymbol::paint(int side, int border) const {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A default symbol has no modules, and the division below needs at least one.
    if (modules <= 0) return image;
    // With side 300, border 10 and 25 modules the unit is 280 / 25 = 11 and the offset (300 - 275)
    // / 2 = 12. The unit never drops below 1, so with side 20 the offset is -2 and the range tests
    // below drop the pixels outside the image.
    const int unit = std::max(1, (side - 2 * border) / modules);
    const int offset = (side - unit * modules) / 2;
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (!at(x, y)) continue;
            for (int py = 0; py < unit; ++py) {
                const int row = offset + y * unit + py;
                if (row < 0 || row >= side) continue;
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
                for (int px = 0; px < unit; ++px) {
                    const int col = offset + x * unit + px;
                    if (col >= 0 && col < side) line[col] = black;
                }
            }
        }
    }
    return image;
}

}  // namespace harlix
