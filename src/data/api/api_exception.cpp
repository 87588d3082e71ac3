/*
 * Words backend failures; the language flag is read at each call, so a message already built keeps
 * its language.
 */
#include "data/api/api_exception.h"

namespace harlix {

QString apiFallbackText() {
    return apiErrorsInPersian ? QStringLiteral("خطای سرور") : QStringLiteral("Server error");
}

QString ApiException::toString() const {
    const QString code = status ? QString::number(*status) : QStringLiteral("null");
    return QStringLiteral("ApiException(") + code + QStringLiteral("): ") + message;
}

}  // namespace harlix
