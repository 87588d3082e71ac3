// The pairing panel's view offscreen over a scripted backend: the square beside the texts from
// 720 px and above them when narrower, the code and address as a screen reader reads them, and
// the offer's buttons pressed through the accessibility interface.
#include <QAccessible>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/providers/app_scope.h"
#include "design/motion.h"
#include "features/settings/strings_provider.h"
#include "features/tv/call_gate.h"
#include "features/tv/tv_pair_panel_state.h"
#include "support/quick_loader.h"

// Each test loads the real panel QML into a view whose providers are replaced. SetUp puts a
// container holding the scripted parts into AppScope, and the view is loaded after that. The panel
// then asks the backend for a session and waits on it. Whether `answer` is set decides what it
// ends up showing: the code with a held wait, or the offer. The tests find items by object name
// and read or press them through their accessible interfaces, and `added` shows what reached the
// backend.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_TvPlugin)

namespace harlix {
namespace {

// One session, and a wait that answers `answer` once, then holds until it is cancelled.
struct Backend {
    // Left empty, the first wait already holds and the panel stays on its code. It has to be set
    // before the view loads, because the first wait takes it.
    std::optional<TvPairResult> answer;
    std::vector<std::shared_ptr<test::CallGate>> holds;
    std::shared_ptr<int> held = std::make_shared<int>(0);

    // The body runs before the members are destroyed, so a wait that finishes during settle still
    // finds them in place.
    ~Backend() { test::settle(held); }
    // Name and address of each add, in call order.
    std::vector<std::pair<QString, QString>> added;

    // The code comes as six digits in a row, the blank seen on screen is the panel's. Expiry lies
    // 300 seconds ahead, far beyond the length of a test.
    static QCoro::Task<ApiResult<TvPairSession>> create() {
        co_return TvPairSession{QStringLiteral("s1"), QStringLiteral("482913"), QStringLiteral("tok"),
                                QStringLiteral("https://pair.example.com/p/s1"),
                                QDateTime::currentDateTime().addSecs(300)};
    }
    // Static with the backend as a plain parameter: parameters are kept in the coroutine's own
    // frame, so nothing depends on the lambda that made the call. The backend itself must outlive
    // the wait.
    static QCoro::Task<ApiResult<TvPairResult>> wait(Backend* b, HttpCancel cancel) {
        if (b->answer) {
            // Copied out before the reset, which would destroy the value a reference points to.
            // After the reset the next wait takes the holding path.
            TvPairResult r = *b->answer;
            b->answer.reset();
            co_return r;
        }
        const auto gate = std::make_shared<test::CallGate>();
        b->holds.push_back(gate);
        // Registered before the coroutine suspends, so a cancel during the hold has a gate to
        // open. The callback shares ownership of the gate.
        cancel.onCancel([gate] { gate->open(); });
        co_await test::heldUntilOpen(gate, b->held);
        co_return ApiException{QStringLiteral("cancelled"), std::nullopt,
                               HttpError{HttpError::Kind::Cancelled, {}, {}}};
    }
    static QCoro::Task<void> none() { co_return; }
    // Ignores the duration and finishes at once, so pauses the panel asks for cost the test no
    // real time.
    static QCoro::Task<void> pause(std::chrono::milliseconds, HttpCancel) { co_return; }

    TvPairParts parts() {
        TvPairParts p;
        p.create = [] { return create(); };
        p.wait = [this](TvPairSession, HttpCancel c) { return wait(this, std::move(c)); };
        p.now = [] { return QDateTime::currentDateTime(); };
        p.sleep = [](std::chrono::milliseconds ms, HttpCancel stop) { return pause(ms, std::move(stop)); };
        p.subsReady = [] { return none(); };
        p.subs = [] { return SubscriptionList{}; };
        // A coroutine that reads `this` through its closure. It has no await, and QCoro starts
        // tasks eagerly, so it is finished before the call returns.
        p.add = [this](QString name, QString url) -> QCoro::Task<SubResult<Subscription>> {
            added.emplace_back(name, url);
            // Fails after recording, so the test sees what was passed on and no subscription is
            // made.
            co_return SubResult<Subscription>::failed(SubFetchError::ofState("offline"));
        };
        p.remove = [](QString) -> QCoro::Task<bool> { co_return true; };
        p.pingNew = [](QSet<QString>) {};
        return p;
    }
};

// The panel fills the item, so the view's size is the panel's size and the width cases need no
// other layout.
const QByteArray kScene = R"(import QtQuick
import Harlix.Tv
Item { TvPairPanel { anchors.fill: parent } }
)";

class TvPairPanelView : public ::testing::Test {
protected:
    void SetUp() override {
        Motion::setAppMedia(MotionMedia{true});
        // The parts keep the address of `backend_`, which is why it is declared before the
        // container and destroyed after it.
        container_.override(tvPairPartsProvider, [this](ProviderRef&) {
            return std::make_shared<const TvPairParts>(backend_.parts());
        });
        // The expected texts, such as "Add", are English, so the machine's own locale must not
        // decide.
        container_.override(localeProvider, [](ProviderRef&) {
            return std::make_shared<const QLocale>(QStringLiteral("en"));
        });
        AppScope::set(&container_);
    }
    void TearDown() override {
        // Members are destroyed only after TearDown, so the global pointer is cleared while the
        // container still exists.
        AppScope::set(nullptr);
        Motion::setAppMedia(std::nullopt);
    }

