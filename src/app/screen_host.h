#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>

#include <memory>

class QQmlComponent;

namespace harlix {

// Shows one screen made from a QML file, filling the host; a screen whose file does not load or
// whose making fails gives `failure` instead: the error's text through the in-app log's
// redaction (it may hold a link's password), logged once, for the error view to show. A screen's
// `done()` signal, when it has one, is the host's `done()`. A file is compiled on the QML type
// loader's thread and made a slice at a time between frames, so that showing a screen never holds
// a frame up; one set `ahead` may have compiled before it is asked for.
class ScreenHost : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // A file the host is likely to show next, compiled on the QML type loader's thread while
    // something else shows, so that showing it later costs only its making.
    Q_PROPERTY(QUrl ahead READ ahead WRITE setAhead NOTIFY aheadChanged)
    Q_PROPERTY(QQuickItem* screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    // The screen is whole, or has failed to build and the error view shows: what a fade-in waits
    // for, since a screen is made a slice at a time between frames.
    Q_PROPERTY(bool made READ made NOTIFY madeChanged)
    // The failure with every line marked left to right, so that it reads so in any language.
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureChanged)

public:
    explicit ScreenHost(QQuickItem* parent = nullptr);
    ~ScreenHost() override;

    QUrl source() const { return source_; }
    void setSource(const QUrl& source);
    QUrl ahead() const { return ahead_; }
    void setAhead(const QUrl& ahead);
    // The file ahead has compiled (or failed to).
    bool aheadCompiled() const;
    QQuickItem* screen() const { return screen_; }
    QString failure() const { return failure_; }
    bool made() const { return screen_ || !failure_.isEmpty(); }
    QString failureText() const { return leftToRight(failure_); }

    // The text with a left-to-right mark at the start of each line.
    static QString leftToRight(const QString& text);

Q_SIGNALS:
    void sourceChanged();
    void aheadChanged();
    void screenChanged();
    void failureChanged();
    void madeChanged();
    void done();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void _load();
    void _compileAhead();
    void _make(QQmlComponent& component);
    void _made();
    class Making;
    void _clear();
    void _fail(const QString& raw);

    QUrl source_;
    QUrl ahead_;
    std::unique_ptr<QQmlComponent> aheadComponent_;
    QUrl compiledAhead_;  // what aheadComponent_ compiles
    // The source's component while it is still compiling.
    std::unique_ptr<QQmlComponent> loading_;
    std::unique_ptr<Making> making_;
    QPointer<QQuickItem> screen_;
    QString failure_;
};

}  // namespace harlix
