#pragma once

#include "features/configs/config_entry.h"
#include "features/configs/configs_state.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace harlix {

// Where a row was found; declaration order is part of the contract.
enum class SelSource { free, group, imported };

QString selSourceName(SelSource source);

struct SelHit {
    PingedConfig row;
    SelSource source = SelSource::group;
    QString groupId;  // the group's id, "free" or "imported"
};

// What the connect screen's selection should become.
struct SelectionDecision {
    std::optional<QString> uri;           // a link, "auto:" + a group id, or none
    bool isAuto = false;                  // picked by the app; gives way to the saved selection later
    std::optional<QString> persistGroup;  // save uri with this group as the new saved selection

    friend bool operator==(const SelectionDecision&, const SelectionDecision&) = default;
    QString toString() const;
};

size_t qHash(const SelectionDecision& decision, size_t seed = 0) noexcept;

struct SelectionInputs {
    std::optional<QString> connectedUri = {};  // only while connected
    bool restored = false;                     // the saved selection has been read
    QString savedUri = {};                     // empty when none; may be "auto:" + a group id
    QString savedGroup = {};                   // empty when none
    bool currentAuto = false;
    std::optional<QString> current = {};
    ConfigsState state = {};
    bool busy = false;  // connected, connecting or disconnecting
};

// Maps a remembered selection onto the current lists. Pure: the same inputs give the same answer.
// Connection keys of the rows are memoised per thread for the rows' link texts, so repeated calls
// over one list do not parse every link again.
std::optional<SelHit> resolveSelection(const QString& key, const ConfigsState& state,
                                       const std::optional<QString>& savedGroupId = std::nullopt);
std::optional<QString> groupIdOf(const QString& key, const ConfigsState& state);
SelectionDecision decideSelection(const SelectionInputs& in);
std::optional<PingedConfig> autoPickRow(const ConfigsState& state);
// candidates in the order handed to the engine, which tags them "node_0", "node_1", ...
std::optional<ConfigEntry> autoPickEntry(const std::vector<ConfigEntry>& candidates,
                                         const std::optional<QString>& pickTag, const ConfigsState& state,
                                         const QString& groupId);

}  // namespace harlix
