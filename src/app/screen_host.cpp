#include "app/screen_host.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>

#include "features/logs/log_buffer.h"

namespace harlix {

namespace {
QString textOf(const QList<QQmlError>& errors) {
    QStringList lines;
    for (const QQmlError& e : errors) lines << e.toString();
    return lines.join(QLatin1Char('\n'));
}
}  // namespace

ScreenHost::ScreenHost(QQuickItem* parent) : QQuickItem(parent) {}

ScreenHost::~ScreenHost() { _clear(); }

void ScreenHost::setSource(const QUrl& source) {
    if (source == source_) return;
    source_ = source;
    Q_EMIT sourceChanged();
    if (isComponentComplete()) _load();
}

QString ScreenHost::leftToRight(const QString& text) {
    if (text.isEmpty()) return text;
    const QChar mark(0x200E);
    QString out = mark + text;
    out.replace(QLatin1Char('\n'), QStringLiteral("\n") + mark);
    return out;
}

void ScreenHost::componentComplete() {
    QQuickItem::componentComplete();
    _load();
}

void ScreenHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (screen_) screen_->setSize(newGeometry.size());
}

void ScreenHost::_clear() {
    if (screen_) {
        QQuickItem* old = screen_;
        screen_ = nullptr;
        old->setParentItem(nullptr);
        old->deleteLater();
        Q_EMIT screenChanged();
    }
    if (!failure_.isEmpty()) {
        failure_.clear();
        Q_EMIT failureChanged();
    }
}

void ScreenHost::_fail(const QString& raw) {
    const QString shown = LogBuffer::redact(raw);
    appLog(LogLevel::error, QStringLiteral("a screen failed to build: %1").arg(shown));
    failure_ = shown;
    Q_EMIT failureChanged();
}

void ScreenHost::_load() {
    _clear();
    if (source_.isEmpty()) return;
    QQmlEngine* engine = qmlEngine(this);
    QQmlContext* context = qmlContext(this);
    if (!engine || !context) return;
    QQmlComponent component(engine, source_, QQmlComponent::PreferSynchronous);
    if (component.isError()) return _fail(textOf(component.errors()));
    if (!component.isReady()) return _fail(QStringLiteral("%1 did not load at once").arg(source_.toString()));
    QObject* made = component.beginCreate(context);
    if (!made) return _fail(textOf(component.errors()));
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        component.completeCreate();
        delete made;
        return _fail(QStringLiteral("%1 is not a visual item").arg(source_.toString()));
    }
    item->setParentItem(this);
    item->setSize(size());
    component.completeCreate();
    if (component.isError()) {
        delete item;
        return _fail(textOf(component.errors()));
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    if (item->metaObject()->indexOfSignal("done()") >= 0) connect(item, SIGNAL(done()), this, SIGNAL(done()));
    screen_ = item;
    Q_EMIT screenChanged();
}

}  // namespace harlix
