/*
 * Loads one stored text and sorts it into absent, unreadable or readable. Short texts are parsed
 * where the caller runs and long ones on the global thread pool, but both end in the same judge
 * step, so the verdict does not depend on length.
 */
#include "features/configs/stored_document.h"

#include "core/app_storage.h"
#include "core/off_loop.h"

#include <QThreadPool>

namespace harlix {

namespace {
// Below this a parse takes well under a frame.
constexpr qsizetype kParseOnLoopChars = 256 * 1024;

// An unreadable document keeps its full text and a reason, so the caller can still copy it aside;
// a readable one keeps only the parsed object.
StoredDocument judge(std::optional<Json> parsed, const QString& text) {
    StoredDocument doc;
    if (!parsed || !parsed->is_object()) {
        doc.state = StoredDocument::State::unreadable;
        doc.text = text;
        doc.why = parsed ? QStringLiteral("not a JSON object") : QStringLiteral("not JSON");
        return doc;
    }
    const auto items = parsed->find("items");
    if (items == parsed->end() || !items->is_array()) {
        doc.state = StoredDocument::State::unreadable;
        doc.text = text;
        doc.why = QStringLiteral("no \"items\" array");
        return doc;
    }
    doc.state = StoredDocument::State::readable;
    doc.object = std::move(*parsed);
    return doc;
}
// Not a coroutine: GCC 12 mishandles lambdas inside coroutine frames.
QCoro::Task<OffLoopResult<std::optional<Json>>> parseOffLoop(QString text) {
    return runOffLoop([text] { return parseJson(text); }, OffLoopOptions{QThreadPool::globalInstance(), {}});
}
}  // namespace

QString unreadableKeyOf(const QString& key) { return key + QStringLiteral("_unreadable"); }

QCoro::Task<StoredDocument> readStoredDocument(AppStorage& storage, QString key) {
    const std::optional<QString> text = co_await storage.read(key);
    if (!text) co_return StoredDocument{};
    if (text->size() < kParseOnLoopChars) co_return judge(parseJson(*text), *text);
    OffLoopResult<std::optional<Json>> parsed = co_await parseOffLoop(*text);
    // When the off-loop run yields no value, object stays empty and the document is judged "not
    // JSON".
    std::optional<Json> object;
    if (parsed.value) object = std::move(*parsed.value);
    co_return judge(std::move(object), *text);
}

}  // namespace harlix
