#include "design/qr/qr_image_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

// text() as UTF-8 rather than the deprecated wide string.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace harlix {

namespace {

constexpr int kResizeAbove = 1400;
constexpr int kResizedSide = 1200;

// Whether Qt would refuse to allocate the decoded picture at 32 bits a pixel under its own
// allocation limit (128 MB by default, about 33 megapixels).
bool overAllocationLimit(QSize size) {
    const qint64 limitMb = QImageReader::allocationLimit();
    if (limitMb <= 0) return false;
    return qint64(size.width()) * size.height() * 4 > limitMb * 1024 * 1024;
}

// A grey picture whose dark modules stay darker than their background: luminance, with
// translucent pixels laid over white, since a code saved on a transparent background often
// keeps black (all zero) in its transparent pixels. A loop of our own: Qt's conversion to grey
// costs several times as much on a 12 MP photo.
QImage greyOf(QImage picture) {
    if (picture.format() == QImage::Format_Grayscale8) return picture;
    const bool alpha = picture.hasAlphaChannel();
    const QImage::Format wanted = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (picture.format() != wanted) picture = picture.convertToFormat(wanted);
    QImage grey(picture.size(), QImage::Format_Grayscale8);
    if (grey.isNull()) return grey;
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        uchar* out = grey.scanLine(y);
        // Two plain loops rather than one with a branch, so the opaque one vectorises.
        if (!alpha) {
            for (int x = 0; x < width; ++x)
                out[x] = uchar((qRed(in[x]) * 77 + qGreen(in[x]) * 150 + qBlue(in[x]) * 29) >> 8);
        } else {
            for (int x = 0; x < width; ++x) {
                const QRgb p = in[x];
                const int luma = (qRed(p) * 77 + qGreen(p) * 150 + qBlue(p) * 29) >> 8;
                const int a = qAlpha(p);
                out[x] = uchar((luma * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }
    return grey;
}

// Nearest-neighbour sampling of a grey picture: each pixel takes the source pixel under its
// centre. Qt's own scaling of a grey picture costs ten times this loop.
QImage sampled(const QImage& grey, QSize size) {
    QImage out(size, QImage::Format_Grayscale8);
    if (out.isNull()) return out;
    std::vector<int> columns(size.width());
    for (int x = 0; x < size.width(); ++x)
        columns[x] = std::min(grey.width() - 1, int((x + 0.5) * grey.width() / size.width()));
    for (int y = 0; y < size.height(); ++y) {
        const uchar* in =
            grey.constScanLine(std::min(grey.height() - 1, int((y + 0.5) * grey.height() / size.height())));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < size.width(); ++x) line[x] = in[columns[x]];
    }
    return out;
}

std::optional<QString> readCode(const QImage& grey, ZXing::Binarizer binarizer) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setBinarizer(binarizer)
        .setTryHarder(false)
        .setTryRotate(false)
        .setTryDownscale(false)
        .setIsPure(false);
    try {
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid()) return std::nullopt;
        const QString text = QString::fromStdString(result.text()).trimmed();
        if (text.isEmpty()) return std::nullopt;
        return text;
    } catch (...) {
        // Whatever the reader throws only ends this attempt.
        return std::nullopt;
    }
}

}  // namespace

namespace qr_image {

std::optional<QSize> secondCandidateSize(QSize picture) {
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0 || (w <= kResizeAbove && h <= kResizeAbove)) return std::nullopt;
    if (w >= h) return QSize(kResizedSide, std::max(1, int(std::lround(double(kResizedSide) * h / w))));
    return QSize(std::max(1, int(std::lround(double(kResizedSide) * w / h))), kResizedSide);
}

}  // namespace qr_image

std::optional<QString> decodeQrImage(const QByteArray& bytes) {
    QByteArray data = bytes;  // QBuffer wants a non-const array; this copy shares the bytes
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);

    std::vector<QImage> greys;
    const QSize declared = reader.size();
    const std::optional<QSize> second = qr_image::secondCandidateSize(declared);
    if (declared.isValid() && overAllocationLimit(declared) && second && reader.format() == "jpeg" &&
        reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // A photo over Qt's limit is not read whole. JPEG can decode straight to the smaller size,
        // which is all the second candidate needs; other formats meet the limit's refusal.
        reader.setScaledSize(*second);
        const QImage picture = reader.read();
        if (picture.isNull()) return std::nullopt;
        greys.push_back(greyOf(picture));
    } else {
        const QImage picture = reader.read();
        if (picture.isNull()) return std::nullopt;
        greys.push_back(greyOf(picture));
        // Nearest-neighbour sampling picks pixels, so sampling the grey copy gives the grey of
        // the sampled picture at a quarter of the work.
        if (const std::optional<QSize> smaller = qr_image::secondCandidateSize(picture.size()))
            greys.push_back(sampled(greys.front(), *smaller));
    }

    for (const QImage& grey : greys) {
        if (grey.isNull()) continue;  // no memory for this candidate
        for (const ZXing::Binarizer binarizer :
             {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram})
            if (std::optional<QString> text = readCode(grey, binarizer)) return text;
    }
    return std::nullopt;
}

}  // namespace harlix
