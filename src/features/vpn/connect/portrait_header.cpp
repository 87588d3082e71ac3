/*
 * Turns page scrolls, a pull past the top and four value animations into one set of header layers,
 * and sends pages the offsets they must take. The views feed in their scrolls; scrolls_ keeps one
 * entry per page key, and the active entry's offset becomes collapse_ in _recompute, which then
 * aligns the other attached pages and emits layersChanged. Connect steps pass through
 * _keepRowsStill first, because a new hero height also changes the collapse distance. A scroll end
 * or a quiet pointer release leads to _settle, whose steps return through _setOffset. On desktop
 * the collapse stays 0 and nothing settles or aligns.
 */
#include "features/vpn/connect/portrait_header.h"

#include "design/motion.h"

#include <algorithm>
#include <cmath>

namespace harlix {

using namespace std::chrono_literals;

PortraitHeader::PortraitHeader(PortraitHeaderParts parts, bool desktop, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      desktop_(desktop),
      hero_([this] { return collapse_; }, [this] { return connectV_; }, parts_.measureAfter) {
    connect(&connect_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        connectV_ = v.toDouble();
        _onConnectTick();
    });
    connect(&connect_, &QVariantAnimation::finished, this, [this] { _keepRowsStill(true); });
    connect(&pin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        pinV_ = v.toDouble();
        _recompute();
    });
    connect(&bar_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        barV_ = v.toDouble();
        Q_EMIT layersChanged();
    });
    // Steps go to settleKey_, fixed when the settle started, so a page change midway does not send
    // them to the new page.
    settle_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&settle_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _setOffset(settleKey_, v.toDouble()); });
    connect(&settle_, &QVariantAnimation::finished, this, [this] { settling_ = false; });
    settleGuard_.setSingleShot(true);
    // Stopping an animation does not emit finished, so this timer also clears settling_; left set,
    // the flag would block every later settle.
    connect(&settleGuard_, &QTimer::timeout, this, [this] { settling_ = false; });
    idleSettle_.setSingleShot(true);
    idleSettle_.setInterval(parts_.idleSettle);
    // Catches a release that no scroll followed: a page left half collapsed still settles, with no
    // velocity.
    connect(&idleSettle_, &QTimer::timeout, this, [this] {
        const auto it = scrolls_.constFind(activeKey_);
        if (it != scrolls_.constEnd() && it->attached && !it->scrolling) _settle(0);
    });
    // The new height is recorded before recomputing, so the next connect step does not take a
    // fresh measurement for growth of its own and shift the rows by it.
    connect(&hero_, &HeroHeader::heightsChanged, this, [this] {
        lastHero_ = heroHeight();
        _recompute();
    });
}

PortraitHeader::~PortraitHeader() { dispose(); }

void PortraitHeader::dispose() {
    if (disposed_) return;
    disposed_ = true;
    for (QVariantAnimation* a : {&connect_, &pin_, &bar_, &settle_}) a->stop();
    settleGuard_.stop();
    idleSettle_.stop();
    hero_.cancel();
}

bool PortraitHeader::pending() const {
    for (const QVariantAnimation* a : {&connect_, &pin_, &bar_, &settle_})
        if (a->state() == QAbstractAnimation::Running) return true;
    return false;
}

void PortraitHeader::setWindow(QSizeF window, double topInset) {
    hero_.setWindow(window);
    topInset_ = topInset;
    _recompute();
}

void PortraitHeader::setActiveKey(const QString& key) {
    if (key == activeKey_) return;
    activeKey_ = key;
    _recompute();
}

std::optional<PageScroll> PortraitHeader::page(const QString& key) const {
    const auto it = scrolls_.constFind(key);
    if (it == scrolls_.constEnd()) return std::nullopt;
    return *it;
}

HeaderLayers PortraitHeader::layers() const {
    HeaderInputs in;
    in.heroHeight = heroHeight();
    const auto it = scrolls_.constFind(activeKey_);
    in.offset = it != scrolls_.constEnd() && it->attached ? it->offset : 0;
    in.pull = pull_.pull();
    in.pinAnim = pinV_;
    in.barAnim = barV_;
    in.topInset = topInset_;
    in.desktop = desktop_;
    in.tall = hero_.isTall();
    return HeaderCollapse::layers(in);
}

