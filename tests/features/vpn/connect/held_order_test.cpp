// Rows that hold still under the user's finger: a pure reorder waits while a pointer is down or
// the list scrolls, shows (with a slide) once the user lets go, and a change of membership shows
// at once.
#include <gtest/gtest.h>

#include "features/vpn/connect/held_order.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to live in the
// namespace QString is declared in. Qt can be built inside a namespace of its own, which is what
// these macros open and close.
QT_BEGIN_NAMESPACE
// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

// One text fills both strings of the entry, and the ping is left unset, so rows differ by their
// link alone unless a test sets more.
PingedConfig row(const char* link) {
    return {{QString::fromLatin1(link), QString::fromLatin1(link)}, std::nullopt, false};
}

std::vector<PingedConfig> rows(std::initializer_list<const char*> links) {
    std::vector<PingedConfig> out;
    for (const char* l : links) out.push_back(row(l));
    return out;
}

// The rows as a build carries them, numbered by one memo across builds.
std::vector<LinkedRow> linked(const std::vector<PingedConfig>& rows, RowLinkFacts& memo) {
    std::vector<LinkedRow> out;
    for (const PingedConfig& r : rows) {
        const RowLinkFacts::Facts& f = memo.of(r.entry.uri);
        out.push_back({&r, {f.id, f.kind}});
    }
    return out;
}

// Follows each row's pointer back to its text, so the rows the list was made from must still
// exist.
QStringList linksOf(const std::vector<LinkedRow>& rows) {
    QStringList out;
    for (const LinkedRow& r : rows) out.append(r.row->entry.uri);
    return out;
}

QStringList L(std::initializer_list<const char*> links) {
    QStringList out;
    for (const char* l : links) out.append(QString::fromLatin1(l));
    return out;
}

// Membership counts occurrences, not just distinct links: a, a, b and a, b, b have the same length
// and the same set of links, yet differ. Each pair is asked both ways round, since the answer must
// not depend on which list comes first.
TEST(HeldOrder, SameMembers) {
    struct Case {
        const char* name;
        QStringList a, b;
        bool want;
    };
    const Case cases[] = {
        {"same order", L({"a", "b"}), L({"a", "b"}), true},
        {"reordered", L({"a", "b", "c"}), L({"c", "a", "b"}), true},
        {"a duplicate moved", L({"a", "b", "a"}), L({"a", "a", "b"}), true},
        {"duplicate counts differ", L({"a", "a", "b"}), L({"a", "b", "b"}), false},
        {"one longer", L({"a", "b"}), L({"a", "b", "c"}), false},
        {"a row replaced", L({"a", "b"}), L({"a", "c"}), false},
        {"both empty", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sameMembers(c.a, c.b), c.want);
        EXPECT_EQ(sameMembers(c.b, c.a), c.want);
    }
}

