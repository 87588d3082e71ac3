/*
 * Decides whether the notes sheet appears after an update and gathers its lines. maybeShowWhatsNew
 * compares the stored version with the running one, records the running one and asks linesSince
 * for the releases between them. linesSince walks the table and hands each match to whatsNewLines,
 * which drops the android notes and picks each text by language. The context is checked again
 * after the storage awaits, before the strings and the presenter are used.
 */
#include "features/announcement/whats_new.h"

#include "core/app_storage.h"
#include "core/l10n/text_format.h"
#include "core/providers/providers.h"
#include "core/telemetry/update_check.h"
#include "features/announcement/update_notice.h"

namespace harlix {

const char* WhatsNew::_pick(const WhatsNewTexts& texts, const QString& language) {
    static const char* const kOrder[] = {"en", "fa", "ru", "zh", "de", "es"};
    // Starts at 1 because English is the fallback at index 0: "de" gives index 4, while "pt" or
    // "de_DE" matches nothing and gives English. The order must stay that of WhatsNewTexts.
    for (std::size_t i = 1; i < texts.size(); ++i)
        if (language == QLatin1String(kOrder[i])) return texts[i];
    return texts[0];
}

QStringList WhatsNew::whatsNewLines(const QString& version, const QString& language) {
    QStringList lines;
    for (const WhatsNewRelease& release : whatsNewTable()) {
        if (version != QLatin1String(release.version)) continue;
        for (const WhatsNewNote& note : release.notes)
            if (note.on != WhatsNewOn::android) lines << QString::fromUtf8(_pick(note.text, language));
    }
    return lines;
}

QStringList WhatsNew::linesSince(const std::optional<QString>& stored, const QString& running,
                                 const QString& language) {
    QStringList lines;
    for (const WhatsNewRelease& release : whatsNewTable()) {
        const QString v = QString::fromLatin1(release.version);
        // With 1.4.1 stored and 1.4.3 running, 1.4.5 is skipped here and 1.4.1 below, so 1.4.3 and
        // 1.4.2 remain. After a downgrade no release passes both tests.
        if (compareVersions(v, running) > 0) continue;
        if (!stored) {
            if (v != running) continue;
        } else if (compareVersions(v, *stored) <= 0) {
            continue;
        }
        lines << whatsNewLines(v, language);
    }
    return lines;
}

QCoro::Task<bool> WhatsNew::maybeShowWhatsNew(NoticeContext context) {
    if (!context.alive()) co_return false;
    ProviderContainer& c = *context.container.get();
    const std::optional<AppPackageVersion> package = c.get(appPackageProvider);
    if (!package || package->version.isEmpty()) co_return false;
    const QString running = package->version;

    auto storage = c.get(appStorageProvider);
    auto reading = storage->readJson(QString::fromLatin1(kSeenKey));
    const std::optional<Json> record = co_await reading;
    const std::optional<QString> stored =
        record && record->is_object() ? stringAt(*record, "v") : std::nullopt;
    if (stored == running) co_return false;

    // Written first, so the sheet shows at most once per version whatever happens next.
    auto writing = storage->writeJson(QString::fromLatin1(kSeenKey), Json{{"v", running.toStdString()}});
    co_await writing;
    // The running version is already saved here, so a fresh installation stays silent now yet has
    // a version to compare with at its next update. An update-notice record shows that the app ran
    // before.
    if (!record) {
        auto readingUpdate = storage->readJson(QString::fromLatin1(UpdateNotice::kSeenKey));
        const std::optional<Json> updateSeen = co_await readingUpdate;
        if (!updateSeen) co_return false;  // a fresh installation
    }
    if (!context.alive()) co_return false;

    const Strings strings = context.strings();
    const QString language = context.screenLocale().name().section(u'_', 0, 0);
    // A record without a readable version counts as one from before every release here.
    const std::optional<QString> since =
        record ? std::optional<QString>(stored.value_or(QString())) : std::nullopt;
    const QStringList lines = linesSince(since, running, language);
    if (lines.isEmpty()) co_return false;

    WhatsNewView view{fmt(strings.t("whatsNewTitle"), running), lines, strings.t("whatsNewOk")};
    auto showing = context.presenter->showWhatsNew(std::move(view));
    co_await showing;
    co_return true;
}

}  // namespace harlix
