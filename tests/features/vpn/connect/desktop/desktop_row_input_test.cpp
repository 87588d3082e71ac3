// Clicks on a virtual clock, the keyboard's moves over a tab, and a drop turned into the store's
// reorder.
#include <gtest/gtest.h>

#include "features/vpn/connect/desktop/desktop_row_input.h"

namespace harlix {
namespace {

// Exercises the desktop list's input logic without a window: the pairing of clicks, the keyboard's
// steps between blocks, and the change of a drop into a move inside a group. Each test walks a
// table of cases. Click times are plain numbers handed to `DesktopClicks`, so nothing waits, and
// `name` turns the results into words so that a whole sequence compares as one list. Focus steps
// and drops run on small plans made by `block`, where a position is an index into the plan.
const char* name(DesktopClick c) {
    switch (c) {
        case DesktopClick::tap:
            return "tap";
        case DesktopClick::doubleTap:
            return "double";
        case DesktopClick::ctrlTap:
            return "ctrl";
    }
    return "?";
}

TEST(DesktopClicks, Sequences) {
    struct Click {
        const char* row;
        qint64 at;
        bool ctrl = false;
    };
    // The defaults describe a pointer on a tab that takes ctrl clicks, with no selection going on;
    // a case names only what differs.
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        bool pointer = true;
        bool selecting = false;
        bool ctrlTaps = true;
        std::vector<std::string> want;
    };
    // Two clicks pair on the same row when less than 420 ms apart: 1000 and 1419 give a double,
    // 1000 and 1420 two taps. A double uses up its first click, so of four quick clicks the third
    // starts a new pair. A click on another row does not cancel a pending one: `a` at 200 still
    // pairs with `a` at 0 although `b` came between. A ctrl tap is not remembered as a first
    // click, so the plain click after it is a tap.
    const Case cases[] = {
        {.name = "419 ms apart connect", .clicks = {{"a", 1000}, {"a", 1419}}, .want = {"tap", "double"}},
        {.name = "420 ms apart select twice", .clicks = {{"a", 1000}, {"a", 1420}}, .want = {"tap", "tap"}},
        {.name = "a third quick click is a new first",
         .clicks = {{"a", 0}, {"a", 100}, {"a", 200}, {"a", 300}},
         .want = {"tap", "double", "tap", "double"}},
        {.name = "clicks on two rows do not pair",
         .clicks = {{"a", 0}, {"b", 100}, {"a", 200}},
         .want = {"tap", "tap", "double"}},
        {.name = "ctrl goes to the multi-selection and does not count",
         .clicks = {{"a", 0, true}, {"a", 100}, {"a", 200}},
         .want = {"ctrl", "tap", "double"}},
        {.name = "on the free tab ctrl is a plain click",
         .clicks = {{"a", 0, true}, {"a", 100, true}},
         .ctrlTaps = false,
         .want = {"tap", "double"}},
        {.name = "while selecting every click is single",
         .clicks = {{"a", 0}, {"a", 100}},
         .selecting = true,
         .want = {"tap", "tap"}},
        {.name = "touch never pairs",
         .clicks = {{"a", 0}, {"a", 100}},
         .pointer = false,
         .want = {"tap", "tap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object remembers earlier clicks, so each case needs a fresh one; otherwise the last
        // click of one case could pair with the first of the next.
        DesktopClicks clicks;
        std::vector<std::string> got;
        for (const Click& k : c.clicks)
            got.emplace_back(name(clicks.click({.rowKey = QString::fromLatin1(k.row),
                                                .atMs = k.at,
                                                .pointer = c.pointer,
                                                .selecting = c.selecting,
                                                .ctrl = k.ctrl,
                                                .ctrlTaps = c.ctrlTaps})));
        EXPECT_EQ(got, c.want);
    }
}

// Without a drag index the block cannot be dragged. The index counts inside the group, not over
// the plan, so two groups can both have a 0.
DesktopBlock block(DesktopBlock::Kind kind, std::optional<int> drag = std::nullopt, const char* group = "g") {
    DesktopBlock b;
    b.kind = kind;
    b.drag = drag;
    b.groupId = QString::fromLatin1(group);
    b.section = QStringLiteral("imported");
    return b;
}

TEST(DesktopFocus, Steps) {
    using K = DesktopBlock::Kind;
    // 0 chips, 1 header, 2 note, 3 row, 4 row, 5 info, 6 header, 7 row, 8 row
    const DesktopPlan plan = {block(K::chips), block(K::header), block(K::note), block(K::row), block(K::row),
                              block(K::info),  block(K::header), block(K::row),  block(K::row)};
    // A `from` of -1 means that nothing has the focus yet.
    struct Case {
        const char* name;
        int from;
        DesktopFocusKey key;
        int want;
    };
    // The blocks that take focus are 1, 3, 4, 6, 7 and 8. Pages count these and not plan
    // positions: two on from 1 is 4, by way of 3, since the note at 2 is passed over.
    const Case cases[] = {
        {"down from nothing: the first", -1, DesktopFocusKey::down, 1},
        {"up from nothing: the first", -1, DesktopFocusKey::up, 1},
        {"down skips a note", 1, DesktopFocusKey::down, 3},
        {"down skips an information line", 4, DesktopFocusKey::down, 6},
        {"up skips them too", 6, DesktopFocusKey::up, 4},
        {"up stops at the first", 1, DesktopFocusKey::up, 1},
        {"down stops at the last", 8, DesktopFocusKey::down, 8},
        {"home", 7, DesktopFocusKey::home, 1},
        {"end", 1, DesktopFocusKey::end, 8},
        {"page down by two", 1, DesktopFocusKey::pageDown, 4},
        {"page up by two", 8, DesktopFocusKey::pageUp, 6},
        {"page down past the end", 6, DesktopFocusKey::pageDown, 8},
        {"from a block that took no focus", 2, DesktopFocusKey::up, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the page size, two stops here.
        EXPECT_EQ(desktopFocusStep(plan, c.from, c.key, 2), c.want);
    }
    // With no block that can take the focus the answer stays -1.
    EXPECT_EQ(desktopFocusStep({block(K::note)}, -1, DesktopFocusKey::down, 2), -1);
}

TEST(DesktopDrop, Moves) {
    using K = DesktopBlock::Kind;
    // 0 header g, 1..4 rows of g, 5 header h, 6..7 rows of h, 8 a row without a drag index
    const DesktopPlan plan = {
        block(K::header),      block(K::row, 0),      block(K::row, 1),
        block(K::row, 2),      block(K::row, 3),      block(K::header, std::nullopt, "h"),
        block(K::row, 0, "h"), block(K::row, 1, "h"), block(K::row)};
    struct Case {
        const char* name;
        int from, to;
        std::optional<DesktopMove> want;
    };
    // `from` and `to` are plan positions, while the move carries the group and its drag indexes: 2
    // to 4 becomes 1 to 3 in `g`, and 7 to 6 becomes 1 to 0 in `h`. A drop that changes nothing,
    // leaves the group or touches a block without an index gives no move.
    const Case cases[] = {
        {"down", 2, 4, DesktopMove{"g", 1, 3}}, {"up", 4, 1, DesktopMove{"g", 3, 0}},
        {"onto itself", 3, 3, std::nullopt},    {"into another group", 2, 6, std::nullopt},
        {"onto a header", 2, 0, std::nullopt},  {"a row that cannot be dragged", 8, 1, std::nullopt},
        {"out of range", 2, 40, std::nullopt},  {"the second group", 7, 6, DesktopMove{"h", 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(desktopDropMove(plan, c.from, c.to), c.want);
    }
}

}  // namespace
}  // namespace harlix