// A negative offset is the list dragged past its top: -30 gives a pull of 30, while 0 or more
// gives none. Other pages just have their entry updated, so their reports never move the header.
void PortraitHeader::report(const QString& key, double offset, double max) {
    if (disposed_) return;
    PageScroll& p = scrolls_[key];
    p.offset = offset;
    p.max = max;
    p.attached = true;
    if (key != activeKey_) return;
    if (pull_.setPull(offset < 0 ? -offset : 0) && parts_.haptic) parts_.haptic(QStringLiteral("selection"));
    _recompute();
}

void PortraitHeader::listStartRose(const QString& key, double offset, double rise, double max) {
    if (disposed_) return;
    // The page stood at the top if its offset is now all rise: offset 40 after a rise of 40 is put
    // back to 0, while offset 100 after the same rise is an ordinary report.
    if (scrolls_.value(key).scrolling || rise <= 0.5 || std::abs(offset - rise) > 0.5) {
        report(key, offset, max);
        return;
    }
    PageScroll& p = scrolls_[key];
    p.max = max;
    p.attached = true;
    _setOffset(key, 0);
    if (key == activeKey_) _recompute();
}

// The entry stays, so offsetOf can still answer for the page; until it reports again it counts as
// offset 0 for the header and is not aligned.
void PortraitHeader::detach(const QString& key) {
    const auto it = scrolls_.find(key);
    if (it != scrolls_.end()) it->attached = false;
}

std::chrono::steady_clock::time_point PortraitHeader::_now() const {
    return parts_.now ? parts_.now() : std::chrono::steady_clock::now();
}

void PortraitHeader::scrollStart(const QString& key) {
    PageScroll& p = scrolls_[key];
    p.scrolling = true;
    if (key != activeKey_) return;
    pull_.scrollStart(p.offset);
    lastMove_ = _now();
}

void PortraitHeader::scrollUpdate(const QString& key, double offset, double delta) {
    if (key == activeKey_) {
        pull_.scrollUpdate(delta);
        // A zero delta does not renew the time, so a finger resting on the list counts as still in
        // scrollEnd.
        if (delta != 0) lastMove_ = _now();
    }
    report(key, offset, scrolls_.value(key).max);
}

void PortraitHeader::scrollEnd(const QString& key, std::optional<double> velocity) {
    scrolls_[key].scrolling = false;
    if (key != activeKey_) return;
    // With the default 100 ms, a last move 120 ms before the lift turns the velocity into 0. An
    // absent velocity stays absent, so pull_ can tell a scroll end without a drag.
    if (velocity && lastMove_ && _now() - *lastMove_ >= parts_.stillAfter) velocity = 0.0;
    lastMove_.reset();
    const double v = pull_.scrollEnd(velocity);
    if (parts_.released) parts_.released();
    _settle(v);
}

void PortraitHeader::pointerUp() {
    if (disposed_) return;
    idleSettle_.start();
    const bool disconnecting = parts_.disconnecting && parts_.disconnecting();
    if (!scrolls_.value(activeKey_).attached) return;
    if (pull_.release(desktop_, disconnecting)) {
        if (parts_.haptic) parts_.haptic(QStringLiteral("medium"));
        if (parts_.fire) parts_.fire();
    }
}

// Runs from the current value, so a reversal at 0.4 goes from 0.4 back to 0 without a step. A run
// already heading for the same target is left alone, as restarting it on each repeated call would
// stretch it out.
void PortraitHeader::_run(QVariantAnimation& a, double& value, double to, bool jump) {
    const std::chrono::milliseconds d = Motion::d(280ms);
    if (!jump && a.state() == QAbstractAnimation::Running && a.endValue().toDouble() == to) return;
    a.stop();
    // No animation means no valueChanged, so the follow-up work is called here; connect_ needs its
    // own, since the hero's height changes with it.
    if (jump || d.count() == 0) {
        value = to;
        if (&a == &connect_)
            _onConnectTick();
        else
            _recompute();
        return;
    }
    if (value == to) return;
    a.setStartValue(value);
    a.setEndValue(to);
    a.setDuration(int(d.count()));
    a.start();
}

void PortraitHeader::setConnected(bool connected, bool jump) {
    _run(connect_, connectV_, connected ? 1 : 0, jump);
}

void PortraitHeader::setPinned(bool pinned, bool jump) { _run(pin_, pinV_, pinned ? 1 : 0, jump); }

void PortraitHeader::setBar(bool shown) { _run(bar_, barV_, shown ? 1 : 0, false); }

