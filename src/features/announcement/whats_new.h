#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <span>

#include "features/announcement/notice_context.h"

namespace harlix {

// Who a release note is for; this app drops the notes for android.
enum class WhatsNewOn { all, android, windows, desktopOvpn, desktop };

// Texts in the order English, Persian, Russian, Chinese, German, Spanish.
using WhatsNewTexts = std::array<const char*, 6>;

struct WhatsNewNote {
    WhatsNewOn on;
    WhatsNewTexts text;
    std::optional<WhatsNewTexts> apple = std::nullopt;  // the wording for Apple devices; unused here
};

struct WhatsNewRelease {
    const char* version;
    std::span<const WhatsNewNote> notes;
};

// The release notes compiled into the app, newest version first.
std::span<const WhatsNewRelease> whatsNewTable();

// The what's-new sheet: once after an update, the notes of every release since the last one run.
class WhatsNew {
public:
    static constexpr const char* kSeenKey = "tolmar_whatsnew_seen";

    // True when the sheet was shown. Never fails.
    static QCoro::Task<bool> maybeShowWhatsNew(NoticeContext context);

    // The notes of one release for this app, in the language ("fa", "ru", "zh", "de", "es", any
    // other English).
    static QStringList whatsNewLines(const QString& version, const QString& language);
    // The notes to show for `running` after `stored` (none: the record was missing but the app ran
    // before, so only the running version's own notes).
    static QStringList linesSince(const std::optional<QString>& stored, const QString& running,
                                  const QString& language);
    static const char* _pick(const WhatsNewTexts& texts, const QString& language);
};

}  // namespace harlix
