#include "vpn_core/runtime/singbox_locator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "root_checks/install_folder_check.h"

#include <filesystem>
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

SingboxLocator::RootChoice SingboxLocator::resolveForRoot(bool appIsRoot) const {
    const QStringList list = appIsRoot
                                 ? candidates()
                                 : QStringList{QDir(appFolder_.isEmpty() ? QStringLiteral(".") : appFolder_)
                                                   .filePath(QLatin1String(kProgram))};
    QStringList refused;
    for (const QString& candidate : list) {
        if (!QFileInfo(candidate).isFile()) continue;
        if (const std::optional<QString> why = untrusted(candidate)) {
            refused << *why;
            continue;
        }
        return {candidate, QString()};
    }
    if (refused.isEmpty())
        return {std::nullopt, QStringLiteral("no sing-box among ") + list.join(QStringLiteral(", "))};
    return {std::nullopt, refused.join(QStringLiteral("; "))};
}

std::optional<QString> SingboxLocator::untrusted(const QString& program) {
    const root_checks::Error error =
        root_checks::writableByOthers(std::filesystem::path(QFile::encodeName(program).toStdString()), 0);
    if (!error) return std::nullopt;
    return QString::fromStdString(*error);
}

}  // namespace harlix
