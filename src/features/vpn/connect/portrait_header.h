#pragma once

#include "features/vpn/connect/header_collapse.h"
#include "features/vpn/connect/hero_header.h"

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>
#include <functional>
#include <optional>

namespace harlix {

// One page list's scroll as its view reports it (contentY - originY, and its extent).
struct PageScroll {
    double offset = 0;
    double max = 0;
    bool attached = false;
    bool scrolling = false;
};

// What the portrait header reads and drives.
struct PortraitHeaderParts {
    std::function<bool()> disconnecting;
    // The pull-to-connect: the orb's action.
    std::function<void()> fire;
    // "selection" or "medium".
    std::function<void(QString)> haptic;
    // After every pointer release and scroll end: a held re-sort may now apply.
    std::function<void()> released;
    std::chrono::milliseconds idleSettle{260};
    std::chrono::milliseconds settleGuard{360};
    std::chrono::milliseconds measureAfter{140};
    // A finger held still this long before it lifts carries no speed, whatever the list's
    // smoothed velocity still says (it keeps the drag's last one through a hold).
    std::chrono::milliseconds stillAfter{100};
    // The steady clock, unless a test hands in its own.
    std::function<std::chrono::steady_clock::time_point()> now;
};

// The portrait connect screen's header: the hero's heights, the collapse the active page's
// scroll makes, the pull and its release, the settle, pages kept in step with the collapse and
// rows kept still through a connect. Its animations are QVariantAnimations through Motion::d, so
// the tool runs them without a view; the pages follow `scrollTo`.
class PortraitHeader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the connect screen's state")
    Q_PROPERTY(double heroY READ heroY NOTIFY layersChanged)
    Q_PROPERTY(double stripY READ stripY NOTIFY layersChanged)
    Q_PROPERTY(double stripOpacity READ stripOpacity NOTIFY layersChanged)
    Q_PROPERTY(double scrimHeight READ scrimHeight NOTIFY layersChanged)
    Q_PROPERTY(double cover READ cover NOTIFY layersChanged)
    Q_PROPERTY(double collapseT READ collapseT NOTIFY layersChanged)
    Q_PROPERTY(double fade READ fade NOTIFY layersChanged)
    Q_PROPERTY(double orbPull READ orbPull NOTIFY layersChanged)
    Q_PROPERTY(double orbSize READ orbSize NOTIFY layersChanged)
    Q_PROPERTY(double heroHeight READ heroHeight NOTIFY layersChanged)
    Q_PROPERTY(double stripTop READ stripTop NOTIFY layersChanged)
    Q_PROPERTY(double topReserve READ topReserve NOTIFY layersChanged)
    Q_PROPERTY(double distanceMax READ distanceMax NOTIFY layersChanged)
    Q_PROPERTY(double connectValue READ connectValue NOTIFY layersChanged)
    Q_PROPERTY(double pull READ pullDistance NOTIFY layersChanged)
    Q_PROPERTY(bool stripTakesPointers READ stripTakesPointers NOTIFY layersChanged)
    Q_PROPERTY(double heroPadTop READ heroPadTop NOTIFY layersChanged)
    Q_PROPERTY(double heroPadBottom READ heroPadBottom NOTIFY layersChanged)
    Q_PROPERTY(double statusHeightFactor READ statusHeightFactor NOTIFY layersChanged)
    Q_PROPERTY(double statusOpacity READ statusOpacity NOTIFY layersChanged)
    Q_PROPERTY(double statusShift READ statusShift NOTIFY layersChanged)
    Q_PROPERTY(bool barVisible READ barVisible NOTIFY layersChanged)
    Q_PROPERTY(double barY READ barY NOTIFY layersChanged)
    Q_PROPERTY(double barSlide READ barSlide NOTIFY layersChanged)
    Q_PROPERTY(double barOpacity READ barOpacity NOTIFY layersChanged)
    Q_PROPERTY(bool tallWindow READ tall NOTIFY layersChanged)

public:
    PortraitHeader(PortraitHeaderParts parts, bool desktop, QObject* parent = nullptr);
    ~PortraitHeader() override;

    // The first call fixes the tall window's extra.
    void setWindow(QSizeF window, double topInset);
    Q_INVOKABLE void windowSized(double width, double height, double topInset) {
        setWindow(QSizeF(width, height), topInset);
    }
    void setActiveKey(const QString& key);
    const QString& activeKey() const { return activeKey_; }

