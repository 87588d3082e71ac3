#include "features/configs/query_params.h"

namespace harlix {

namespace {
std::optional<QString> decodePart(QString part) {
    part.replace(u'+', u' ');
    return percentDecodeStrict(part);
}
}  // namespace

QList<QPair<QString, QString>> strictQueryParams(const UriReading& uri) {
    QList<QPair<QString, QString>> params;
    if (!uri.hasQuery || uri.query.isEmpty()) return params;
    for (const QString& piece : uri.query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = piece.indexOf(u'=');
        const std::optional<QString> key = decodePart(eq < 0 ? piece : piece.left(eq));
        const std::optional<QString> value =
            eq < 0 ? std::optional<QString>(QString()) : decodePart(piece.mid(eq + 1));
        if (!key || !value) return {};
        params.push_back({*key, *value});
    }
    return params;
}

}  // namespace harlix
