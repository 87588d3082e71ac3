// One group's rows as the forms get them: what the list holds and in which order, and which
// signals an update sends, since a view resets, jumps or loses the row under a finger on the
// wrong one.
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include "features/vpn/connect/group_rows_model.h"

// Feeds GroupRowsModel lists of servers and settings and checks the rows it then shows, the keys
// it publishes and the signals it sends. The fixture has the model watched by Qt's model tester
// and by a Recorder that turns signals into short words; apply makes one update, and the results
// are read after it. Updates to one model build on each other, since a held order and the epoch
// come from earlier ones, so the tables call SetUp again for each case. The later tests compare
// the model with a fresh one and with the ordering steps run by hand, then check the link memo.
QT_BEGIN_NAMESPACE
// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

// The host fills both places of %3, the address and the name after the hash, so a link's title is
// its host: server("vless", "a.example.com") is named a.example.com.
QString server(const char* scheme, const char* host) {
    return QStringLiteral("%1://%2@%3:443?security=tls#%3")
        .arg(QString::fromLatin1(scheme), kUuid, QString::fromLatin1(host));
}

// An information line rather than a server, as the first LinkMemo test checks. arg fills the
// lowest numbered marker, %1, so the %20 in the name stays as written.
const QString kInfo = QStringLiteral("vless://%1@127.0.0.1:1?security=none#Traffic%20left").arg(kUuid);
const QString A = server("vless", "a.example.com");
const QString B = server("vless", "b.example.com");
const QString C = server("trojan", "c.example.com");
const QString D = server("trojan", "d.example.com");

PingedConfig row(const QString& uri, std::optional<int> ping = std::nullopt, bool pinging = false) {
    return {{uri.section(QLatin1Char('#'), 1), uri}, ping, pinging};
}

ConfigGroup group(std::vector<PingedConfig> rows) {
    ConfigGroup g;
    g.id = QStringLiteral("sub_1");
    g.name = QStringLiteral("Work");
    g.configs = std::move(rows);
    return g;
}

