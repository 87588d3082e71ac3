#include "core/state/notifier.h"
#include "core/state/selection.h"

#include "support/qt_app.h"

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>

namespace harlix {
namespace {

struct Pair {
    int a = 0;
    std::string b;
};

class PairNotifier final : public Notifier<Pair> {
public:
    PairNotifier() : Notifier<Pair>(Pair{}) {}
    void set(Pair p) { publish(std::move(p)); }
    int added = 0;

protected:
    void _listenerAdded() override { ++added; }
};

TEST(Notifier, ListenersAreConnectionsAndEachPublicationIsANewValue) {
    test::qtApp();
    auto n = std::make_shared<PairNotifier>();
    EXPECT_FALSE(n->hasListeners());
    const auto first = n->state();
    int heard = 0;
    {
        QObject listener;
        QObject::connect(n.get(), &NotifierBase::changed, &listener, [&] { ++heard; });
        EXPECT_TRUE(n->hasListeners());
        EXPECT_EQ(n->added, 1);
        n->set(Pair{1, "x"});
        EXPECT_EQ(heard, 1);
        EXPECT_NE(n->state(), first);
        EXPECT_EQ(first->a, 0) << "the earlier value is left as it was";
    }
    EXPECT_FALSE(n->hasListeners()) << "the listener went";
    n->dispose();
    EXPECT_FALSE(n->mounted());
    const auto last = n->state();
    n->set(Pair{2, "y"});
    EXPECT_EQ(n->state(), last);
}

TEST(Selection, PublishesOnlyWhenItsFieldChanges) {
    test::qtApp();
    auto source = std::make_shared<PairNotifier>();
    auto selected = std::make_shared<Selection<int>>(source, [](const Pair& p) { return p.a; });
    int heard = 0;
    QObject listener;
    QObject::connect(selected.get(), &NotifierBase::changed, &listener, [&] { ++heard; });
    source->set(Pair{0, "other field"});
    EXPECT_EQ(heard, 0);
    source->set(Pair{5, "other field"});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(selected->value(), 5);
    source->set(Pair{5, "again"});
    EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace harlix