    // Gives an empty name when the item has no accessible interface, so the comparison fails
    // instead of crashing.
    static QString accessibleName(QQuickItem* item) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
        return a ? a->text(QAccessible::Name) : QString();
    }
    static QAccessible::Role role(QQuickItem* item) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
        return a ? a->role() : QAccessible::NoRole;
    }

    Backend backend_;  // outlives the views
    ProviderContainer container_;
};

TEST_F(TvPairPanelView, TheSquareSitsBesideTheTextsFrom720AndAboveThemWhenNarrower) {
    struct Case {
        const char* name;
        QSize size;
        bool beside;
    };
    // The two widths on either side of the switch, so moving it by a single pixel fails one case.
    const Case cases[] = {{"719 wide", QSize(719, 600), false}, {"720 wide", QSize(720, 600), true}};
    for (const Case& c : cases) {
        test::QuickLoader view(kScene, c.size);
        ASSERT_TRUE(view.loaded()) << c.name;
        ASSERT_TRUE(view.waitFrame()) << c.name;
        QAccessible::setActive(true);
        QQuickItem* square = view.require("tvPairSquare");
        QQuickItem* title = view.require("tvPairTitle");
        ASSERT_TRUE(square && title) << c.name;
        const QPointF sq = square->mapToScene(QPointF(0, 0));
        const QPointF ti = title->mapToScene(QPointF(0, 0));
        if (c.beside) {
            // One pixel of slack for rounding: a title at x 40 and 300 wide needs the square to
            // start beyond 339.
            EXPECT_GT(sq.x(), ti.x() + title->width() - 1) << c.name << ": the square on the end side";
        } else {
            EXPECT_LT(sq.y() + square->height(), ti.y() + 1) << c.name << ": the square above";
        }
        EXPECT_EQ(role(square), QAccessible::Graphic) << c.name;
        // The reader hears the short address to type, while the session's own link ends in /p/s1.
        EXPECT_EQ(accessibleName(square), QStringLiteral("pair.example.com/tv")) << c.name;
        QQuickItem* code = view.require("tvPairCode");
        EXPECT_EQ(role(code), QAccessible::StaticText) << c.name;
        EXPECT_EQ(accessibleName(code), QStringLiteral("482 913")) << c.name;
        EXPECT_TRUE(view.require("tvPairQr")->isVisible()) << c.name;
    }
}

TEST_F(TvPairPanelView, TheOfferReadsLiterallyAndItsButtonsPressThroughAccessibility) {
    backend_.answer = TvPairResult{TvPairStatus::paired, QStringLiteral("https://sub.example.com/s"),
                                   QStringLiteral("<b>Home</b>")};
    test::QuickLoader view(kScene, QSize(1000, 600));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    QAccessible::setActive(true);
    QQuickItem* name = view.require("tvPairName");
    ASSERT_TRUE(name);
    // The tags must come through as characters between the quotes. The plain text format below
    // matters as much, since a rich text item would take them as markup.
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("\u00AB<b>Home</b>\u00BB"));
    EXPECT_EQ(name->property("textFormat").toInt(), int(Qt::PlainText));
    QQuickItem* add = view.require("tvPairPrimary");
    ASSERT_TRUE(add);
    EXPECT_EQ(role(add), QAccessible::Button);
    EXPECT_EQ(accessibleName(add), QStringLiteral("Add"));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(add);
    ASSERT_NE(a->actionInterface(), nullptr);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Fatal, because the next line indexes the first entry. One press must give exactly one add.
    ASSERT_EQ(backend_.added.size(), 1u);
    EXPECT_EQ(backend_.added[0].second, QStringLiteral("https://sub.example.com/s"));
    EXPECT_TRUE(view.waitFrame());
}

}  // namespace
}  // namespace harlix
