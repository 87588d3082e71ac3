// A tab body's model stepping between plans: a view that only follows the signals must end up with
// the new plan, rows it holds must follow their moves, and nothing resets the view.
#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "features/vpn/connect/desktop/desktop_list_model.h"

QT_BEGIN_NAMESPACE
// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");

PingedConfig row(const QString& name, const char* scheme, std::optional<int> ping) {
    return {
        {name, QStringLiteral("%1://%2@%3.example.com:443#%3").arg(QString::fromLatin1(scheme), kUuid, name)},
        ping,
        false};
}

// What a view knows: the keys and titles it read, kept only from the model's signals. Rows it
// holds as persistent indexes tell it where moved rows went.
class Mirror {
public:
    explicit Mirror(DesktopListModel& m) : m_(m) {
        read(0, m.rowCount() - 1, 0);
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, &ctx_,
                         [this](const QModelIndex&, int a, int b) {
                             read(a, b, a);
                             ++inserts;
                         });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, &ctx_,
                         [this](const QModelIndex&, int a, int b) {
                             rows_.erase(rows_.begin() + a, rows_.begin() + b + 1);
                             ++removes;
                         });
        QObject::connect(&m, &QAbstractItemModel::layoutAboutToBeChanged, &ctx_, [this] {
            held_.clear();
            for (size_t i = 0; i < rows_.size(); ++i) held_.emplace_back(m_.index(int(i)));
        });
        QObject::connect(&m, &QAbstractItemModel::layoutChanged, &ctx_, [this] {
            std::vector<Row> moved(rows_.size());
            for (size_t i = 0; i < rows_.size(); ++i) moved[size_t(held_[i].row())] = rows_[i];
            rows_ = std::move(moved);
            held_.clear();
            ++layouts;
        });
        QObject::connect(&m, &QAbstractItemModel::dataChanged, &ctx_,
                         [this](const QModelIndex& a, const QModelIndex& b) { read(a.row(), b.row(), -1); });
        QObject::connect(&m, &QAbstractItemModel::modelReset, &ctx_, [this] { ++resets; });
    }

    QStringList seen() const {
        QStringList out;
        for (const Row& r : rows_)
            out << r.key + QLatin1Char('=') + r.title + QLatin1Char('/') + QString::number(r.ping);
        return out;
    }

    int inserts = 0, removes = 0, layouts = 0, resets = 0;

private:
    struct Row {
        QString key, title;
        int ping = -1;
    };
    // Reads rows a..b; inserted at `at`, or overwritten in place when `at` is -1.
    void read(int a, int b, int at) {
        for (int i = a; i <= b; ++i) {
            const QModelIndex ix = m_.index(i);
            Row r{ix.data(DesktopListModel::KeyRole).toString(),
                  ix.data(DesktopListModel::TitleRole).toString(),
                  ix.data(DesktopListModel::PingRole).toInt()};
            if (at < 0)
                rows_[size_t(i)] = r;
            else
                rows_.insert(rows_.begin() + at + (i - a), r);
        }
    }

    DesktopListModel& m_;
    QObject ctx_;
    std::vector<Row> rows_;
    std::vector<QPersistentModelIndex> held_;
};

QStringList planWords(const DesktopPlan& plan) {
    QStringList out;
    for (const DesktopBlock& b : plan)
        out << b.key + QLatin1Char('=') + b.title + QLatin1Char('/') + QString::number(b.ping ? *b.ping : -1);
    return out;
}

class DesktopListModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (int g = 0; g < 3; ++g) {
            ConfigGroup group;
            group.id = QStringLiteral("sub_%1").arg(g);
            group.name = QStringLiteral("Group %1").arg(g);
            for (int i = 0; i < 12; ++i)
                group.configs.push_back(row(QStringLiteral("g%1n%2").arg(g).arg(i),
                                            i % 3 ? "vless" : "trojan",
                                            i % 4 ? std::optional<int>((i * 37) % 500) : std::nullopt));
            state.groups.push_back(group);
        }
        in.tab = DesktopTab::subs;
        in.configs = &state;
    }

    DesktopPlan plan() { return planDesktopTab(in, cache); }

    // Steps the model to the inputs' plan and checks the view saw the same.
    void step(const char* what) {
        SCOPED_TRACE(what);
        const DesktopPlan want = plan();
        model.apply(want);
        EXPECT_EQ(mirror->seen(), planWords(want));
        EXPECT_EQ(planWords(model.blocks()), planWords(want));
        EXPECT_EQ(mirror->resets, 0);
    }

    DesktopListModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<Mirror> mirror;
    ConfigsState state;
    DesktopListInputs in;
    DesktopLinkCache cache;
};