void PortraitHeader::enterPage(const QString& key) {
    // Taken before the key changes: _recompute overwrites collapse_ from the new page's offset,
    // and the alignment needs the collapse the old page left.
    const double remembered = collapse_;
    activeKey_ = key;
    pull_.reset();
    const auto it = scrolls_.constFind(key);
    if (it != scrolls_.constEnd() && it->attached) {
        const double d = HeaderCollapse::distance(heroHeight());
        if (const std::optional<double> t = HeaderCollapse::alignTarget(it->offset, it->max, remembered, d))
            _setOffset(key, *t);
    }
    _recompute();
}

// The entry is written before scrollTo goes out, so a receiver asking for the offset reads the new
// one.
void PortraitHeader::_setOffset(const QString& key, double offset) {
    PageScroll& p = scrolls_[key];
    p.offset = offset;
    Q_EMIT scrollTo(key, offset);
    if (key == activeKey_) _recompute();
}

void PortraitHeader::_recompute() {
    if (desktop_) {
        collapse_ = 0;
        Q_EMIT layersChanged();
        return;
    }
    const double d = HeaderCollapse::distance(heroHeight());
    const auto it = scrolls_.constFind(activeKey_);
    // With a distance of 200, an offset of 350 gives a collapse of 200 and one of -30 gives 0.
    const double offset = it != scrolls_.constEnd() && it->attached ? std::clamp(it->offset, 0.0, d) : 0;
    collapse_ = offset;
    _alignSiblings(offset, d);
    Q_EMIT layersChanged();
}

// Runs on each recompute, so pages out of sight already match the header when they come in. One
// still scrolling is skipped, as a jump would fight its movement.
void PortraitHeader::_alignSiblings(double offset, double d) {
    for (auto it = scrolls_.begin(); it != scrolls_.end(); ++it) {
        if (it.key() == activeKey_ || !it->attached || it->scrolling) continue;
        if (const std::optional<double> t = HeaderCollapse::siblingTarget(it->offset, it->max, offset, d)) {
            it->offset = *t;
            Q_EMIT scrollTo(it.key(), *t);
        }
    }
}

void PortraitHeader::_onConnectTick() { _keepRowsStill(); }

void PortraitHeader::_keepRowsStill(bool force) {
    const double h = heroHeight();
    const std::optional<double> previous = lastHero_;
    // Steps too small to shift stay in the previous height, so that many of them still add up;
    // the animation's end takes what is left.
    if (!force && previous && std::abs(h - *previous) < 0.01) return;
    lastHero_ = h;
    std::optional<double> hold;
    if (!desktop_) {
        const auto it = scrolls_.constFind(activeKey_);
        if (it != scrolls_.constEnd() && it->attached) {
            std::optional<double> shift = HeaderCollapse::keepRowsShift(previous, h, it->offset);
            // On the forced last step a page fully collapsed at the previous height, within 0.5,
            // takes the remainder even if keepRowsShift gives none: 240 to 240.006 adds 0.006.
            if (!shift && force && previous && h != *previous &&
                it->offset >= HeaderCollapse::distance(*previous) - 0.5)
                shift = h - *previous;
            // The page's list keeps its rows in place by itself: its top blank grows above them
            // and moves its origin, so the offset it reports grows by as much. Only the offset
            // kept here follows; a jump would move the rows a second time.
            if (shift)
                scrolls_[activeKey_].offset += *shift;
            else if (previous && h != *previous && !it->scrolling)
                hold = it->offset;
        }
    }
    _recompute();
    // An open header takes the growth itself and the rows go with it: the page is held at its
    // offset against the origin its list has just moved. Under a finger the list keeps its rows.
    if (hold) Q_EMIT scrollTo(activeKey_, *hold);
}

void PortraitHeader::_settle(double velocity) {
    if (desktop_ || settling_) return;
    const auto it = scrolls_.constFind(activeKey_);
    if (it == scrolls_.constEnd() || !it->attached) return;
    const double d = HeaderCollapse::distance(heroHeight());
    const std::optional<double> target = HeaderCollapse::settleTarget(it->offset, d, velocity);
    if (!target) return;
    const std::chrono::milliseconds ms = Motion::d(280ms);
    // Jumps without setting settling_, since no animation would run to clear it.
    if (ms.count() == 0) {
        _setOffset(activeKey_, *target);
        return;
    }
    settling_ = true;
    settleGuard_.start(parts_.settleGuard);
    settleKey_ = activeKey_;
    settle_.stop();
    settle_.setStartValue(it->offset);
    settle_.setEndValue(*target);
    settle_.setDuration(int(ms.count()));
    settle_.start();
}

}  // namespace harlix