    // From the page views.
    Q_INVOKABLE void report(const QString& key, double offset, double max);
    // A page no finger or fling moves whose list start moved up under it by `rise` (what stands
    // above its rows grew), reading `offset` now. Open at the top before, it is put back there:
    // the header stays open rather than folding by the growth.
    Q_INVOKABLE void listStartRose(const QString& key, double offset, double rise, double max);
    Q_INVOKABLE void detach(const QString& key);
    // The offset a page last reported or was moved to: a re-created page restores it.
    Q_INVOKABLE double offsetOf(const QString& key) const { return scrolls_.value(key).offset; }
    Q_INVOKABLE void scrollStart(const QString& key);
    Q_INVOKABLE void scrollUpdate(const QString& key, double offset, double delta);
    // `velocity`: the finger's, negative upward; none for a scroll end without a drag.
    void scrollEnd(const QString& key, std::optional<double> velocity);
    // A drag's end: a finger's own velocity, timed by its events, when a finger dragged; else the
    // list's, which has the other sign and is timed as its moves are handled.
    Q_INVOKABLE void dragEndWith(const QString& key, bool byFinger, double fingerVelocity,
                                 double listVelocity) {
        scrollEnd(key, byFinger ? fingerVelocity : -listVelocity);
    }
    Q_INVOKABLE void scrollEndNoDrag(const QString& key) { scrollEnd(key, std::nullopt); }
    Q_INVOKABLE void pointerUp();
    Q_INVOKABLE void heroMeasured(double height) { hero_.onMeasured(height); }
    Q_INVOKABLE void heroLaidOut(double height) { hero_.onFirstLayout(height); }

    // The tunnel: the connect animation runs to the flag; `jump` sets it without animating.
    void setConnected(bool connected, bool jump = false);
    // Pinned sections pin the strip.
    void setPinned(bool pinned, bool jump = false);
    void setBar(bool shown);
    // After a page or section change: the pull is reset and the new page follows the collapse.
    void enterPage(const QString& key);
    void resetPull() {
        pull_.reset();
        Q_EMIT layersChanged();
    }
    void dispose();

    HeaderLayers layers() const;
    const HeroHeader& hero() const { return hero_; }
    HeroHeader& hero() { return hero_; }
    const PullGesture& pull() const { return pull_; }
    std::optional<PageScroll> page(const QString& key) const;
    QStringList pageKeys() const { return scrolls_.keys(); }
    bool settling() const { return settling_; }
    bool tall() const { return hero_.isTall(); }
    double topInset() const { return topInset_; }
    bool pending() const;

    double heroY() const { return layers().heroY; }
    double stripY() const { return layers().stripY; }
    double stripOpacity() const { return layers().pinT; }
    double scrimHeight() const { return layers().scrimHeight; }
    double cover() const { return layers().cover; }
    double collapseT() const { return layers().collapseT; }
    double fade() const { return layers().fade; }
    double orbPull() const { return layers().orbPull; }
    double orbSize() const { return hero_.orbSize(); }
    double heroHeight() const { return hero_.animatedHeight(connectV_, desktop_); }
    double stripTop() const { return layers().stripTop; }
    // The blank a page list starts with: top inset, hero, strip (when pinned) and 12.
    double topReserve() const { return topInset_ + heroHeight() + 42 * pinV_ + 12; }
    // The collapse distance of a connected hero: a page's minimum height adds it.
    double distanceMax() const { return hero_.heroExtra() + HeroHeader::kLive - HeaderCollapse::kStripFloor; }
    double connectValue() const { return connectV_; }
    double pullDistance() const { return pull_.pull(); }
    bool stripTakesPointers() const { return layers().stripTakesPointers; }
    double heroPadTop() const { return layers().heroPadTop; }
    double heroPadBottom() const { return layers().heroPadBottom; }
    double statusHeightFactor() const { return layers().statusHeightFactor; }
    double statusOpacity() const { return layers().statusOpacity; }
    double statusShift() const { return layers().statusShift; }
    bool barVisible() const { return layers().barVisible; }
    double barY() const { return layers().barY; }
    double barSlide() const { return layers().barSlide; }
    double barOpacity() const { return layers().barEase; }
    double pinValue() const { return pinV_; }
    double barValue() const { return barV_; }

Q_SIGNALS:
    void layersChanged();
    // A page is to show this offset (a jump, or a settle's step).
    void scrollTo(const QString& key, double offset);

private:
    std::chrono::steady_clock::time_point _now() const;
    void _setOffset(const QString& key, double offset);
    void _recompute();
    void _alignSiblings(double offset, double distance);
    void _keepRowsStill(bool force = false);
    void _settle(double velocity);
    void _onConnectTick();
    void _run(QVariantAnimation& a, double& value, double to, bool jump);

    PortraitHeaderParts parts_;
    std::optional<std::chrono::steady_clock::time_point> lastMove_;  // the active drag's last step
    bool desktop_;
    bool disposed_ = false;
    HeroHeader hero_;
    PullGesture pull_;
    QHash<QString, PageScroll> scrolls_;
    QString activeKey_;
    double topInset_ = 0;
    double collapse_ = 0;  // the active page's offset clamped to the distance
    std::optional<double> lastHero_;
    bool settling_ = false;
    double connectV_ = 0;
    double pinV_ = 1;
    double barV_ = 0;
    QVariantAnimation connect_;
    QVariantAnimation pin_;
    QVariantAnimation bar_;
    QVariantAnimation settle_;
    QString settleKey_;
    QTimer settleGuard_;
    QTimer idleSettle_;
};

}  // namespace harlix
