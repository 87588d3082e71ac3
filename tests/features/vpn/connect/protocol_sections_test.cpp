// A group's rows by protocol: which sections there are, in which order, and how that order holds
// still while a sweep measures the group or the user holds the list.
#include <gtest/gtest.h>

#include "features/vpn/connect/protocol_sections.h"

// The printer sits in the namespace QString itself lives in, since GoogleTest finds PrintTo by
// argument-dependent lookup. The macros expand to nothing unless Qt was built with a namespace of
// its own.
QT_BEGIN_NAMESPACE
// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

// The word handed in for schemes the sections have no name for, such as "foo" and "bar". One
// ordering case passes another word in its place.
const QString kOther = QStringLiteral("Other");

// Links by protocol; n tells rows of one protocol apart.
QString link(const char* scheme, int n) {
    return QStringLiteral("%1://user@h%2.example.com:443#%1-%2").arg(QString::fromLatin1(scheme)).arg(n);
}

// No ping means the row has not been measured. The pinging flag stands apart from it: a row can
// carry a latency and still be under measurement, as the sequence steps below need.
PingedConfig row(const char* scheme, int n, std::optional<int> ping = std::nullopt, bool pinging = false) {
    return {
        {QStringLiteral("%1 %2").arg(QString::fromLatin1(scheme)).arg(n), link(scheme, n)}, ping, pinging};
}

QStringList labelsOf(const std::vector<ProtocolSection>& sections) {
    QStringList out;
    for (const ProtocolSection& s : sections) out.append(s.label);
    return out;
}

// The rows as a build carries them, numbered by the memo.
std::vector<LinkedRow> linked(const std::vector<PingedConfig>& rows, RowLinkFacts& memo) {
    // Each linked row holds a pointer into the caller's vector, so that vector has to outlive the
    // result and must not grow meanwhile. The memo gives the id and kind, and the same memo has to
    // go to the sections call that reads those numbers.
    std::vector<LinkedRow> out;
    for (const PingedConfig& r : rows) {
        const RowLinkFacts::Facts& f = memo.of(r.entry.uri);
        out.push_back({&r, {f.id, f.kind}});
    }
    return out;
}

// Per section its label, order and links, as text: the two forms are compared by it.
QStringList shapeOf(const std::vector<ProtocolSection>& sections) {
    // Links are joined in row order, so two results with the same sections but swapped rows
    // compare as different, which labelsOf alone would not show.
    QStringList out;
    for (const ProtocolSection& s : sections) {
        QStringList links;
        for (const PingedConfig& r : s.configs) links.append(r.entry.uri);
        out.append(QStringLiteral("%1 %2: %3").arg(s.label).arg(s.order).arg(links.join(QLatin1Char(' '))));
    }
    return out;
}

// Writes the same text as the overload above but reads the links through the row pointers, so it
// may run only while the original rows are alive.
QStringList shapeOf(const std::vector<LinkedSection>& sections) {
    QStringList out;
    for (const LinkedSection& s : sections) {
        QStringList links;
        for (const LinkedRow& r : s.rows) links.append(r.row->entry.uri);
        out.append(QStringLiteral("%1 %2: %3").arg(s.label).arg(s.order).arg(links.join(QLatin1Char(' '))));
    }
    return out;
}