TEST_F(DesktopListModelTest, EveryStepEndsOnThePlan) {
    mirror = std::make_unique<Mirror>(model);
    step("first plan");
    const char* query = "g1n1";
    for (int n = 1; n <= int(qstrlen(query)); ++n) {
        in.searchText = QString::fromLatin1(query, n);
        step("typing");
    }
    for (int n = int(qstrlen(query)) - 1; n >= 0; --n) {
        in.searchText = QString::fromLatin1(query, n);
        step("erasing");
    }
    in.sortByPing = true;
    step("sort on");
    in.searchText = QStringLiteral("trojan");
    step("sorted search");
    in.searchText.clear();
    state.groups[1].configs[3].ping = 1;
    state.groups[0].configs[0].ping = 2;
    step("latencies republished while sorted");
    in.sortByPing = false;
    step("sort off: sections back");
    in.collapsed = {QStringLiteral("sub_2"), QStringLiteral("sub_0#p_VLESS")};
    step("collapsed");
    in.subFilter = QStringLiteral("sub_1");
    step("one group");
    state.groups.erase(state.groups.begin() + 1);
    step("its subscription deleted");
    state.groups.clear();
    step("no subscriptions");
    EXPECT_GT(mirror->inserts, 0);
    EXPECT_GT(mirror->removes, 0);
}

// Steps that take blocks out and put others in at once, or move them, where a walk along both
// plans would pair the wrong blocks.
// A step that hands back what it showed: the view sees the same steps, and the blocks handed
// back are the ones shown before, whether rows left, came, moved or only changed.
TEST_F(DesktopListModelTest, AStepKeepingTheOldHandsBackWhatWasShown) {
    mirror = std::make_unique<Mirror>(model);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"first plan", [] {}},
        {"a search keeping some", [&] { in.searchText = QStringLiteral("n1"); }},
        {"a search keeping one", [&] { in.searchText = QStringLiteral("g1n10"); }},
        {"erased", [&] { in.searchText.clear(); }},
        {"sorted", [&] { in.sortByPing = true; }},
        {"a latency", [&] { state.groups[0].configs[5].ping = 3; }},
        {"the same again", [] {}},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        const DesktopPlan before = model.blocks();
        const DesktopPlan want = plan();
        const DesktopPlan old = model.applyKeepingOld(DesktopPlan(want));
        EXPECT_EQ(old, before);
        EXPECT_EQ(model.blocks(), want);
        EXPECT_EQ(mirror->seen(), planWords(want));
    }
    EXPECT_EQ(mirror->resets, 0);
}

TEST_F(DesktopListModelTest, MixedStepsEndOnThePlan) {
    mirror = std::make_unique<Mirror>(model);
    step("first plan");
    in.subFilter = QStringLiteral("sub_0");
    step("one group");
    in.subFilter = QStringLiteral("sub_2");
    step("another group in its place");
    in.subFilter.clear();
    in.searchText = QStringLiteral("n1");
    step("all groups back, searched");
    in.searchText = QStringLiteral("n2");
    step("another search");
    std::swap(state.groups[0], state.groups[2]);
    step("groups swapped");
    in.searchText.clear();
    step("search erased over the new order");
}

TEST_F(DesktopListModelTest, SortingIsOneLayoutChangeThatCarriesHeldRows) {
    in.groupByProtocol = false;
    model.apply(plan());
    mirror = std::make_unique<Mirror>(model);
    const int at = model.indexOf(QStringLiteral("sub_1|") + state.groups[1].configs[5].entry.uri);
    ASSERT_GE(at, 0);
    const QPersistentModelIndex held(model.index(at));
    in.sortByPing = true;
    step("sort on");
    EXPECT_EQ(mirror->layouts, 1);
    EXPECT_EQ(mirror->inserts + mirror->removes, 0) << "a re-sort moves rows, it makes none";
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(held.data(DesktopListModel::TitleRole).toString(), QStringLiteral("g1n5"));
    EXPECT_NE(held.row(), at);
}

