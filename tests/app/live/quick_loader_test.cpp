/*
 * Tests the QuickLoader helper itself on small QML texts. Each test builds a loader from the text
 * and a size, lets it draw, and then asks for the collected warnings, for items by object name or
 * for the number of frames swapped.
 */
#include "support/quick_loader.h"

#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// The module is linked in statically, and without this reference to its plugin class the linker
// may drop it, so that importing Harlix.App would fail.
Q_IMPORT_QML_PLUGIN(Harlix_AppPlugin)

namespace {

using harlix::test::QuickLoader;

// Every way a QML warning reaches the loader; each must be caught, or a screen test passes
// over a broken binding.
struct WarningCase {
    const char* name;
    const char* qml;
    const char* expected;  // a part of the warning's text
};

const WarningCase kWarningCases[] = {
    {"binding type error", "import QtQuick\nItem { width: undefinedThing.width }", "undefinedThing"},
    {"console warning", "import QtQuick\nItem { Component.onCompleted: console.warn('careful now') }",
     "careful now"},
    {"binding loop", "import QtQuick\nItem { width: height; height: width + 1 }", "Binding loop"},
    {"missing module", "import Harlix.NoSuchModule\nimport QtQuick\nItem {}", "NoSuchModule"},
    {"assigning a wrong type", "import QtQuick\nItem { Component.onCompleted: width = 'wide' }",
     "Cannot assign QString to double"},
};

TEST(QuickLoader, CatchesEveryKindOfQmlWarning) {
    for (const WarningCase& c : kWarningCases) {
        SCOPED_TRACE(c.name);
        QuickLoader loader(QByteArray(c.qml), QSize(200, 100));
        // Gives the scene time to run its bindings and completion handlers before the warnings are
        // read. The result is not checked, because the case with a missing module has no scene to
        // draw.
        loader.waitFrame();
        // The texts are joined because one mistake can raise several warnings, and the expected
        // part may be in any of them.
        const QStringList warnings = loader.takeWarnings();
        EXPECT_TRUE(warnings.join('\n').contains(QString::fromUtf8(c.expected)))
            << warnings.join('\n').toStdString();
    }
}

TEST(QuickLoader, FindsItemsByNameAndWaitsForFrames) {
    QuickLoader loader(QByteArray(R"(
import QtQuick
Rectangle {
    objectName: "root"
    color: "navy"
    Repeater {
        model: 3
        Rectangle { objectName: "cell" + index; width: 10; height: 10; x: index * 12 }
    }
    Loader { active: true; sourceComponent: Item { objectName: "later" } }
})"),
                       QSize(300, 200));
    ASSERT_TRUE(loader.loaded());
    EXPECT_EQ(loader.root()->size(), QSizeF(300, 200));
    EXPECT_NE(loader.require("cell2"), nullptr);  // a Repeater's delegate, not a QObject child
    // Three delegates are numbered from 0, so cell2 is the last and this name must give null.
    EXPECT_EQ(loader.find("cell3"), nullptr);
    EXPECT_NE(loader.waitFor("later"), nullptr);
    ASSERT_TRUE(loader.waitFrame());
    // Nothing in the scene changes between the two waits, so the count grows only if waitFrame
    // brings about a new frame and does not accept the one already shown.
    const int swapped = loader.framesSwapped();
    ASSERT_TRUE(loader.waitFrame());
    EXPECT_GT(loader.framesSwapped(), swapped);
    EXPECT_TRUE(loader.warnings().isEmpty()) << loader.warnings().join('\n').toStdString();
}

TEST(QuickLoader, ImportsModulesUnderTheResourcePrefix) {
    // The app's own module is built into this test and found at qrc:/qt/qml only.
    QuickLoader loader(QByteArray("import QtQuick\nimport Harlix.App\nItem { objectName: \"withApp\" }"),
                       QSize(100, 100));
    EXPECT_TRUE(loader.loaded());
    EXPECT_NE(loader.find("withApp"), nullptr);
}

}  // namespace
