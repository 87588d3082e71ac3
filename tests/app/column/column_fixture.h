/*
 * Builds the server lists, choices and runtime states that the column's tests feed to a real
 * ControlColumnState. ColumnRig hands the column its timers, clock, session start and strings as
 * parts, then starts it, so a test has only to set lists, a choice or a runtime and read the
 * result. Time stands still until advance() is called, which makes timing repeatable. The session
 * start lives in the rig, and the column is told after each change the setter makes.
 */
#pragma once

// Lists, a choice and a column on a virtual clock, shared by the column's tests.
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <memory>
#include <optional>

#include "app/column/control_column_state.h"
#include "features/vpn/blocks/line_note_timers.h"

namespace harlix::test {

// Without a ping the row counts as not measured, which differs from a ping of 0.
inline PingedConfig row(const char* remark, const char* uri, std::optional<int> ping = std::nullopt) {
    return PingedConfig{ConfigEntry{QString::fromUtf8(remark), QString::fromUtf8(uri)}, ping};
}

// Leaving out used gives a group without a quota fraction, and the column shows no quota bar for
// such a group.
inline ConfigGroup group(const char* id, const char* name, std::vector<PingedConfig> rows,
                         std::optional<double> used = std::nullopt) {
    ConfigGroup g;
    g.id = QString::fromUtf8(id);
    g.name = QString::fromUtf8(name);
    g.usedFraction = used;
    g.configs = std::move(rows);
    return g;
}

// Two subscriptions: "work" with a quota and two servers, "home" with one server and none.
inline ConfigsState twoGroups() {
    ConfigsState s;
    s.groups.push_back(group("sub_work", "Work",
                             {row("Frankfurt", "vless://a@1.2.3.4:443#Frankfurt", 80),
                              row("Paris", "trojan://b@5.6.7.8:443#Paris", 1400)},
                             0.5));
    s.groups.push_back(
        group("sub_home", "Home", {row("Tokyo", "ss://YWVzLTI1Ni1nY206cA@9.9.9.9:8388#Tokyo")}));
    return s;
}

inline SelectedConnect choice(const char* key, const char* label, const char* groupId) {
    SelectedConnect c;
    c.key = QString::fromUtf8(key);
    c.label = QString::fromUtf8(label);
    c.groupId = QString::fromUtf8(groupId);
    return c;
}

// A column whose timer runs on a clock that moves only when told, recording the start itself.
struct ColumnRig {
    std::shared_ptr<VirtualLineNoteTimers> timers = std::make_shared<VirtualLineNoteTimers>();
    // A fixed instant, so the column's wall time is this plus the virtual timers' reading and does
    // not depend on the machine's clock.
    QDateTime epoch = QDateTime::fromMSecsSinceEpoch(1'790'000'000'000LL, QTimeZone::utc());
    std::optional<QDateTime> start;
    // Declared last and so destroyed first, while the timers and the start that its callbacks
    // reach still exist.
    std::unique_ptr<ControlColumnState> column;

    explicit ColumnRig(QLocale locale = QLocale(QLocale::English)) {
        ControlColumnParts parts;
        parts.timers = timers;
        // This lambda and the two below hold this, so a rig must stay where it was built; moving
        // it would leave them pointing at the old object.
        parts.now = [this] { return epoch.addMSecs(timers->now().count()); };
        parts.sessionStart = [this] { return start; };
        parts.setSessionStart = [this](std::optional<QDateTime> at) {
            start = at;
            // The column is still null while its own constructor runs, so a start set that early
            // is stored without a notice.
            if (column) column->sessionStartChanged();
        };
        parts.strings = [locale] { return Strings(locale); };
        column = std::make_unique<ControlColumnState>(parts);
        column->begin();
    }

    void advance(std::chrono::milliseconds by) { timers->advanceTo(timers->now() + by); }

    // Changes a copy of the current runtime, so the active server and the totals survive. Deltas
    // left out become 0, so a plain status change also clears the rates.
    void status(VpnState state, std::int64_t down = 0, std::int64_t up = 0) {
        VpnRuntime r = column->runtime();
        r.status = state;
        r.stats.downDelta = down;
        r.stats.upDelta = up;
        column->setRuntime(r);
    }
    void rates(std::int64_t down, std::int64_t up) { status(column->runtime().status, down, up); }
};

}  // namespace harlix::test
