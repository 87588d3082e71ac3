#pragma once

#include "vpn_core/parse/config_parser.h"

#include <QString>

namespace harlix::config_builder {

// The editor model's one failure: a message key of the string table and its English text.
// It is one of the format errors, so a handler of those catches it too.
class ConfigFormatException : public harlix::ConfigFormatException {
public:
    ConfigFormatException(QString key, QString message);

    const QString& key() const { return key_; }
    const QString& message() const { return message_; }
    // "ConfigFormatException(key): message", also what what() gives.
    QString toString() const;

private:
    QString key_;
    QString message_;
};

}  // namespace harlix::config_builder
