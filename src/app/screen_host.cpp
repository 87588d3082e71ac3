#include "app/screen_host.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubator>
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

ScreenHost::~ScreenHost() {
    making_.reset();
    // Now, not on a later turn of the loop: the host goes with its view, and by that turn the
    // engine that made the screen and the parts it was made over may be gone as well.
    delete screen_.data();
}

void ScreenHost::setAhead(const QUrl& ahead) {
    if (ahead == ahead_) return;
    ahead_ = ahead;
    Q_EMIT aheadChanged();
    if (isComponentComplete()) _compileAhead();
}

bool ScreenHost::aheadCompiled() const { return aheadComponent_ && !aheadComponent_->isLoading(); }

void ScreenHost::_compileAhead() {
    // The one the shown screen came from (or is waiting for) stays: the compiled type lives in
    // the engine's cache only while a component holds it.
    if (aheadComponent_ && compiledAhead_ == source_) loading_ = std::move(aheadComponent_);
    aheadComponent_.reset();
    compiledAhead_ = ahead_;
    QQmlEngine* engine = qmlEngine(this);
    if (ahead_.isEmpty() || !engine) return;
    aheadComponent_ = std::make_unique<QQmlComponent>(engine, ahead_, QQmlComponent::Asynchronous);
}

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
    _compileAhead();
    _load();
}

void ScreenHost::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (screen_) screen_->setSize(newGeometry.size());
}

void ScreenHost::_clear() {
    const bool wasMade = made();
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
    if (wasMade) Q_EMIT madeChanged();
}

void ScreenHost::_fail(const QString& raw) {
    const QString shown = LogBuffer::redact(raw);
    appLog(LogLevel::error, QStringLiteral("a screen failed to build: %1").arg(shown));
    failure_ = shown;
    Q_EMIT failureChanged();
    Q_EMIT madeChanged();
}

void ScreenHost::_load() {
    _clear();
    making_.reset();
    loading_.reset();
    if (aheadComponent_) disconnect(aheadComponent_.get(), &QQmlComponent::statusChanged, this, nullptr);
    if (source_.isEmpty()) return;
    QQmlEngine* engine = qmlEngine(this);
    if (!engine || !qmlContext(this)) return;
    QQmlComponent* component = nullptr;
    if (aheadComponent_ && compiledAhead_ == source_) {
        component = aheadComponent_.get();
    } else {
        loading_ = std::make_unique<QQmlComponent>(engine, source_, QQmlComponent::Asynchronous);
        component = loading_.get();
    }
    if (!component->isLoading()) return _make(*component);
    // Still compiling (here or ahead): made when it is done (the type loader finishes the one load).
    connect(component, &QQmlComponent::statusChanged, this, [this, component] {
        if (component->isLoading()) return;
        disconnect(component, &QQmlComponent::statusChanged, this, nullptr);
        _make(*component);
    });
}

// Makes the screen a slice at a time between frames (the window's incubation controller), the
// loaders and repeaters inside it too; hidden until it is whole.
class ScreenHost::Making final : public QQmlIncubator {
public:
    explicit Making(ScreenHost& host) : QQmlIncubator(QQmlIncubator::Asynchronous), host_(host) {}

private:
    void setInitialState(QObject* made) override {
        if (auto* item = qobject_cast<QQuickItem*>(made)) {
            item->setVisible(false);
            item->setParentItem(&host_);
            item->setSize(host_.size());
        }
    }
    void statusChanged(Status status) override {
        if (status == Ready || status == Error) host_._made();
    }
    ScreenHost& host_;
};

void ScreenHost::_make(QQmlComponent& component) {
    if (component.isError()) return _fail(textOf(component.errors()));
    if (!component.isReady()) return _fail(QStringLiteral("%1 did not load").arg(source_.toString()));
    making_ = std::make_unique<Making>(*this);
    component.create(*making_, qmlContext(this));
}

void ScreenHost::_made() {
    if (making_->isError()) return _fail(textOf(making_->errors()));
    QObject* made = making_->object();
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        delete made;
        return _fail(QStringLiteral("%1 is not a visual item").arg(source_.toString()));
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    if (item->metaObject()->indexOfSignal("done()") >= 0) connect(item, SIGNAL(done()), this, SIGNAL(done()));
    item->setVisible(true);
    screen_ = item;
    Q_EMIT screenChanged();
    Q_EMIT madeChanged();
}

}  // namespace harlix
