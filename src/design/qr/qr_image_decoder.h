#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace harlix {

// The trimmed, non-blank text of the first QR code found in the content of an image file, or none
// when the bytes are not a picture Qt reads or no code is found. The format comes from the bytes,
// never from a file name. Thread-safe and synchronous: a large photo without a code takes a few
// hundred milliseconds, so the add flows call it off the event loop.
std::optional<QString> decodeQrImage(const QByteArray& bytes);

namespace qr_image {

// The size of the second, nearest-neighbour candidate: 1200 pixels along the longer side (the
// width when the sides are equal), the other side by the aspect ratio, rounded. None when neither
// side exceeds 1400 pixels.
std::optional<QSize> secondCandidateSize(QSize picture);

}  // namespace qr_image
}  // namespace harlix
