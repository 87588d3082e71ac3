/*
 * Copies what the portrait view draws out of the connect screen's state, so that bindings read
 * plain stored values. Each changed signal of the screen runs _read, which refreshes the fields in
 * one pass and emits up to three signals: pagesChanged and stripChanged after a comparison with
 * the stored values, and changed at the end of each full pass. Card data, the imported page's
 * empty state, counter names and tone colours are worked out when asked for instead, so they carry
 * no signal of their own.
 */
#include "features/vpn/connect/portrait_looks.h"

#include "core/l10n/text_format.h"
#include "design/tolmar_tokens.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "features/vpn/connect/group_card_model.h"
#include "features/vpn/connect/group_rows_model.h"
#include "features/vpn/connect/sub_pager.h"

#include <QDateTime>

namespace harlix {

ConnectPortraitLooks::ConnectPortraitLooks(QObject* parent) : QObject(parent) {}

// The old screen is unwired first, or its changes would go on triggering reads of the new one.
// With a null screen _read returns at once and the last values stay.
void ConnectPortraitLooks::setScreen(ConnectScreenState* screen) {
    if (screen == screen_) return;
    QObject::disconnect(wire_);
    screen_ = screen;
    if (screen_) wire_ = connect(screen_, &ConnectScreenState::changed, this, &ConnectPortraitLooks::_read);
    Q_EMIT screenChanged();
    _read();
}

// Free and imported pages are always true. For free, a, b the result is true, false, true, as b is
// the last subscription; with imported as the final id, b turns false as well.
QList<bool> ConnectPortraitLooks::swipeFlags(const QStringList& ids) {
    int lastSub = -1;
    for (int i = 0; i < ids.size(); ++i) {
        if (ids[i] != QLatin1String("free") && ids[i] != QLatin1String("imported")) lastSub = i;
    }
    const bool importedLast = !ids.isEmpty() && ids.back() == QLatin1String("imported");
    QList<bool> out;
    for (int i = 0; i < ids.size(); ++i) {
        const bool sub = ids[i] != QLatin1String("free") && ids[i] != QLatin1String("imported");
        out.append(!sub || (i == lastSub && !importedLast));
    }
    return out;
}

void ConnectPortraitLooks::_read() {
    // Before the screen is mounted nothing is copied or announced.
    if (!screen_ || !screen_->mounted()) return;
    const Strings texts = screen_->texts();
    const QStringList ids = screen_->subPageIds();
    const QList<bool> swipe = swipeFlags(ids);
    const SectionStrip strip = screen_->sectionStrip();
    std::vector<QObject*> rows;
    for (const QString& id : ids) rows.push_back(screen_->pageRows(id));
    // Rows are compared by pointer, so a replaced model counts as a change while new contents in
    // the same model do not. This must come before the strip block below, which overwrites
    // stripLabels_; after it, a label change alone would no longer reach the pages.
    if (ids != pageIds_ || rows != pageRows_ || swipe != pageSwipe_ || strip.labels != stripLabels_) {
        pageIds_ = ids;
        pageRows_ = rows;
        pageSwipe_ = swipe;
        pages_.clear();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            pages_.append(QVariantMap{
                {QStringLiteral("id"), ids[i]},
                {QStringLiteral("key"), QStringLiteral("sub:") + ids[i]},
                {QStringLiteral("label"), i < strip.labels.size() ? strip.labels[i] : QString()},
                {QStringLiteral("rows"), rows[size_t(i)] ? QVariant::fromValue(rows[size_t(i)]) : QVariant()},
                {QStringLiteral("swipe"), swipe[i]}});
        }
        Q_EMIT pagesChanged();
    }
    pageIndex_ = screen_->pager() ? screen_->pager()->index() : 0;
    QVariantList widths, kinds;
    for (const std::optional<PillGlyphs>& g : strip.leads) {
        widths.append(g ? QVariant(g->width) : QVariant());
        QVariantList k;
        if (g) {
            for (ProtoGlyphKind kind : g->kinds) k.append(int(kind));
        }
        // Wrapped in a QVariant because appending a bare list would splice its items in: kinds 1,
        // 2 for one page and none for the next must stay two entries, not become 1, 2.
        kinds.append(QVariant(k));
    }
    if (strip.key != stripKey_ || strip.labels != stripLabels_ || widths != leadWidths_ ||
        kinds != leadKinds_) {
        stripKey_ = strip.key;
        stripLabels_ = strip.labels;
        leadWidths_ = widths;
        leadKinds_ = kinds;
        Q_EMIT stripChanged();
    }
    const HeroStatus st = screen_->heroStatus();
    statusText_ = st.text;
    statusTone_ = st.tone;
    pillLabel_ = screen_->pillLabel();
    remark_ = screen_->orbLabel();
    const VpnRuntime& r = screen_->runtimeDrawn();
    status_ = int(r.status);
    // An internetOk without a value raises no warning; it takes an explicit false while connected.
    warning_ = r.status == VpnState::connected && r.internetOk == std::optional<bool>(false);
    countersShown_ = r.status == VpnState::connected && !r.dnsOnly;
    downTotal_ = formatBytes(r.stats.downTotal);
    downRate_ = formatSpeed(r.stats.downDelta);
    upTotal_ = formatBytes(r.stats.upTotal);
    upRate_ = formatSpeed(r.stats.upDelta);
    downLabel_ = texts.t("download");
    upLabel_ = texts.t("upload");
    addLabel_ = texts.t("add");
    addSubLabel_ = texts.t("addSubscription");
    Q_EMIT changed();
}

