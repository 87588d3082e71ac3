// The focus on a remote, offscreen: with a pointer a click focuses a header button without drawing
// the focus; once a TV's shell has run, a click draws it too, in the accent's light colour that
// follows the settings, in every later window of the process. One program of its own, as that
// choice stays for the rest of the process.
#include "shell_views_fixture.h"

#include "design/tolmar_tokens.h"

#include <QMouseEvent>
#include <QPointer>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_App_ShellsPlugin)

namespace harlix {
namespace {

using namespace test;

void click(QQuickItem* item) {
    QQuickWindow* window = item->window();
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QMouseEvent down(QEvent::MouseButtonPress, at, item->window()->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, item->window()->mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &up);
}

struct Focus {
    bool active;
    bool drawn;
    QColor border;
};

Focus focusOf(QQuickItem* button) {
    QObject* look = button->findChild<QObject*>(QStringLiteral("shellIconButtonLook"));
    if (!look) return {button->hasActiveFocus(), false, {}};
    return {button->hasActiveFocus(), look->property("focused").toBool(),
            look->property("borderColor").value<QColor>()};
}

QColor accentLight() { return TolmarTokens::swatchColors(TolmarTokens::activeAccent).second; }

// Clicks the settings button of a desktop's shell and reads how its focus is drawn.
Focus clickSettingsOnADesktop() {
    ViewsHere here;
    QuickLoader view(kDashboard, QSize(1100, 700));
    EXPECT_TRUE(view.loaded());
    frames(view);
    QPointer<QQuickItem> settings = view.require("headerButton_settings");
    if (!settings) return {};
    click(settings);
    frames(view);
    EXPECT_EQ(here.screen.container.get(shellDestProvider), ShellDest::settings);
    // The header's new list keeps its buttons, so the focus stays on the pressed one.
    if (!settings) {
        ADD_FAILURE() << "the pressed button was made anew";
        return {};
    }
    return focusOf(settings);
}

TEST(RemoteFocus, DrawnAfterAClickOnceATvShellRan) {
    const Focus pointer = clickSettingsOnADesktop();
    EXPECT_TRUE(pointer.active);
    EXPECT_FALSE(pointer.drawn);
    EXPECT_EQ(pointer.border.alpha(), 0);

    {
        ViewsHere here(true);
        QuickLoader view(kDashboard, QSize(1920, 1080));
        ASSERT_TRUE(view.loaded());
        frames(view);
        QPointer<QQuickItem> settings = view.require("headerButton_settings");
        ASSERT_TRUE(settings);
        click(settings);
        frames(view);
        ASSERT_TRUE(settings) << "the pressed button was made anew";
        Focus tv = focusOf(settings);
        EXPECT_TRUE(tv.active);
        EXPECT_TRUE(tv.drawn);
        EXPECT_EQ(tv.border, accentLight());
        // A second click on the focused button keeps the focus drawn.
        click(settings);
        frames(view);
        ASSERT_TRUE(settings);
        EXPECT_TRUE(focusOf(settings).drawn);

        const AppAccent before = TolmarTokens::activeAccent;
        TolmarTokens::activeAccent = before == AppAccent::blue ? AppAccent::rose : AppAccent::blue;
        TolmarTokens::_refreshTokenReaders();
        frames(view);
        tv = focusOf(settings);
        EXPECT_NE(tv.border, TolmarTokens::swatchColors(before).second);
        EXPECT_EQ(tv.border, accentLight());
        TolmarTokens::activeAccent = before;
        TolmarTokens::_refreshTokenReaders();
    }

    const Focus later = clickSettingsOnADesktop();
    EXPECT_TRUE(later.active);
    EXPECT_TRUE(later.drawn);
}

}  // namespace
}  // namespace harlix
