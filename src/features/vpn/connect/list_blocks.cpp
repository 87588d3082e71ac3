/*
 * Describes the small blocks around the lists as plain structs and turns them into maps for QML.
 * The free functions depend on their arguments alone, and the screen state's methods at the end
 * feed them its configs, texts and rows. Those methods give an empty map when there is nothing to
 * draw, and the two actions do nothing until the screen is mounted and started.
 */
#include "features/vpn/connect/list_blocks.h"

#include "features/vpn/connect/connect_screen_state.h"

#include <algorithm>

namespace harlix {

FreeSegment freeSegmentOf(const ConfigsState& state, const Strings& texts) {
    FreeSegment out;
    // Emptiness is tested before loading, so a reload with rows present keeps the list and only
    // turns its header busy. The spinner shows just for an empty list.
    if (state.freeConfigs.empty()) {
        // Until a first answer the emptiness says nothing yet.
        if (state.freeLoading || !state.freeFetchedOnce) return out;
        out.kind = FreeSegmentKind::empty;
        // A failed fetch and a true lack of entries differ in icon, text and retry. All three hang
        // on the same flag, so they cannot disagree.
        out.icon = state.freeFetchFailed ? QStringLiteral("cloudOff") : QStringLiteral("gift");
        out.textKey = state.freeFetchFailed ? QStringLiteral("freeFetchFailed") : QStringLiteral("noFreeVpn");
        out.text = texts.t(out.textKey);
        out.retry = state.freeFetchFailed;
        if (out.retry) out.retryText = texts.t("retry");
        return out;
    }
    out.kind = FreeSegmentKind::list;
    out.icon = QStringLiteral("gift");
    out.title = texts.t("freeConfigGroupName");
    out.count = int(state.freeConfigs.size());
    // One row being measured is enough to keep the header's button turning, even when no sweep
    // runs.
    out.busy = state.sweeping || state.freeLoading ||
               std::any_of(state.freeConfigs.begin(), state.freeConfigs.end(),
                           [](const PingedConfig& r) { return r.pinging; });
    return out;
}

QVariantMap toVariant(const FreeSegment& block) {
    // The names are what QML compares with, and a new kind needs its own branch, as whatever is
    // not spinner or empty becomes "list". The map holds every key for each kind, so a binding
    // never meets an undefined value.
    const char* kind = block.kind == FreeSegmentKind::spinner ? "spinner"
                       : block.kind == FreeSegmentKind::empty ? "empty"
                                                              : "list";
    return {{QStringLiteral("kind"), QString::fromLatin1(kind)},
            {QStringLiteral("icon"), block.icon},
            {QStringLiteral("textKey"), block.textKey},
            {QStringLiteral("text"), block.text},
            {QStringLiteral("retry"), block.retry},
            {QStringLiteral("retryText"), block.retryText},
            {QStringLiteral("title"), block.title},
            {QStringLiteral("busy"), block.busy},
            {QStringLiteral("count"), block.count}};
}

// The empty action text means no button.
EmptyBlock emptyTabInline(const QString& text) { return {QStringLiteral("cloudOff"), text, {}}; }

EmptyBlock importedEmpty(const Strings& texts) {
    return {QStringLiteral("bookmark"), texts.t("noImportedConfigs"), texts.t("add")};
}

QVariantMap toVariant(const EmptyBlock& block) {
    return {{QStringLiteral("icon"), block.icon},
            {QStringLiteral("text"), block.text},
            {QStringLiteral("actionText"), block.actionText}};
}

InfoLine infoLineOf(const PingedConfig& row, const QString& key) {
    return {QStringLiteral("info"), row.entry.remark, key};
}

QVariantMap toVariant(const InfoLine& line) {
    return {{QStringLiteral("icon"), line.icon},
            {QStringLiteral("text"), line.text},
            {QStringLiteral("key"), line.key}};
}

// The state's forwarders.

QVariantMap ConnectScreenState::freeSegment() const {
    // Without a source of texts there is nothing to describe, so QML gets an empty map.
    if (!parts_.strings) return {};
    return toVariant(freeSegmentOf(configs_, parts_.strings()));
}

QVariantMap ConnectScreenState::emptyTabInline(const QString& text) const {
    // The namespace is spelled out because the method of the same name hides the free function in
    // here.
    return toVariant(harlix::emptyTabInline(text));
}

QVariantMap ConnectScreenState::importedEmpty() const {
    if (!parts_.strings) return {};
    return toVariant(harlix::importedEmpty(parts_.strings()));
}

QVariantMap ConnectScreenState::infoLine(const QString& groupId, const QString& uri,
                                         const QString& key) const {
    const PingedConfig* row = _rowOf(groupId, uri);
    // An ordinary row or an unknown link gives an empty map, so only information entries are drawn
    // as such lines.
    if (!row || !row->isInfo()) return {};
    return toVariant(infoLineOf(*row, key));
}

void ConnectScreenState::retryFree() {
    // The callback is optional, so it is checked along with the screen's state.
    if (mounted_ && started_ && parts_.pingFreeAll) parts_.pingFreeAll();
}

void ConnectScreenState::addFromEmpty() {
    if (mounted_ && started_) _openAddSheet();
}

}  // namespace harlix
