/*
 * Puts toasts and bottom sheets on the content item of the window that the caller's context item
 * is in. Both `show` methods go the same way: they find that overlay, take the QML view component
 * from a per-singleton cache, create the view with its initial properties, parent it to the
 * overlay and then start it by name with `begin` or `open`. Either gives up quietly when the
 * overlay or a ready component is lacking. The toast also keeps track of the one on screen, while
 * a sheet is handed to the caller.
 */
#include "design/surfaces_overlays.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

#include <chrono>

#include "design/motion.h"
#include "platform/debug_console.h"

namespace harlix {

namespace {

// Fills `cache`, the caller's own member, on first success, so each view is compiled once. Without
// an engine the cache stays empty and a later call tries again; a component with errors is kept,
// which is why callers still test `isReady()`.
QQmlComponent* componentOf(QObject* owner, QQmlComponent*& cache, const char* file) {
    if (cache) return cache;
    QQmlEngine* engine = qmlEngine(owner);
    if (!engine) return nullptr;
    cache =
        new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Harlix/Design/") + QLatin1String(file)),
                          QQmlComponent::PreferSynchronous, owner);
    if (cache->isError()) dbg::print(u"design", cache->errorString());
    return cache;
}

// The item above every route, sheet and dialog of the window (Controls' popups live in an
// overlay inside the content item, below this z).
QQuickItem* rootOverlayOf(QQuickItem* item) {
    return item && item->window() ? item->window()->contentItem() : nullptr;
}

}  // namespace

void TolmarToast::show(QQuickItem* context, const QString& message, const QJSValue& options) {
    QQuickItem* overlay = rootOverlayOf(context);
    QQmlComponent* view = componentOf(this, view_, "ToastView.qml");
    if (!overlay || !view || !view->isReady()) return;
    // The old toast leaves the screen now but is deleted from the event loop, so a `show` called
    // from its own handler doesn't destroy it while it is running.
    if (current_) {
        current_->setVisible(false);
        current_->setParentItem(nullptr);
        current_->deleteLater();
        current_ = nullptr;
    }
    const QJSValue onAction = options.property(QStringLiteral("onAction"));
    const bool hasAction = onAction.isCallable();
    QVariantMap props{
        {QStringLiteral("message"), message},
        {QStringLiteral("animationDuration"),
         static_cast<int>(Motion::d(std::chrono::milliseconds(260)).count())},
        {QStringLiteral("rightToLeft"), QGuiApplication::layoutDirection() == Qt::RightToLeft},
    };
    const QJSValue duration = options.property(QStringLiteral("duration"));
    if (duration.isNumber()) props.insert(QStringLiteral("duration"), duration.toInt());
    const QJSValue icon = options.property(QStringLiteral("icon"));
    if (icon.isString()) props.insert(QStringLiteral("icon"), icon.toString());
    const QJSValue label = options.property(QStringLiteral("actionLabel"));
    if (hasAction && label.isString()) props.insert(QStringLiteral("actionLabel"), label.toString());
    if (hasAction) props.insert(QStringLiteral("onAction"), QVariant::fromValue(onAction));

    // Initial properties are in place before the object completes, so its first bindings already
    // see them.
    QObject* made = view->createWithInitialProperties(props, qmlContext(this));
    auto* entry = qobject_cast<QQuickItem*>(made);
    if (!entry) {
        delete made;
        return;
    }
    QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
    // The parent item puts the toast in the scene; the QObject parent deletes it along with the
    // overlay.
    entry->setParentItem(overlay);
    entry->setParent(overlay);
    // `done()` is looked up by name at run time, as C++ knows the view only as a QQuickItem.
    connect(entry, SIGNAL(done()), entry, SLOT(deleteLater()));
    connect(entry, &QObject::destroyed, this, [this, entry] {
        // A QPointer already reads null when its object emits `destroyed`, so null here means the
        // current toast went. A replaced toast, deleted after its successor was stored, matches
        // neither test and signals nothing.
        if (current_ == entry || !current_) {
            current_ = nullptr;
            Q_EMIT currentChanged();
        }
    });
    current_ = entry;
    Q_EMIT currentChanged();
    QMetaObject::invokeMethod(entry, "begin");
}

namespace {
// Innermost first, as an outer column's size follows its children's.
void polishTree(QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) polishTree(child);
    item->ensurePolished();
}
}  // namespace

QObject* TolmarSheets::show(QQmlComponent* body, QQuickItem* context, bool isScrollControlled,
                            const QVariantMap& bodyProperties) {
    QQuickItem* overlay = rootOverlayOf(context);
    QQmlComponent* sheet = componentOf(this, sheet_, "TolmarSheet.qml");
    if (!overlay || !sheet || !sheet->isReady()) return nullptr;
    QObject* made =
        sheet->createWithInitialProperties({{QStringLiteral("body"), QVariant::fromValue(body)},
                                            {QStringLiteral("isScrollControlled"), isScrollControlled},
                                            {QStringLiteral("parent"), QVariant::fromValue(overlay)}},
                                           qmlContext(this));
    if (!made) return nullptr;
    // JavaScript ownership lets QML call `destroy()` on the sheet, while the parent set next keeps
    // the garbage collector from taking it.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
    made->setParent(overlay);
    if (auto* item = made->property("bodyItem").value<QQuickItem*>()) {
        for (auto it = bodyProperties.cbegin(); it != bodyProperties.cend(); ++it)
            item->setProperty(it.key().toUtf8().constData(), it.value());
        // Columns and layouts size themselves in the next polish pass; the rise is aimed at the
        // height the sheet has when it opens.
        polishTree(item);
    }
    QMetaObject::invokeMethod(made, "open");
    return made;
}

}  // namespace harlix
