/*
 * Prints app texts as the chosen language shows them, or dumps the text tables as JSON. The dump
 * and the size and rate verbs are answered first, since they need no language; after that a locale
 * is resolved once and the remaining verbs read through it. The language comes from `--language`
 * or else from the stored settings, which takes a short-lived Qt application to read. Wrong
 * arguments end in exit code 2.
 */
#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/app_storage.h"
#include "core/l10n/app_language.h"
#include "core/l10n/app_locale.h"
#include "core/l10n/error_text.h"
#include "core/l10n/strings.h"
#include "core/l10n/text_format.h"
#include "core/l10n/text_tables.h"
#include "data/models/json.h"
#include "features/settings/app_settings.h"
#include "tools/inspect/commands.h"

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: harlix-inspect l10n tables\n"
                 "       harlix-inspect l10n [--language NAME] t KEY [ARG...] | tv KEY | vpn-error [TEXT] |\n"
                 "                           ping-error TEXT | bytes N | speed N | locale\n");
    return 2;
}

void printLine(const QString& text) { std::printf("%s\n", text.toUtf8().constData()); }

QString argText(const char* arg) { return QString::fromLocal8Bit(arg); }

// The language the app would start in: the stored record's, or the built-in default's when
// nothing reads.
AppLanguage storedLanguage() {
    // The read is awaited on an event loop, which needs an application. `app` is declared before
    // `storage` and so destroyed after it, and it is gone when this function returns.
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    AppStorage storage;
    const std::optional<Json> stored = QCoro::waitFor(storage.readJson(QStringLiteral("tolmar_settings")));
    if (stored) {
        // A record that is JSON but gives no settings falls through to the default, like a missing
        // one.
        const SettingsReading reading = AppSettings::fromJson(*stored);
        if (reading.settings) return reading.settings->language;
    }
    return AppSettings::builtInDefault().language;
}

Json tableJson(const text_tables::TextTable& table) {
    Json rows = Json::object();
    for (const text_tables::TextRow& row : table.all()) {
        Json texts = Json::object();
        for (int c = 0; c < table.languageCount; ++c)
            texts[text_tables::kColumnCodes[c]] = row.text(static_cast<text_tables::Column>(c)).toStdString();
        rows[row.key] = std::move(texts);
    }
    return rows;
}

std::optional<std::int64_t> integer(const char* text) {
    char* end = nullptr;
    // `strtoll` leaves `errno` alone on success, so it is cleared first to tell an overflow from
    // an old error. "12" gives 12; "12x" stops at the x, "" does not move `end`, and a number
    // beyond 64 bits sets `errno`, so these three give none.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return std::nullopt;
    return value;
}

}  // namespace

int l10nCommand(int argc, char** argv) {
    if (argc == 1 && std::strcmp(argv[0], "tables") == 0) {
        const Json all = {{"main", tableJson(text_tables::kMainTable)},
                          {"shell", tableJson(text_tables::kShellTable)},
                          {"tv", tableJson(text_tables::kTvTable)}};
        std::printf("%s\n", all.dump(2).c_str());
        return 0;
    }
    std::optional<AppLanguage> language;
    if (argc >= 2 && std::strcmp(argv[0], "--language") == 0) {
        language = appLanguageFromName(argText(argv[1]));
        if (!language) {
            std::fprintf(stderr, "harlix-inspect: no language %s\n", argv[1]);
            return 2;
        }
        // The option and its value are dropped, so the verb is at index 0 with or without them.
        argc -= 2;
        argv += 2;
    }
    if (argc < 1) return usage();
    const std::string verb = argv[0];
    // Sizes and rates read the same in every language.
    if ((verb == "bytes" || verb == "speed") && argc == 2) {
        const auto n = integer(argv[1]);
        if (!n) return usage();
        printLine(verb == "bytes" ? formatBytes(*n) : formatSpeed(*n));
        return 0;
    }

    // The stored settings are read only without `--language`, so giving it keeps the data file out
    // of the result.
    const QLocale locale = resolveLocale(language ? *language : storedLanguage());
    const Strings strings(locale);
    if (verb == "t" && argc >= 2) {
        QList<FmtArg> args;
        for (int i = 2; i < argc; ++i) args.append(FmtArg(argText(argv[i])));
        printLine(fmt(strings.t(argText(argv[1])), args));
    } else if (verb == "tv" && argc == 2) {
        printLine(TvStrings(locale).tvT(argText(argv[1])));
    } else if (verb == "vpn-error" && argc <= 2) {
        // A left-out TEXT is passed on as none, which the resolver can tell from an empty text.
        printLine(
            resolveVpnError(strings, argc == 2 ? std::optional<QString>(argText(argv[1])) : std::nullopt));
    } else if (verb == "ping-error" && argc == 2) {
        printLine(resolvePingError(strings, argText(argv[1])));
    } else if (verb == "locale" && argc == 1) {
        printLine(languageCodeOf(locale) + (locale.textDirection() == Qt::RightToLeft
                                                ? QStringLiteral(" rtl")
                                                : QStringLiteral(" ltr")));
    } else {
        return usage();
    }
    return 0;
}

}  // namespace harlix::inspect