// Runs each table case three ways: from the links' text, from the text with a memo, and from
// numbered rows. The labels are checked on the first form, and the other two are compared with it
// in full.
TEST(ProtocolSections, Ordering) {
    struct Case {
        const char* name;
        std::vector<PingedConfig> rows;
        QStringList want;
        QString other = kOther;
    };
    // A section ranks by its lowest latency: in the first case VLESS has 300 and 40, so 40 puts it
    // before Trojan at 90 and Shadowsocks at 120. In the second only Shadowsocks is measured, so
    // even 500 leads, then Trojan and VMess by label, then Other. In the last case "foo" falls
    // under the word "VLESS" and joins the real VLESS rows instead of making a second section of
    // that label.
    const Case cases[] = {
        {"lower best latency first",
         {row("vless", 1, 300), row("trojan", 1, 90), row("vless", 2, 40), row("ss", 1, 120)},
         {QStringLiteral("VLESS"), QStringLiteral("Trojan"), QStringLiteral("Shadowsocks")}},
        {"sections without a latency follow, named by label, other last",
         {row("foo", 1), row("vmess", 1), row("trojan", 1), row("ss", 1, 500)},
         {QStringLiteral("Shadowsocks"), QStringLiteral("Trojan"), QStringLiteral("VMess"), kOther}},
        {"an equal best latency falls back to the label",
         {row("vmess", 1, 50), row("trojan", 1, 50)},
         {QStringLiteral("Trojan"), QStringLiteral("VMess")}},
        {"a measured other section still leads by latency",
         {row("vless", 1, 200), row("foo", 1, 30)},
         {kOther, QStringLiteral("VLESS")}},
        {"two spellings of one protocol share a section",
         {row("hy2", 1), row("hysteria2", 2)},
         {QStringLiteral("Hysteria2")}},
        {"no rows", {}, {}},
        {"unknown schemes and a duplicate link",
         {row("foo", 1), row("vless", 1, 80), row("bar", 1, 20), row("foo", 1), row("vless", 1, 80)},
         {kOther, QStringLiteral("VLESS")}},
        {"a protocol named as the word for other ones shares their section",
         {row("foo", 1), row("vless", 1), row("trojan", 1, 10), row("vless", 2)},
         {QStringLiteral("Trojan"), QStringLiteral("VLESS")},
         QStringLiteral("VLESS")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ProtocolSection> byText = protocolSections(c.rows, c.other);
        EXPECT_EQ(labelsOf(byText), c.want);
        // One memo serves both remaining forms of a case, so the numbered rows are also built from
        // a memo that has already been used.
        RowLinkFacts memo;
        EXPECT_EQ(shapeOf(protocolSections(c.rows, c.other, &memo)), shapeOf(byText));
        // Numbered rows: the same sections with the same rows in the same order.
        OrderMemory memory;
        // A new memory and no hold leave no earlier order to keep, so the stable form has to give
        // the plain order here.
        EXPECT_EQ(
            shapeOf(stableProtocolSections(memory, linked(c.rows, memo), memo, false, c.other).sections),
            shapeOf(byText));
    }
}

// Latency orders the sections but not the rows in them: the VLESS rows stay 900, 10, unmeasured,
// as they were given, although 10 is what puts their section first.
TEST(ProtocolSections, RowsKeepTheirOrderInsideASection) {
    const std::vector<ProtocolSection> got = protocolSections(
        {row("vless", 3, 900), row("trojan", 1), row("vless", 1, 10), row("vless", 2)}, kOther);
    // The sizes are asserted, not just expected, because the lines below index into the vectors.
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].configs.size(), 3u);
    EXPECT_EQ(got[0].configs[0].entry.uri, link("vless", 3));
    EXPECT_EQ(got[0].configs[1].entry.uri, link("vless", 1));
    EXPECT_EQ(got[0].configs[2].entry.uri, link("vless", 2));
    EXPECT_EQ(got[0].order, 0);
    EXPECT_EQ(got[1].label, QStringLiteral("Trojan"));
    // The unmeasured third row is passed over, so 900 and 10 give 10. A section with no measured
    // row has no best latency at all, not zero.
    EXPECT_EQ(bestPing(got[0].configs), 10);
    EXPECT_EQ(bestPing(got[1].configs), std::nullopt);
    // The key carries the group id as well as the label, so the same protocol in two groups gets
    // two keys.
    EXPECT_EQ(sectionKey(QStringLiteral("sub_1"), QStringLiteral("VLESS")), QStringLiteral("sub_1#p_VLESS"));
}