// Lists made of the very same texts, as a store's re-sort hands them over, are settled by the
// texts' addresses; the answers must be those of comparing the texts.
TEST(HeldOrder, SameMembersOfSharedTexts) {
    const QString a = QStringLiteral("vless://a"), b = QStringLiteral("vless://b"),
                  c = QStringLiteral("vless://c");
    // Building from a pointer and a size copies the characters, so this text equals a but lives at
    // another address. An address comparison alone would take it for a different link.
    const QString aElsewhere(a.constData(), a.size());
    static const char16_t raw[] = u"vless://b";
    const QString bRaw = QString::fromRawData(reinterpret_cast<const QChar*>(raw), 9);
    struct Case {
        const char* name;
        QStringList x, y;
        bool want;
    };
    const Case cases[] = {
        {"reordered", {a, b, c}, {c, a, b}, true},
        {"a duplicate moved", {a, b, a}, {a, a, b}, true},
        {"one text twice for another", {a, b, c}, {a, a, c}, false},
        {"a duplicate swapped for another", {a, a, b}, {a, b, b}, false},
        {"the same content at another address", {a, b}, {b, aElsewhere}, true},
        {"a text over memory it does not own", {a, b}, {bRaw, a}, true},
        {"another link at the same count", {a, b}, {b, c}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(sameMembers(k.x, k.y), k.want);
        EXPECT_EQ(sameMembers(k.y, k.x), k.want);
    }
    // Build after build over shared texts: what was counted for one order still answers for the
    // next, and a change of membership is never taken for a reorder.
    const auto of = [](std::initializer_list<QString> links) {
        std::vector<PingedConfig> out;
        for (const QString& l : links) out.push_back({{l, l}, std::nullopt, false});
        return out;
    };
    // The steps below depend on each other through this memory. The held reorder leaves a, b, c on
    // show, the release shows b, c, a and raises the epoch to 1, an identical build changes
    // nothing, and the next free reorder makes it 2.
    OrderMemory memory;
    heldOrder(memory, of({a, b, c}), false);
    EXPECT_EQ(linksOf(heldOrder(memory, of({c, b, a}), true).rows), QStringList({a, b, c}));
    EXPECT_EQ(linksOf(heldOrder(memory, of({b, c, a}), false).rows), QStringList({b, c, a}));
    EXPECT_EQ(memory.epoch, 1);
    EXPECT_EQ(linksOf(heldOrder(memory, of({b, c, a}), false).rows), QStringList({b, c, a}));
    EXPECT_EQ(linksOf(heldOrder(memory, of({a, b, c}), false).rows), QStringList({a, b, c}));
    EXPECT_EQ(memory.epoch, 2);
    // Same length, but b gave way to a second a, so the list shows at once even while held, and
    // the epoch stays at 2. The build after it, a, c, a, is a pure reorder of the new list and
    // waits again.
    const HeldRows replaced = heldOrder(memory, of({a, a, c}), true);
    EXPECT_EQ(linksOf(replaced.rows), QStringList({a, a, c}));
    EXPECT_FALSE(replaced.held);
    EXPECT_EQ(linksOf(heldOrder(memory, of({a, c, a}), true).rows), QStringList({a, a, c}));
    EXPECT_EQ(memory.epoch, 2);
}

// One build after another on the same group, as the store re-sorts and the user touches the list;
// rows given by text and rows given by their links' numbers alike.
TEST(HeldOrder, BuildsInSequence) {
    struct Step {
        std::vector<PingedConfig> incoming;
        bool holding;
        QStringList shown;
        bool held;
        int epoch;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // While held, the order on show stays put and the newest incoming one takes over at the
    // release: c, b, a and then b, c, a arrive under the finger, and the release goes straight to
    // b, c, a with one step of the epoch. If the last order equals the one on show, nothing moves
    // and the epoch stays at 0. An emptied list has lost its members, so refilling it is no
    // reorder and shows at once, even under a finger.
    const Case cases[] = {
        {"first build shows the order as it comes", {{rows({"a", "b"}), true, L({"a", "b"}), false, 0}}},
        {"a reorder nobody holds slides at once",
         {{rows({"a", "b", "c"}), false, L({"a", "b", "c"}), false, 0},
          {rows({"c", "a", "b"}), false, L({"c", "a", "b"}), false, 1}}},
        {"a reorder under a finger waits, the release slides once",
         {{rows({"a", "b", "c"}), false, L({"a", "b", "c"}), false, 0},
          {rows({"c", "b", "a"}), true, L({"a", "b", "c"}), true, 0},
          {rows({"b", "c", "a"}), true, L({"a", "b", "c"}), true, 0},
          {rows({"b", "c", "a"}), false, L({"b", "c", "a"}), false, 1},
          {rows({"b", "c", "a"}), false, L({"b", "c", "a"}), false, 1}}},
        {"a new row under a finger shows at once without a slide",
         {{rows({"a", "b"}), false, L({"a", "b"}), false, 0},
          {rows({"c", "b", "a"}), true, L({"c", "b", "a"}), false, 0},
          {rows({"c", "b", "a"}), false, L({"c", "b", "a"}), false, 0}}},
        {"a row that left shows at once",
         {{rows({"a", "b", "c"}), false, L({"a", "b", "c"}), false, 0},
          {rows({"c", "a"}), true, L({"c", "a"}), false, 0}}},
        {"a reorder back to the shown order while held needs no slide",
         {{rows({"a", "b"}), false, L({"a", "b"}), false, 0},
          {rows({"b", "a"}), true, L({"a", "b"}), true, 0},
          {rows({"a", "b"}), false, L({"a", "b"}), false, 0}}},
        {"duplicate links are held by occurrence",
         {{rows({"x", "a", "x"}), false, L({"x", "a", "x"}), false, 0},
          {rows({"a", "x", "x"}), true, L({"x", "a", "x"}), true, 0}}},
        {"a duplicate that takes another link's place is a change of membership",
         {{rows({"x", "a", "b"}), false, L({"x", "a", "b"}), false, 0},
          {rows({"x", "a", "x"}), true, L({"x", "a", "x"}), false, 0},
          {rows({"a", "x", "x"}), true, L({"x", "a", "x"}), true, 0},
          {rows({"a", "x", "x"}), false, L({"a", "x", "x"}), false, 1}}},
        {"a list emptied and filled again",
         {{rows({"a", "b"}), false, L({"a", "b"}), false, 0},
          {rows({}), true, L({}), false, 0},
          {rows({"b", "a"}), true, L({"b", "a"}), false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Text rows and numbered rows each need their own memory. With a shared one, the first
        // call would already have shown the new order, and the second would see no change and
        // report nothing.
        OrderMemory memory;
        OrderMemory numbered;
        // Lives for the whole case, so a link met in an earlier step can be recognised by its
        // number in a later one.
        RowLinkFacts memo;
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(n++);
            const HeldRows got = heldOrder(memory, s.incoming, s.holding);
            EXPECT_EQ(linksOf(got.rows), s.shown);
            EXPECT_EQ(got.held, s.held);
            EXPECT_EQ(memory.epoch, s.epoch);
            // The numbered path must give the same order, held flag and epoch as the text path for
            // the same step. Its rows point into the step's own vector, which stays alive through
            // the checks.
            const HeldLinkedRows byNumber = heldOrder(numbered, linked(s.incoming, memo), s.holding);
            EXPECT_EQ(linksOf(byNumber.rows), s.shown);
            EXPECT_EQ(byNumber.held, s.held);
            EXPECT_EQ(numbered.epoch, s.epoch);
            // Pruning comes after the checks and before the next build, so the expected orders
            // must also hold across it, including in the case whose list becomes empty.
            memo.prune(static_cast<qsizetype>(s.incoming.size()));
        }
    }
}

TEST(HeldOrder, NumbersFarApartCountAsTexts) {
    // A memo that met many links numbers the next ones far from those it kept.
    RowLinkFacts memo;
    const std::vector<PingedConfig> kept = rows({"a", "b", "c"});
    // Called only for its effect on the memo: a, b and c get their numbers first, and the returned
    // rows are dropped.
    linked(kept, memo);
    std::vector<PingedConfig> many;
    // The Latin-1 buffer is a temporary, but it lives until the end of the full expression, and by
    // then row has made its own strings from it.
    for (int i = 0; i < 2000; ++i) many.push_back(row(QStringLiteral("n%1").arg(i).toLatin1().constData()));
    linked(many, memo);
    // Here z is new and is numbered after the 2000 others, while a and b were met at the very
    // start, so one short list mixes numbers that lie far apart.
    const std::vector<PingedConfig> late = rows({"z", "a", "b"});
    const std::vector<PingedConfig> lateMoved = rows({"b", "z", "a"});
    const std::vector<PingedConfig> other = rows({"b", "y", "a"});
    OrderMemory memory;
    heldOrder(memory, linked(late, memo), false);
    // The same three links in another order, so the held list keeps z, a, b.
    EXPECT_EQ(linksOf(heldOrder(memory, linked(lateMoved, memo), true).rows), L({"z", "a", "b"}));
    // Now y stands where z was. The count is still three, but the membership changed, so the new
    // list shows despite the hold. No reorder was ever let through, and the epoch ends at 0.
    EXPECT_EQ(linksOf(heldOrder(memory, linked(other, memo), true).rows), L({"b", "y", "a"}));
    EXPECT_EQ(memory.epoch, 0);
}

// Holding fixes the order only, not the data. The row for b arrives first with a ping of 12 and
// must appear second, where b stood before, with that ping.
TEST(HeldOrder, HeldRowsKeepTheirNewData) {
    // A held row shows its new latency in its old place.
    OrderMemory memory;
    heldOrder(memory, rows({"a", "b"}), false);
    std::vector<PingedConfig> incoming = rows({"b", "a"});
    incoming[0].ping = 12;
    const HeldRows got = heldOrder(memory, incoming, true);
    // The size is asserted and not merely expected, because the lines after it index the second
    // row.
    ASSERT_EQ(got.rows.size(), 2u);
    EXPECT_EQ(got.rows[1].entry.uri, QStringLiteral("b"));
    EXPECT_EQ(got.rows[1].ping, 12);
}

// A key is the prefix, the link and the number of earlier rows with the same link, joined by bars.
// In a, b, a the second a therefore ends in 1, which keeps the keys of one list distinct.
TEST(HeldOrder, RowKeys) {
    struct Case {
        const char* name;
        QString prefix;
        std::vector<PingedConfig> rows;
        QStringList want;
    };
    const Case cases[] = {
        {"flat rows", QStringLiteral("sub_1"), rows({"a", "b"}), L({"sub_1|a|0", "sub_1|b|0"})},
        {"the same link twice", QStringLiteral("sub_1"), rows({"a", "b", "a"}),
         L({"sub_1|a|0", "sub_1|b|0", "sub_1|a|1"})},
        {"in a section", QStringLiteral("sub_1#p_VLESS"), rows({"a"}), L({"sub_1#p_VLESS|a|0"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowKeys(c.prefix, c.rows), c.want);
    }
    // Two rows of one link swapping places: each position keeps its key.
    std::vector<PingedConfig> before = rows({"a", "b", "a"});
    before[0].ping = 10;
    before[2].ping = 90;
    // The two rows for a trade places along with their pings of 10 and 90. Occurrences are counted
    // from the top and ignore the ping, so the first a still gets 0 and the second 1, and both key
    // lists match.
    std::vector<PingedConfig> after = {before[2], before[1], before[0]};
    EXPECT_EQ(rowKeys(QStringLiteral("g"), after), rowKeys(QStringLiteral("g"), before));
}

}  // namespace
}  // namespace harlix
