// The line note's view over a schedule on a virtual clock: nothing while the line is good or a
// tunnel is up, the level's text in the warning tone once it is trusted, read out as an alert.
#include <QFont>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <memory>

#include "core/providers/app_scope.h"
#include "design/motion.h"
#include "design/tolmar_tokens.h"
#include "features/vpn/blocks/line_note_state.h"
#include "support/line_note_parts.h"
#include "support/quick_loader.h"

// Checks the note both as drawn and as described to a screen reader, with measurements that answer
// weak at once and a clock moved by hand. One test builds the schedule in C++ and hands it to the
// QML view, then steps through time and tunnel states, waiting for a frame before it reads the
// items. The other lets QML make the schedule, so its clock and measurement must come from the
// provider container put in scope first.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)

namespace harlix {
namespace {

using std::chrono::milliseconds;

// `Accessible` is an attached object, so the root mirrors its values as plain properties that C++
// can read by name.
constexpr char kScene[] = R"(
import QtQuick
import Harlix.Vpn.Blocks
Item {
    property LineNoteState schedule: null
    readonly property int noteRole: note.Accessible.role
    readonly property string noteName: note.Accessible.name
    readonly property bool noteIgnored: note.Accessible.ignored
    LineNote { id: note; width: parent.width; schedule: parent.schedule; noteScale: 1.2 }
}
)";

class LineNoteView : public ::testing::Test {
protected:
    // With motion off there is no animation to wait for, so one frame per step is enough before
    // the height is read.
    void SetUp() override { Motion::setAppMedia(MotionMedia{true}); }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }
};

QCoro::Task<LineLevel> weakAtOnce() { co_return LineLevel::weak; }

TEST_F(LineNoteView, ShowsTheTrustedLevelOnlyWithoutATunnel) {
    test::QuickLoader view(QByteArray(kScene), QSize(360, 200));
    ASSERT_TRUE(view.loaded());
    auto clock = std::make_shared<VirtualLineNoteTimers>();
    LineNoteParts parts;
    parts.timers = clock;
    parts.measure = [] { return weakAtOnce(); };
    parts.strings = Strings(QLocale(QStringLiteral("en")));
    LineNoteState schedule(std::move(parts));
    schedule.start();
    QQuickItem* root = view.root();
    root->setProperty("schedule", QVariant::fromValue(&schedule));
    ASSERT_TRUE(view.waitFrame());

    auto* note = view.require("lineNote");
    auto* text = view.require("lineNoteText");
    ASSERT_TRUE(note && text);
    const QString weak = Strings(QLocale(QStringLiteral("en"))).t("lineWeak");
    struct Step {
        const char* name;
        int advanceTo;
        std::optional<VpnState> status;
        bool shows;
    };
    // One schedule goes through all the steps, each building on the one before. From the third on
    // the clock stays at 6000, so the tunnel state alone changes and the text comes back with no
    // new measurement.
    const Step steps[] = {
        {"before any measurement", 0, std::nullopt, false},
        {"one weak result is not trusted", 2000, std::nullopt, false},
        {"the second one is", 6000, std::nullopt, true},
        {"a tunnel coming up hides it", 6000, VpnState::connecting, false},
        {"and a running one", 6000, VpnState::connected, false},
        {"down again, it shows", 6000, VpnState::disconnected, true},
    };
    for (const Step& s : steps) {
        clock->advanceTo(milliseconds(s.advanceTo));
        if (s.status) schedule.setStatus(*s.status);
        ASSERT_TRUE(view.waitFrame()) << s.name;
        EXPECT_EQ(note->height() > 0, s.shows) << s.name;
        EXPECT_EQ(text->isVisible(), s.shows) << s.name;
        EXPECT_EQ(root->property("noteName").toString(), s.shows ? weak : QString()) << s.name;
        EXPECT_EQ(root->property("noteIgnored").toBool(), !s.shows) << s.name;
    }
    EXPECT_EQ(root->property("noteRole").toInt(), 0x08 /* Accessible.AlertMessage */);
    EXPECT_EQ(text->property("text").toString(), weak);
    EXPECT_EQ(text->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_EQ(text->property("color").value<QColor>(), TolmarTokens::warningTone());
    // 12.5 px times 1.2 is 15 px; 0.75 turns pixels into points at 96 dpi, which gives 11.25.
    EXPECT_DOUBLE_EQ(text->property("font").value<QFont>().pointSizeF(), 12.5 * 0.75 * 1.2)
        << "12.5 px x the note's scale";
    EXPECT_LE(text->property("lineCount").toInt(), 2);
    // `schedule` is declared after `view` and so is destroyed first; the scene has to let go of
    // the pointer before that.
    root->setProperty("schedule", QVariant());
    view.waitFrame();
}

// A note made by QML measures with the parts of the container in scope: a view test's stays
// off the network, and its checks follow the test's clock.
TEST_F(LineNoteView, MadeByQmlItTakesTheScopesParts) {
    auto clock = std::make_shared<VirtualLineNoteTimers>();
    auto measured = std::make_shared<int>(0);
    ProviderContainer container;
    container.override(lineNotePartsProvider, [clock, measured](ProviderRef&) {
        LineNoteParts parts = test::answeringLineNoteParts(clock);
        parts.measure = [measured] {
            ++*measured;
            return weakAtOnce();
        };
        return std::make_shared<const LineNoteParts>(parts);
    });
    // The note takes its parts from the container in scope, so this has to come before the scene
    // is loaded.
    AppScope::set(&container);
    {
        // The inner block ends the view, and the note with it, before the scope is cleared and the
        // container goes.
        test::QuickLoader view(
            "import QtQuick\nimport Harlix.Vpn.Blocks\nItem { LineNoteState { objectName: \"made\" } }\n",
            QSize(100, 100));
        ASSERT_TRUE(view.loaded());
        auto* made = view.root()->findChild<LineNoteState*>(QStringLiteral("made"));
        ASSERT_TRUE(made);
        // One millisecond early nothing may have been measured; the next step lands exactly on the
        // first check.
        clock->advanceTo(LineNoteState::kFirst - milliseconds(1));
        EXPECT_EQ(*measured, 0);
        clock->advanceTo(LineNoteState::kFirst);
        EXPECT_EQ(*measured, 1);
        clock->advanceTo(LineNoteState::kFirst + LineNoteState::kUnconfirmed);
        EXPECT_EQ(*measured, 2);
        EXPECT_EQ(made->key().toStdString(), "lineWeak");
    }
    // The container is a local, so the scope must not keep its address past this test.
    AppScope::set(nullptr);
}

}  // namespace
}  // namespace harlix
