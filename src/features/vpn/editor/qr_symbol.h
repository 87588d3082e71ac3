#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

namespace harlix {

// One QR symbol: the bytes in byte mode, the smallest version, error correction level M.
struct QrSymbol {
    int version = 0;
    int modules = 0;         // modules along a side
    std::vector<bool> dark;  // row by row, modules × modules

    // None when the bytes fit no version.
    static std::optional<QrSymbol> encode(const QByteArray& bytes);

    bool at(int x, int y) const { return dark[std::size_t(y) * std::size_t(modules) + std::size_t(x)]; }
    // The symbol on white in a square of `side` pixels: each module a whole number of pixels,
    // at least `border` pixels of white on each side, centred, the white border taking the rest.
    QImage paint(int side, int border) const;
};

}  // namespace harlix
