#include "vpn_core/config_builder/config_format_exception.h"

namespace harlix::config_builder {

namespace {

std::string textForm(const QString& key, const QString& message) {
    return (QStringLiteral("ConfigFormatException(") + key + QStringLiteral("): ") + message).toStdString();
}

}  // namespace

ConfigFormatException::ConfigFormatException(QString key, QString message)
    : harlix::ConfigFormatException(textForm(key, message)),
      key_(std::move(key)),
      message_(std::move(message)) {}

QString ConfigFormatException::toString() const {
    return QStringLiteral("ConfigFormatException(") + key_ + QStringLiteral("): ") + message_;
}

}  // namespace harlix::config_builder