// The signals of one update, in order, as short words.
class Recorder {
public:
    // The connections use ctx_ as their context, so they end with the recorder, and no handler
    // runs on a recorder that is gone while the model lives on.
    explicit Recorder(GroupRowsModel& m) {
        // The reorder count alone: the rows' note of where they stand, before the new order.
        QObject::connect(&m, &QAbstractItemModel::dataChanged, &ctx_,
                         [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                             // Just the exact list of one role counts as a flip; a change that
                             // names the flip role among others, or names no roles, is written as
                             // data.
                             const bool flip = roles == QList<int>{GroupRowsModel::FlipRole};
                             log.append(QStringLiteral("%1 %2-%3")
                                            .arg(flip ? QStringLiteral("flip") : QStringLiteral("data"))
                                            .arg(a.row())
                                            .arg(b.row()));
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsMoved, &ctx_,
                         [this](const QModelIndex&, int a, int b, const QModelIndex&, int before) {
                             // Qt numbers the target row as it was before the move. No list of
                             // signals below expects this word, since a reorder is to come as a
                             // layout change or a reset.
                             log.append(QStringLiteral("move %1-%2 before %3").arg(a).arg(b).arg(before));
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, &ctx_,
                         [this](const QModelIndex&, int a, int b) {
                             log.append(QStringLiteral("insert %1-%2").arg(a).arg(b));
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, &ctx_,
                         [this](const QModelIndex&, int a, int b) {
                             log.append(QStringLiteral("remove %1-%2").arg(a).arg(b));
                         });
        QObject::connect(&m, &QAbstractItemModel::layoutChanged, &ctx_,
                         [this] { log.append(QStringLiteral("layout")); });
        QObject::connect(&m, &QAbstractItemModel::modelReset, &ctx_,
                         [this] { log.append(QStringLiteral("reset")); });
        // The model's own signal, expected once and last in each update that changes something;
        // recording it in the same log shows its place after the row signals.
        QObject::connect(&m, &GroupRowsModel::published, &ctx_,
                         [this] { log.append(QStringLiteral("published")); });
    }
    QStringList take() { return std::exchange(log, {}); }
    QStringList log;

private:
    QObject ctx_;
};

QStringList keys(const GroupRowsModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i) out.append(m.data(m.index(i), GroupRowsModel::KeyRole).toString());
    return out;
}

// n tells repeats of a link apart: the key of the second A in a group ends in |1 where the first
// ends in |0, so equal links still have different keys.
QString flatKey(const QString& uri, int n = 0) { return QStringLiteral("sub_1|%1|%2").arg(uri).arg(n); }
// In a section the section's key takes the group id's place in a row key, so the same server has a
// different key flat and by protocol.
QString vlessKey(const QString& uri) { return QStringLiteral("sub_1#p_VLESS|%1|0").arg(uri); }
QString trojanKey(const QString& uri) { return QStringLiteral("sub_1#p_Trojan|%1|0").arg(uri); }
const QString kVlessHead = QStringLiteral("sub_1#p_VLESS|head");
const QString kTrojanHead = QStringLiteral("sub_1#p_Trojan|head");

class GroupRows : public ::testing::Test {
protected:
    // Also called by hand to start a table's case on an empty model. The watchers go before the
    // model they watch, and the new tester and recorder are there before the first update.
    void SetUp() override {
        rec.reset();
        tester.reset();
        model = std::make_unique<GroupRowsModel>();
        // Fatal stops the whole run at the first broken rule of the Qt model contract, such as an
        // insert whose row count does not match, even in tests that look at something else.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        rec = std::make_unique<Recorder>(*model);
    }
    GroupRowsModel::Update apply(std::vector<PingedConfig> rows, const GroupRowsInputs& in = {}) {
        return model->update(group(std::move(rows)), in, en);
    }

    Strings en{QLocale(QLocale::English)};
    // Declared ahead of the tester and the recorder, so it is destroyed after both.
    std::unique_ptr<GroupRowsModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<Recorder> rec;
};

TEST_F(GroupRows, WhatTheListHolds) {
    GroupRowsInputs flat;
    flat.selectedKey = B;
    GroupRowsInputs sectioned = flat;
    sectioned.groupByProtocol = true;
    GroupRowsInputs collapsed = sectioned;
    collapsed.collapsedSections = {QStringLiteral("sub_1#p_Trojan")};
    GroupRowsInputs selectedAuto;
    selectedAuto.selectedKey = QStringLiteral("auto:sub_1");

    struct Case {
        const char* name;
        std::vector<PingedConfig> rows;
        GroupRowsInputs in;
        QStringList keys;
        QString active;  // the key of the one active row, empty for none
    };
    // In the flat case A stays before C although 90 is slower than 40, and the information line
    // moves ahead of the servers. By protocol the sections go by their fastest server: Trojan has
    // 40, VLESS the lower of 90 and 120, so Trojan leads; inside VLESS, A and B keep the order
    // given. The cases without B in their rows have no active row, as the chosen link is not among
    // them, unless the automatic choice is selected.
    const Case cases[] = {
        {"automatic row, information, servers in store order",
         {row(A, 90), row(kInfo), row(C, 40)},
         flat,
         {QStringLiteral("auto:sub_1"), QStringLiteral("sub_1|info|%1|0").arg(kInfo), flatKey(A), flatKey(C)},
         {}},
        {"one server: no automatic row", {row(B, 10)}, flat, {flatKey(B)}, flatKey(B)},
        {"no rows at all", {}, flat, {}, {}},
        {"by protocol, the faster section first",
         {row(A, 90), row(C, 40), row(B, 120)},
         sectioned,
         {QStringLiteral("auto:sub_1"), kTrojanHead, trojanKey(C), kVlessHead, vlessKey(A), vlessKey(B)},
         vlessKey(B)},
        {"a collapsed section keeps only its header",
         {row(A, 90), row(C, 40), row(D, 50)},
         collapsed,
         {QStringLiteral("auto:sub_1"), kTrojanHead, kVlessHead, vlessKey(A)},
         {}},
        {"the automatic choice selected",
         {row(A), row(C)},
         selectedAuto,
         {QStringLiteral("auto:sub_1"), flatKey(A), flatKey(C)},
         QStringLiteral("auto:sub_1")},
        {"the same link twice",
         {row(A), row(A)},
         flat,
         {QStringLiteral("auto:sub_1"), flatKey(A), flatKey(A, 1)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        apply(c.rows, c.in);
        EXPECT_EQ(keys(*model), c.keys);
        // Gathering the keys of all active rows and comparing the list catches a second active row
        // as well as a missing one.
        QStringList active;
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->data(model->index(i), GroupRowsModel::ActiveRole).toBool())
                active.append(model->data(model->index(i), GroupRowsModel::KeyRole).toString());
        EXPECT_EQ(active, c.active.isEmpty() ? QStringList{} : QStringList{c.active});
    }
}

TEST_F(GroupRows, PublishedSections) {
    GroupRowsInputs in;
    in.groupByProtocol = true;
    in.collapsedSections = {QStringLiteral("sub_1#p_VLESS")};
    // Trojan's 40 beats VLESS's 90, so the list is the automatic row at 0, the Trojan header at 1,
    // C at 2 and the VLESS header at 3; the indexes below rely on this.
    apply({row(A, 90), row(C, 40), row(B)}, in);
    ASSERT_TRUE(model->sections().has_value());
    // Of sections and flatRowKeys just the one that fits the layout is set; the flat update below
    // swaps them.
    EXPECT_FALSE(model->flatRowKeys().has_value());
    // The number in a section is its protocol's own order, not its place: Trojan has 2 and VLESS
    // 0, yet Trojan is shown first for its faster server.
    const std::vector<ShownSection> want = {
        {QStringLiteral("sub_1#p_Trojan"), QStringLiteral("Trojan"), 2, {trojanKey(C)}},
        // A collapsed section still names its rows.
        {QStringLiteral("sub_1#p_VLESS"), QStringLiteral("VLESS"), 0, {vlessKey(A), vlessKey(B)}},
    };
    EXPECT_EQ(*model->sections(), want);
    const QModelIndex head = model->index(1);
    EXPECT_EQ(model->data(head, GroupRowsModel::KindRole), QStringLiteral("header"));
    EXPECT_EQ(model->data(head, GroupRowsModel::CountRole), 1);
    EXPECT_EQ(model->data(model->index(3), GroupRowsModel::CountRole), 2);
    EXPECT_EQ(model->data(model->index(3), GroupRowsModel::CollapsedRole), true);

    apply({row(A, 90), row(C, 40), row(B)});
    EXPECT_FALSE(model->sections().has_value());
    EXPECT_EQ(model->flatRowKeys(), (QStringList{flatKey(A), flatKey(C), flatKey(B)}));
}

TEST_F(GroupRows, RowRoles) {
    // The name starts with a flag made of two regional letters; the row gives the flag in a role
    // of its own, and the line's text is checked for Berlin only.
    const ConfigEntry pick{QStringLiteral("\U0001F1E9\U0001F1EA Berlin"), A};
    GroupRowsInputs in;
    in.selectedKey = QStringLiteral("auto:sub_1");
    in.status = VpnState::connected;
    in.internetOk = true;
    in.autoPick = pick;
    // A has a ping and is being measured again, so its latency must stay 90 while pinging is true;
    // C has no ping and reads -1.
    apply({row(A, 90, true), row(C)}, in);
    const QModelIndex autoRow = model->index(0);
    EXPECT_EQ(model->data(autoRow, GroupRowsModel::KindRole), QStringLiteral("auto"));
    EXPECT_EQ(model->data(autoRow, GroupRowsModel::TitleRole), en.t("autoRowTitle"));
    EXPECT_EQ(model->data(autoRow, GroupRowsModel::LineRole), QStringLiteral("liveNow"));
    EXPECT_TRUE(
        model->data(autoRow, GroupRowsModel::LineTextRole).toString().contains(QStringLiteral("Berlin")));
    EXPECT_EQ(model->data(autoRow, GroupRowsModel::FlagRole), QStringLiteral("\U0001F1E9\U0001F1EA"));
    EXPECT_EQ(model->data(autoRow, GroupRowsModel::SelectedRole), true);
    const QModelIndex first = model->index(1);
    EXPECT_EQ(model->data(first, GroupRowsModel::KindRole), QStringLiteral("server"));
    EXPECT_EQ(model->data(first, GroupRowsModel::TitleRole), QStringLiteral("a.example.com"));
    EXPECT_EQ(model->data(first, GroupRowsModel::UriRole), A);
    EXPECT_EQ(model->data(first, GroupRowsModel::LatencyRole), 90);
    EXPECT_EQ(model->data(first, GroupRowsModel::PingingRole), true);
    EXPECT_EQ(model->data(model->index(2), GroupRowsModel::LatencyRole), -1);
    EXPECT_TRUE(model->autoShown());

    // While selecting, a screen reader hears the tick, not the choice.
    GroupRowsInputs selecting;
    // A stays the chosen server and C alone is ticked, which pulls the two roles apart: A is
    // active but not selected, C is selected through its tick.
    selecting.selectedKey = A;
    selecting.selecting = true;
    selecting.checkedUris = {C};
    apply({row(A), row(C)}, selecting);
    EXPECT_EQ(model->data(model->index(1), GroupRowsModel::ActiveRole), true);
    EXPECT_EQ(model->data(model->index(1), GroupRowsModel::SelectedRole), false);
    EXPECT_EQ(model->data(model->index(2), GroupRowsModel::CheckedRole), true);
    EXPECT_EQ(model->data(model->index(2), GroupRowsModel::SelectedRole), true);
}

TEST_F(GroupRows, WhatEachLineOffers) {
    GroupRowsInputs sectioned;
    sectioned.groupByProtocol = true;
    GroupRowsInputs selecting;
    selecting.selecting = true;
    selecting.checkedUris = {A};
    const std::vector<PingedConfig> plain = {row(A, 90), row(kInfo), row(C, 40)};
    const std::vector<PingedConfig> measuring = {row(A, 90), row(kInfo), row(C, 40, true)};
    struct Case {
        const char* name;
        std::vector<PingedConfig> rows;
        GroupRowsInputs in;
        // Per line: kind, then "swipe", "menu", "mark" (its tick mark open) and "reader" (a
        // screen reader is offered "Ping") where they hold.
        QStringList offers;
    };
    // Swipe depends on selecting, while the offered ping also depends on the measurement: C being
    // measured keeps swipe and menu and loses reader. Under selecting, swipe and reader go and
    // mark comes, for C as for the ticked A.
    const Case cases[] = {
        {"the automatic row and an information note offer nothing; servers swipe, menu and ping",
         plain,
         {},
         {"auto", "info", "server swipe menu reader", "server swipe menu reader"}},
        {"a section's header offers nothing",
         plain,
         sectioned,
         {"auto", "info", "header", "server swipe menu reader", "header", "server swipe menu reader"}},
        {"while selecting no row swipes or pings, and every row's mark is open, ticked or not",
         plain,
         selecting,
         {"auto", "info", "server menu mark", "server menu mark"}},
        {"a row being measured still sits in the swipe but offers a reader no second ping",
         measuring,
         {},
         {"auto", "info", "server swipe menu reader", "server swipe menu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        apply(c.rows, c.in);
        QStringList offers;
        // The words are joined in a fixed order, swipe, menu, mark, reader, and the table must
        // write them in that order to match.
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex at = model->index(i);
            QString line = model->data(at, GroupRowsModel::KindRole).toString();
            if (model->data(at, GroupRowsModel::SwipeRole).toBool()) line += QStringLiteral(" swipe");
            if (model->data(at, GroupRowsModel::MenuRole).toBool()) line += QStringLiteral(" menu");
            if (model->data(at, GroupRowsModel::MarkRole).toBool()) line += QStringLiteral(" mark");
            if (model->data(at, GroupRowsModel::ReaderPingRole).toBool()) line += QStringLiteral(" reader");
            offers.append(line);
        }
        EXPECT_EQ(offers, c.offers);
    }
    // The view hears of the ping it lost when a measurement starts.
    SetUp();
    apply(plain);
    rec->take();
    apply(measuring);
    // The information line comes before the servers, so C is row 3, after the automatic row at 0,
    // the line at 1 and A at 2.
    EXPECT_EQ(rec->take(), (QStringList{"data 3-3", "published"}));
    EXPECT_EQ(model->roleNames().value(GroupRowsModel::ReaderPingRole), "readerPing");
    EXPECT_EQ(model->roleNames().value(GroupRowsModel::MarkRole), "mark");
    // A row whose tick and choice stay as they were still tells the view its swipe went.
    SetUp();
    apply({row(A, 90), row(C, 40)});
    rec->take();
    GroupRowsInputs other = selecting;
    // No ticks here, so entering selection changes neither the tick nor the choice of A and C; the
    // change lies in what the rows offer. Both rows change and lie side by side, so they come as
    // one range, 1-2, and the automatic row at 0 stays out of it.
    other.checkedUris = {};
    apply({row(A, 90), row(C, 40)}, other);
    EXPECT_EQ(rec->take(), (QStringList{"data 1-2", "published"}));
    EXPECT_FALSE(model->data(model->index(2), GroupRowsModel::SwipeRole).toBool());
}

// Updates one after another, and the signals each one sends.
TEST_F(GroupRows, SignalsOfEachUpdate) {
    GroupRowsInputs still;
    GroupRowsInputs holding;
    holding.holding = true;
    GroupRowsInputs grouped;
    grouped.groupByProtocol = true;
    GroupRowsInputs chosenA;
    chosenA.selectedKey = A;
    GroupRowsInputs chosenB;
    chosenB.selectedKey = B;
    GroupRowsInputs groupedHolding = grouped;
    groupedHolding.holding = true;

    struct Step {
        std::vector<PingedConfig> rows;
        GroupRowsInputs in;
        // The trailing underscore is needed because signals is a keyword macro in Qt. Ranges are
        // rows, both ends included, in the order sent; an empty list means the update sent none of
        // the recorded signals.
        QStringList signals_;
        QStringList keys;
        // True while a finger keeps a new order from being shown. Sections that hold for a running
        // measurement do not count: that step expects false.
        bool held;
        // Counts reorders let through since the model was made; inserts, removals, data changes
        // and resets in these steps leave it as it was.
        int epoch;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const QString autoK = QStringLiteral("auto:sub_1");
    // Measured sections: VLESS leads with 10 against 20. Then C comes before A in the rows given
    // and A, now 90, is still being measured: the epoch rises to 1, but the sections stay, so no
    // layout is sent. When the measurement ends, 20 beats 90, Trojan leads and the epoch is 2.
    // Under a finger, C's new ping of 5 is shown at once while its row stays, and letting go sends
    // the one layout. A list that loses B, gains D and swaps A and C is reset, with the epoch left
    // alone.
    const Case cases[] = {
        {"an unchanged update sends nothing",
         {{{row(A, 10), row(C, 20)},
           still,
           {QStringLiteral("insert 0-2"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C)},
           false,
           0},
          {{row(A, 10), row(C, 20)}, still, {}, {autoK, flatKey(A), flatKey(C)}, false, 0},
          {{row(A, 10), row(C, 20)}, holding, {}, {autoK, flatKey(A), flatKey(C)}, false, 0}}},
        {"a new latency changes that row only",
         {{{row(A, 10), row(C, 20), row(B, 30)},
           still,
           {QStringLiteral("insert 0-3"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C), flatKey(B)},
           false,
           0},
          {{row(A, 10), row(C, 25), row(B, 30)},
           still,
           {QStringLiteral("data 2-2"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C), flatKey(B)},
           false,
           0}}},
        // The rows are told the new epoch before the list is laid out anew, so each notes where
        // it stood.
        {"a reorder nobody holds moves the rows and raises the epoch",
         {{{row(A, 10), row(C, 20)},
           still,
           {QStringLiteral("insert 0-2"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C)},
           false,
           0},
          {{row(C, 5), row(A, 10)},
           still,
           {QStringLiteral("flip 0-2"), QStringLiteral("layout"), QStringLiteral("published")},
           {autoK, flatKey(C), flatKey(A)},
           false,
           1}}},
        {"a reorder under a finger waits; letting go moves once",
         {{{row(A, 10), row(C, 20)},
           still,
           {QStringLiteral("insert 0-2"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C)},
           false,
           0},
          {{row(C, 5), row(A, 10)},
           holding,
           {QStringLiteral("data 2-2"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C)},
           true,
           0},
          {{row(C, 5), row(A, 10)}, holding, {}, {autoK, flatKey(A), flatKey(C)}, true, 0},
          {{row(C, 5), row(A, 10)},
           still,
           {QStringLiteral("flip 0-2"), QStringLiteral("layout"), QStringLiteral("published")},
           {autoK, flatKey(C), flatKey(A)},
           false,
           1}}},
        {"a row that arrives under a finger is inserted at once",
         {{{row(A, 10), row(C, 20)},
           still,
           {QStringLiteral("insert 0-2"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C)},
           false,
           0},
          {{row(A, 10), row(B, 15), row(C, 20)},
           holding,
           {QStringLiteral("insert 2-2"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(B), flatKey(C)},
           false,
           0}}},
        {"a new choice changes the rows it leaves and reaches",
         {{{row(A, 10), row(C, 20), row(B, 30)},
           chosenA,
           {QStringLiteral("insert 0-3"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C), flatKey(B)},
           false,
           0},
          {{row(A, 10), row(C, 20), row(B, 30)},
           chosenB,
           {QStringLiteral("data 1-1"), QStringLiteral("data 3-3"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C), flatKey(B)},
           false,
           0}}},
        {"rows that left are removed, the automatic row with them",
         {{{row(A, 10), row(B, 15), row(C, 20)},
           still,
           {QStringLiteral("insert 0-3"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(B), flatKey(C)},
           false,
           0},
          {{row(A, 10), row(C, 20)},
           still,
           {QStringLiteral("remove 2-2"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(C)},
           false,
           0},
          {{row(C, 20)},
           still,
           {QStringLiteral("remove 0-1"), QStringLiteral("published")},
           {flatKey(C)},
           false,
           0}}},
        {"rows replaced and reordered at once reset the list",
         {{{row(A, 10), row(B, 15), row(C, 20)},
           still,
           {QStringLiteral("insert 0-3"), QStringLiteral("published")},
           {autoK, flatKey(A), flatKey(B), flatKey(C)},
           false,
           0},
          {{row(C, 1), row(D, 2), row(A, 3)},
           still,
           {QStringLiteral("reset"), QStringLiteral("published")},
           {autoK, flatKey(C), flatKey(D), flatKey(A)},
           false,
           0}}},
        {"sections hold while the group is measured and settle after",
         {{{row(A, 10), row(C, 20)},
           grouped,
           {QStringLiteral("insert 0-4"), QStringLiteral("published")},
           {autoK, kVlessHead, vlessKey(A), kTrojanHead, trojanKey(C)},
           false,
           0},
          {{row(C, 20), row(A, 90, true)},
           grouped,
           {QStringLiteral("flip 0-4"), QStringLiteral("data 2-2"), QStringLiteral("published")},
           {autoK, kVlessHead, vlessKey(A), kTrojanHead, trojanKey(C)},
           false,
           1},
          {{row(C, 20), row(A, 90)},
           grouped,
           {QStringLiteral("flip 0-4"), QStringLiteral("layout"), QStringLiteral("published")},
           {autoK, kTrojanHead, trojanKey(C), kVlessHead, vlessKey(A)},
           false,
           2}}},
        {"sections under a finger hold and tell so",
         {{{row(A, 10), row(C, 20)},
           grouped,
           {QStringLiteral("insert 0-4"), QStringLiteral("published")},
           {autoK, kVlessHead, vlessKey(A), kTrojanHead, trojanKey(C)},
           false,
           0},
          {{row(A, 90), row(C, 20)},
           groupedHolding,
           {QStringLiteral("data 2-2"), QStringLiteral("published")},
           {autoK, kVlessHead, vlessKey(A), kTrojanHead, trojanKey(C)},
           true,
           0},
          {{row(A, 90), row(C, 20)},
           grouped,
           {QStringLiteral("flip 0-4"), QStringLiteral("layout"), QStringLiteral("published")},
           {autoK, kTrojanHead, trojanKey(C), kVlessHead, vlessKey(A)},
           false,
           1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        int n = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(n++);
            const GroupRowsModel::Update u = apply(s.rows, s.in);
            EXPECT_EQ(rec->take(), s.signals_);
            EXPECT_EQ(keys(*model), s.keys);
            EXPECT_EQ(u.held, s.held);
            EXPECT_EQ(u.epoch, s.epoch);
            EXPECT_EQ(model->epoch(), s.epoch);
            EXPECT_EQ(u.changed, !s.signals_.isEmpty());
        }
    }
}

// Server rows and section headers carry the reorder count their faces slide by; the automatic
// row never slides.
TEST_F(GroupRows, RowsAndHeadersCarryTheEpochTheAutomaticRowNone) {
    GroupRowsInputs grouped;
    grouped.groupByProtocol = true;
    // Both servers are VLESS, so the one section holds A and B; swapping them below is a reorder
    // inside a section, which raises the epoch to 1.
    apply({row(A, 10), row(B, 20)}, grouped);
    apply({row(B, 5), row(A, 10)}, grouped);
    ASSERT_EQ(model->epoch(), 1);
    const QStringList shown = keys(*model);
    ASSERT_EQ(shown, (QStringList{QStringLiteral("auto:sub_1"), kVlessHead, vlessKey(B), vlessKey(A)}));
    for (int i = 0; i < model->rowCount(); ++i) {
        SCOPED_TRACE(shown[i].toStdString());
        // Row 0 stays at 0 although the flip signal's range covers it, as the steps above show
        // with flip 0-2.
        EXPECT_EQ(model->data(model->index(i), GroupRowsModel::FlipRole).toInt(), i == 0 ? 0 : 1);
    }
}

TEST_F(GroupRows, AMovedRowKeepsItsPlaceInTheView) {
    // A delegate under a finger holds a persistent index; after a move it must still point at
    // its row, not at whatever took its place.
    apply({row(A, 10), row(B, 20), row(C, 30)});
    // With the automatic row at 0, B stands at 2; putting C first makes the order C, A, B, and B
    // goes to 3. A model reset would make this index invalid, so the move has to come as a layout
    // change.
    QPersistentModelIndex b(model->index(2));
    ASSERT_EQ(b.data(GroupRowsModel::UriRole), B);
    apply({row(C, 1), row(A, 10), row(B, 20)});
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b.row(), 3);
    EXPECT_EQ(b.data(GroupRowsModel::UriRole), B);
}

TEST_F(GroupRows, KeysAskedLateAreTheRowsShown) {
    // Keys are spelled when first asked for, from the rows the last update was given: a held
    // order that came in another order must still spell the order shown.
    GroupRowsInputs held;
    held.holding = true;
    GroupRowsInputs sections;
    sections.groupByProtocol = true;
    GroupRowsInputs sectionsHeld = sections;
    sectionsHeld.holding = true;
    apply({row(A, 10), row(B, 20), row(C, 30)});
    // C now comes first in the rows given, but the finger keeps A, B, C on show; keys spelled
    // straight from the rows given would start with C.
    apply({row(C, 5), row(A, 10), row(B, 20)}, held);
    ASSERT_TRUE(model->flatRowKeys());
    EXPECT_EQ(*model->flatRowKeys(), QStringList({flatKey(A), flatKey(B), flatKey(C)}));
    // This update turns the list into sections and sets the order that the next one must hold:
    // VLESS with A and B, at 10 and 20, then Trojan with C at 30.
    apply({row(A, 10), row(B, 20), row(C, 30)}, sections);
    // B comes before A now, so VLESS keys taken from these rows would read B, A. VLESS stays first
    // either way, with 5 against 10.
    apply({row(B, 5), row(C, 10), row(A, 20)}, sectionsHeld);
    ASSERT_TRUE(model->sections());
    ASSERT_EQ(model->sections()->size(), 2u);
    EXPECT_EQ((*model->sections())[0].rowKeys, QStringList({vlessKey(A), vlessKey(B)}));
}

// A model updated again and again writes each update's rows over those of earlier ones: every
// role of every row is what a model made for that update alone shows, however the lines changed
// kind, place or number between them.
TEST(GroupRowsAgain, EachUpdateShowsWhatAFreshModelShows) {
    const Strings en{QLocale(QLocale::English)};
    struct Step {
        const char* name;
        std::vector<PingedConfig> rows;
        GroupRowsInputs in;
    };
    GroupRowsInputs sections;
    sections.groupByProtocol = true;
    GroupRowsInputs headed = sections;
    headed.groupHeader = true;
    headed.selectedKey = B;
    GroupRowsInputs folded = headed;
    folded.collapsedSections = {QStringLiteral("sub_1#p_Trojan")};
    GroupRowsInputs picking;
    picking.selecting = true;
    picking.checkedUris = {C};
    GroupRowsInputs automatic;
    automatic.selectedKey = QStringLiteral("auto:sub_1");
    // Neighbouring steps differ in kind and number of lines: sections come and go, one is folded,
    // a link repeats, the list empties and fills again. No step holds, and the one that measures
    // is flat, because an order kept from an earlier update would differ from what a fresh model
    // shows.
    const std::vector<Step> steps = {
        {"flat", {row(A, 30), row(B), row(C, 10)}, {}},
        {"an information line and sections", {row(kInfo), row(A, 30), row(C, 10), row(D, 50)}, sections},
        {"a group header and a selection", {row(A, 30), row(B, 20), row(C, 10)}, headed},
        {"a section folded", {row(A, 30), row(B, 20), row(C, 10), row(D)}, folded},
        {"a link twice while picking", {row(C, 10), row(A, 5), row(C, 10)}, picking},
        {"the automatic choice, measuring", {row(A, 40, true), row(B, 60), row(D, 20)}, automatic},
        {"flat again, fewer", {row(D)}, {}},
        {"none", {}, {}},
        {"all back", {row(kInfo), row(A, 30), row(B), row(C, 10), row(D, 50)}, headed},
    };
    // Lives through all the steps, so anything left over from an earlier row's roles would show
    // against the fresh model of the same step.
    GroupRowsModel kept;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        kept.update(group(st.rows), st.in, en);
        GroupRowsModel fresh;
        fresh.update(group(st.rows), st.in, en);
        ASSERT_EQ(kept.rowCount(), fresh.rowCount());
        for (int i = 0; i < fresh.rowCount(); ++i)
            for (int role = GroupRowsModel::KindRole; role <= GroupRowsModel::ReaderPingRole; ++role)
                EXPECT_EQ(kept.data(kept.index(i), role), fresh.data(fresh.index(i), role))
                    << "row " << i << " role " << kept.roleNames().value(role).toStdString();
    }
}

// A build asks each link once and carries the answers along; what it publishes is what the
// steps give when each asks the link itself by its text: the held order, the sections and the
// row keys, the slide number and the hold, build after build, for lists of every kind of link.
TEST(GroupRowsAgain, AsEachStepAskingTheLinksItself) {
    const Strings en{QLocale(QLocale::English)};
    const QString other = en.t("protoOther");
    struct Case {
        const char* name;
        QString groupId;
        std::vector<PingedConfig> rows;
    };
    const Case cases[] = {
        {"imported links of every kind",
         QStringLiteral("imported"),
         {row(A, 40), row(QStringLiteral("ovpn://Y2xpZW50Cg#office")), row(QStringLiteral("dns://1.1.1.1")),
          row(C, 10), row(server("ss", "s.example.com")),
          row(QStringLiteral("wireguard://k@w.example.com:51820#wg"))}},
        {"a subscription with its information line",
         QStringLiteral("sub_1"),
         {row(kInfo), row(A, 30), row(B), row(C, 20), row(D, 25)}},
        {"unknown schemes",
         QStringLiteral("sub_2"),
         {row(QStringLiteral("foo://x#x")), row(A), row(QStringLiteral("bar://y#y"), 5)}},
        {"duplicate links",
         QStringLiteral("sub_3"),
         {row(A, 30), row(C), row(A, 30), row(kInfo), row(kInfo), row(A)}},
    };
    for (const bool sectioned : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (sectioned ? ", by protocol" : ", flat"));
            // The list as it comes, re-sorted, re-sorted under a finger twice, released, a row gone.
            std::vector<PingedConfig> reversed(c.rows.rbegin(), c.rows.rend());
            // Rotation moves the first row to the end: A, B, C, D would become B, C, D, A. This
            // and the list with one row fewer need at least one row, which each case has.
            std::vector<PingedConfig> rotated = c.rows;
            std::rotate(rotated.begin(), rotated.begin() + 1, rotated.end());
            // A known ping goes up by one and a missing one becomes 501, so no row is left
            // unmeasured and the data changes together with the order.
            for (PingedConfig& r : rotated) r.ping = r.ping.value_or(500) + 1;
            std::vector<PingedConfig> fewer(c.rows.begin() + 1, c.rows.end());
            // The boolean is the finger. Two held steps in a row test that a hold lasts while the
            // rows given change, and the release gives the same rows again, so the finger going up
            // is the one difference.
            const std::pair<std::vector<PingedConfig>, bool> steps[] = {
                {c.rows, false}, {reversed, false}, {c.rows, true},
                {rotated, true}, {rotated, false},  {fewer, true},
            };
            // Both live through the six steps of a case: the model keeps its order from update to
            // update, the memory does the same for the steps called by hand, and the two must see
            // the same updates.
            GroupRowsModel model;
            OrderMemory memory;
            int n = 0;
            for (const auto& [rows, holding] : steps) {
                SCOPED_TRACE(n++);
                ConfigGroup g;
                g.id = c.groupId;
                g.name = QStringLiteral("Work");
                g.configs = rows;
                GroupRowsInputs in;
                in.groupByProtocol = sectioned;
                in.holding = holding;
                const GroupRowsModel::Update got = model.update(g, in, en);

                // Information lines are taken out before ordering, so they take no part in the
                // order, the sections or the server keys.
                std::vector<PingedConfig> servers;
                for (const PingedConfig& r : rows)
                    if (!RowLinkFacts::work(r.entry.uri).info) servers.push_back(r);
                // heldOrder runs first and the sections are made from the rows it returns; both
                // work on the one memory, so calling them in another order could give other epochs
                // and holds.
                HeldRows held = heldOrder(memory, servers, holding);
                bool anyHeld = held.held;
                if (sectioned) {
                    const StableSections want = stableProtocolSections(memory, held.rows, holding, other);
                    anyHeld = anyHeld || want.held;
                    ASSERT_TRUE(model.sections());
                    ASSERT_EQ(model.sections()->size(), want.sections.size());
                    for (size_t i = 0; i < want.sections.size(); ++i) {
                        const ProtocolSection& w = want.sections[i];
                        const QString key = sectionKey(c.groupId, w.label);
                        EXPECT_EQ((*model.sections())[i],
                                  (ShownSection{key, w.label, w.order, rowKeys(key, w.configs)}));
                    }
                } else {
                    ASSERT_TRUE(model.flatRowKeys());
                    EXPECT_EQ(*model.flatRowKeys(), rowKeys(c.groupId, held.rows));
                }
                EXPECT_EQ(got.epoch, memory.epoch);
                EXPECT_EQ(got.held, anyHeld);
            }
        }
    }
}

TEST(LinkMemo, AnswersAsWorkedOutAndKeepsNumbers) {
    struct Case {
        const char* name;
        QString link;
    };
    // The 35 given below is the length of this text without its closing zero. fromRawData makes a
    // string that points at this array instead of copying it, so the array has to outlive the
    // string.
    static const char16_t raw[] = u"trojan://pw@raw.example.com:443#raw";
    const Case cases[] = {
        {"a server", A},
        {"an information line", kInfo},
        {"a DNS entry", QStringLiteral("dns://1.1.1.1")},
        {"an OpenVPN link", QStringLiteral("ovpn://Y2xpZW50Cg#office")},
        {"an unknown scheme", QStringLiteral("foo://x")},
        {"a text over memory it does not own", QString::fromRawData(reinterpret_cast<const QChar*>(raw), 35)},
    };
    RowLinkFacts memo;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RowLinkFacts::Facts worked = RowLinkFacts::work(c.link);
        const RowLinkFacts::Facts first = memo.of(c.link);
        // Another text of the same content, at another address.
        const QString copy = QString(c.link.constData(), c.link.size());
        // Were the two texts at one address, the second question would not show that the memo
        // finds a link by its content.
        ASSERT_NE(copy.constData(), c.link.constData());
        const RowLinkFacts::Facts again = memo.of(copy);
        for (const RowLinkFacts::Facts& f : {first, again}) {
            EXPECT_EQ(f.info, worked.info);
            EXPECT_EQ(f.candidate, worked.candidate);
            EXPECT_EQ(f.protocol.label, worked.protocol.label);
            EXPECT_EQ(f.protocol.order, worked.protocol.order);
        }
        EXPECT_EQ(again.id, first.id);
        EXPECT_NE(first.id, 0u);
        // The protocol's number stands for the protocol worked out.
        EXPECT_EQ(memo.kind(first.kind).label, worked.protocol.label);
        EXPECT_EQ(memo.kind(first.kind).order, worked.protocol.order);
        EXPECT_EQ(again.kind, first.kind);
    }
    // One number per protocol: links of one protocol share it, of two protocols do not.
    EXPECT_EQ(memo.of(A).kind, memo.of(B).kind);
    EXPECT_NE(memo.of(A).kind, memo.of(C).kind);
    EXPECT_TRUE(RowLinkFacts::work(kInfo).info);
    EXPECT_FALSE(RowLinkFacts::work(QStringLiteral("dns://1.1.1.1")).candidate);
    EXPECT_FALSE(RowLinkFacts::work(QStringLiteral("ovpn://Y2xpZW50Cg#office")).candidate);
    EXPECT_TRUE(RowLinkFacts::work(A).candidate);
}

TEST(LinkMemo, PruningKeepsTheLinksInUse) {
    RowLinkFacts memo;
    std::vector<QString> gone;
    for (int i = 0; i < 300; ++i) gone.push_back(QStringLiteral("vless://u@h%1.example.com:443").arg(i));
    for (const QString& l : gone) memo.of(l);
    memo.prune(1);
    // One turn later only A is asked for; the rest go, A keeps its number, new links get new ones.
    const quint32 a = memo.of(A).id;
    memo.prune(1);
    // Asking here also counts as a use of A before the next prune; without it A would go unasked
    // for a whole turn.
    EXPECT_EQ(memo.of(A).id, a);
    memo.prune(1);
    // h7 was last asked for three prunes ago, so it comes back as a new link; its number must not
    // be the one A still holds.
    const quint32 back = memo.of(QStringLiteral("vless://u@h7.example.com:443")).id;
    EXPECT_NE(back, a);
    // A copy at another address with the same text must still find A's entry after the pruning.
    EXPECT_EQ(memo.of(QString(A.constData(), A.size())).id, a);
}

}  // namespace
}  // namespace harlix