TEST_F(DesktopListModelTest, AKeystrokeRemovesAndInsertsRanges) {
    in.groupByProtocol = false;
    model.apply(plan());
    mirror = std::make_unique<Mirror>(model);
    in.searchText = QStringLiteral("g2");
    step("narrowed to the last group");
    // The chips stay; the first two groups go as two ranges or one, never row by row.
    EXPECT_LE(mirror->removes, 2);
    EXPECT_EQ(mirror->layouts, 0);
    in.searchText.clear();
    step("widened again");
    EXPECT_LE(mirror->inserts, 2);
}

TEST_F(DesktopListModelTest, ChangedRowsAreDataChanges) {
    in.groupByProtocol = false;
    model.apply(plan());
    mirror = std::make_unique<Mirror>(model);
    state.groups[2].configs[7].entry.remark = QStringLiteral("renamed");
    state.groups[2].configs[7].pinging = true;
    step("one row changed");
    EXPECT_EQ(mirror->inserts + mirror->removes + mirror->layouts, 0);
    EXPECT_EQ(model.get(model.indexOf(QStringLiteral("sub_2|") + state.groups[2].configs[7].entry.uri))
                  .value(QStringLiteral("title"))
                  .toString(),
              QStringLiteral("renamed"));
}

// A change names the roles that changed, so that a delegate updates only the bindings reading
// them; the roles of every block in the run, and no others.
TEST_F(DesktopListModelTest, ADataChangeNamesItsRoles) {
    using M = DesktopListModel;
    struct Case {
        const char* name;
        std::function<void(ConfigsState&)> change;
        QList<int> roles;
    };
    const std::vector<Case> cases = {
        {"a latency", [](ConfigsState& s) { s.groups[1].configs[2].ping = 7; }, {M::PingRole}},
        {"a measurement",
         [](ConfigsState& s) { s.groups[1].configs[2].pinging = true; },
         {M::ActionsRole, M::BusyRole, M::PingingRole}},  // and the group's header is busy, to cancel
        {"a remark and the next row's latency",
         [](ConfigsState& s) {
             s.groups[1].configs[2].entry.remark = QStringLiteral("renamed");
             s.groups[1].configs[3].ping = 8;
         },
         {M::TitleRole, M::PingRole}},
    };
    const ConfigsState initial = state;
    in.groupByProtocol = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state = initial;
        model.apply(plan());
        c.change(state);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.apply(plan());
        QList<int> roles;
        for (const QList<QVariant>& signal : changes)
            for (int r : signal.at(2).value<QList<int>>())
                if (!roles.contains(r)) roles.append(r);
        std::sort(roles.begin(), roles.end());
        EXPECT_EQ(roles, c.roles);
    }
}

// The pinned header over a row is worked out once per plan: after a step it must be the new
// plan's, and a step that changes nothing must not count as a change.
TEST_F(DesktopListModelTest, PinnedHeaderAndRevisionFollowEachStep) {
    const auto row = [this](int g, int i) {
        return model.indexOf(QStringLiteral("sub_%1|").arg(g) +
                             state.groups[size_t(g)].configs[size_t(i)].entry.uri);
    };
    const auto section = [this](int g, const char* label) {
        return model.indexOf(QStringLiteral("sub_%1#p_%2").arg(g).arg(QLatin1String(label)));
    };
    model.apply(plan());
    struct Step {
        const char* what;
        std::function<void()> change;
        bool changes;
        int g, i;            // the first visible row
        const char* pinned;  // its section's protocol label; null: no header pinned
    };
    const Step steps[] = {
        {"first plan", [] {}, false, 1, 1, "VLESS"},
        {"the same plan again", [] {}, false, 1, 1, "VLESS"},
        {"a section above collapsed", [this] { in.collapsed = {QStringLiteral("sub_0#p_VLESS")}; }, true, 1,
         0, "Trojan"},
        {"narrowed", [this] { in.searchText = QStringLiteral("g2n"); }, true, 2, 4, "VLESS"},
        {"sorted: no sections", [this] { in.sortByPing = true; }, true, 2, 4, nullptr},
    };
    int revision = model.revision();
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.change();
        model.apply(plan());
        EXPECT_EQ(model.revision() != revision, st.changes);
        revision = model.revision();
        const int at = row(st.g, st.i);
        ASSERT_GE(at, 0);
        EXPECT_EQ(model.pinnedAt(at), st.pinned ? section(st.g, st.pinned) : -1);
    }
    EXPECT_EQ(model.pinnedAt(-1), -1);
    EXPECT_EQ(model.pinnedAt(model.count()), -1);
}

}  // namespace
}  // namespace harlix
