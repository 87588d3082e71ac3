#pragma once

// A line note for view tests: its checks run on the timers handed in and answer "good" at once,
// where the app's own would probe the internet and could still be waiting when the test ends.
#include "features/vpn/blocks/line_note_state.h"

#include <memory>
#include <utility>

namespace harlix::test {

inline LineNoteParts answeringLineNoteParts(std::shared_ptr<LineNoteTimers> timers) {
    LineNoteParts parts;
    parts.timers = std::move(timers);
    parts.measure = []() -> QCoro::Task<LineLevel> { co_return LineLevel::good; };
    return parts;
}

// Overrides the note's parts in the container a test puts in scope.
inline void answeringLineNotes(ProviderContainer& container, std::shared_ptr<LineNoteTimers> timers) {
    container.override(lineNotePartsProvider, [timers](ProviderRef&) {
        return std::make_shared<const LineNoteParts>(answeringLineNoteParts(timers));
    });
}

}  // namespace harlix::test