// The meta line is computed against the clock at the time of the call, so a caller has to ask
// again to see it move on.
QVariantMap ConnectPortraitLooks::card(const QString& groupId) const {
    if (!screen_) return {};
    for (const ConfigGroup& g : screen_->configsState().groups) {
        if (g.id != groupId) continue;
        const GroupMeta meta =
            GroupCardModel::metaLine(g, std::nullopt, QDateTime::currentDateTimeUtc(), screen_->texts());
        return {{QStringLiteral("title"), g.name},
                {QStringLiteral("count"), int(g.configs.size())},
                {QStringLiteral("metaKey"), meta.key},
                {QStringLiteral("metaText"), meta.text},
                {QStringLiteral("metaTone"), meta.tone},
                {QStringLiteral("fraction"), meta.bar ? meta.bar->fraction : -1.0},
                {QStringLiteral("barTone"), meta.bar ? meta.bar->tone : QString()}};
    }
    return {};
}

QVariantMap ConnectPortraitLooks::importedEmpty() const {
    if (!screen_) return {};
    const QVariantMap block = screen_->importedEmpty();
    return {{QStringLiteral("text"), block.value(QStringLiteral("text"))},
            {QStringLiteral("actionText"), block.value(QStringLiteral("actionText"))}};
}

// Uses the strings stored by the last _read, in the form label: total, rate.
QString ConnectPortraitLooks::counterName(bool down) const {
    return down ? downLabel_ + QStringLiteral(": ") + downTotal_ + QStringLiteral(", ") + downRate_
                : upLabel_ + QStringLiteral(": ") + upTotal_ + QStringLiteral(", ") + upRate_;
}

// An unknown or empty tone falls through to the secondary text colour, so a misspelt name shows no
// error. The dnsOnlyAccent pair is chosen here by the dark flag rather than taken from a token.
QColor ConnectPortraitLooks::toneColor(const QString& tone, int) const {
    if (tone == QLatin1String("warningTone")) return TolmarTokens::warningTone();
    if (tone == QLatin1String("dangerTone")) return TolmarTokens::dangerTone();
    if (tone == QLatin1String("successTone")) return TolmarTokens::successTone();
    if (tone == QLatin1String("accentInk")) return TolmarTokens::accentInk();
    if (tone == QLatin1String("textFaint")) return TolmarTokens::textFaint();
    if (tone == QLatin1String("dnsOnlyAccent"))
        return TolmarTokens::_dark() ? QColor(0xFB, 0xBF, 0x24) : QColor(0x85, 0x4D, 0x0E);
    return TolmarTokens::textSecondary();
}

}  // namespace harlix