// Builds one after another: the order sections show in, whether the user's hold kept one, and the
// slide number.
TEST(ProtocolSections, StableOrderInSequence) {
    // The last three fields are what is expected after the build. A step's result depends on the
    // steps before it, so their order within a case matters.
    struct Step {
        std::vector<PingedConfig> rows;
        bool holding;
        QStringList shown;
        bool held;
        int epoch;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const QString V = QStringLiteral("VLESS"), T = QStringLiteral("Trojan"),
                  S = QStringLiteral("Shadowsocks");
    // In the second case the third step has Trojan at 20 and VLESS at 200 with the user holding,
    // yet held stays false because the running measurement already keeps the order; the fourth
    // step slides once, to epoch 1. A new section goes to its place without a slide, since VLESS
    // and Trojan keep their order to each other. When the first build is still measuring, the
    // second may show a new order with the epoch at 0.
    const Case cases[] = {
        {"nobody holds, nothing measured: a new order slides at once",
         {{{row("vless", 1, 50), row("trojan", 1, 90)}, false, {V, T}, false, 0},
          {{row("vless", 1, 150), row("trojan", 1, 90)}, false, {T, V}, false, 1}}},
        {"while a row is measured the order stays, without a hold, and settles after",
         {{{row("vless", 1, 50), row("trojan", 1, 90)}, false, {V, T}, false, 0},
          {{row("vless", 1, 150, true), row("trojan", 1, 90)}, false, {V, T}, false, 0},
          {{row("vless", 1, 200, true), row("trojan", 1, 20, true)}, true, {V, T}, false, 0},
          {{row("vless", 1, 200), row("trojan", 1, 20)}, false, {T, V}, false, 1}}},
        {"a finger holds the order and the release slides it",
         {{{row("vless", 1, 50), row("trojan", 1, 90)}, false, {V, T}, false, 0},
          {{row("vless", 1, 150), row("trojan", 1, 90)}, true, {V, T}, true, 0},
          {{row("vless", 1, 150), row("trojan", 1, 90)}, false, {T, V}, false, 1}}},
        {"a held order that did not change is no hold",
         {{{row("vless", 1, 50), row("trojan", 1, 90)}, false, {V, T}, false, 0},
          {{row("vless", 1, 40), row("trojan", 1, 90)}, true, {V, T}, false, 0}}},
        {"a section that comes shows at once, also while measuring",
         {{{row("vless", 1, 50), row("trojan", 1, 90)}, false, {V, T}, false, 0},
          {{row("vless", 1, 50, true), row("trojan", 1, 90), row("ss", 1, 10)}, true, {S, V, T}, false, 0},
          {{row("vless", 1, 50), row("trojan", 1, 90), row("ss", 1, 10)}, false, {S, V, T}, false, 0}}},
        {"the first build while measuring stores nothing to hold to",
         {{{row("vless", 1, 50, true), row("trojan", 1, 90)}, false, {V, T}, false, 0},
          {{row("vless", 1, 150, true), row("trojan", 1, 90)}, false, {T, V}, false, 0},
          {{row("vless", 1, 150), row("trojan", 1, 90)}, false, {T, V}, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both memories last through all steps of a case, as the kept order and epoch live there.
        // Each form has its own, because sharing one would let the first call change what the
        // second sees.
        OrderMemory memory;
        OrderMemory numbered;
        RowLinkFacts memo;
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(n++);
            const StableSections got = stableProtocolSections(memory, s.rows, s.holding, kOther);
            EXPECT_EQ(labelsOf(got.sections), s.shown);
            EXPECT_EQ(got.held, s.held);
            EXPECT_EQ(memory.epoch, s.epoch);
            // The numbered form runs through the same steps and must agree at each one on
            // sections, hold and epoch, not only at the end.
            const StableLinkedSections byNumber =
                stableProtocolSections(numbered, linked(s.rows, memo), memo, s.holding, kOther);
            EXPECT_EQ(shapeOf(byNumber.sections), shapeOf(got.sections));
            EXPECT_EQ(byNumber.held, s.held);
            EXPECT_EQ(numbered.epoch, s.epoch);
        }
    }
}

}  // namespace
}  // namespace harlix
