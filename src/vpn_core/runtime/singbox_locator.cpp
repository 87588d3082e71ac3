#include "vpn_core/runtime/singbox_locator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace harlix {

namespace {

constexpr const char* kProgram = "sing-box";

}  // namespace

SingboxLocator::SingboxLocator(QProcessEnvironment environment, QString appFolder)
    : environment_(std::move(environment)), appFolder_(std::move(appFolder)) {}

SingboxLocator SingboxLocator::system() {
    return SingboxLocator(QProcessEnvironment::systemEnvironment(), QCoreApplication::applicationDirPath());
}

QStringList SingboxLocator::candidates() const {
    QStringList out;
    const QString fromEnvironment = environment_.value(QStringLiteral("TOLMAR_SINGBOX"));
    if (!fromEnvironment.isEmpty()) {
        out << fromEnvironment;
    }
    if (!appFolder_.isEmpty()) {
        const QDir app(appFolder_);
        out << app.filePath(QLatin1String(kProgram));
        out << app.filePath(QStringLiteral("data/assets/bin/") + QLatin1String(kProgram));
    }
    QString home = environment_.value(QStringLiteral("HOME"));
    if (home.isEmpty()) {
        home = environment_.value(QStringLiteral("USERPROFILE"));
    }
    if (!home.isEmpty()) {
        out << QDir(home).filePath(QLatin1String(kDeveloperFolder) + QLatin1Char('/') +
                                   QLatin1String(kProgram));
    }
    return out;
}

std::optional<QString> SingboxLocator::resolve() const {
    for (const QString& candidate : candidates()) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace harlix
