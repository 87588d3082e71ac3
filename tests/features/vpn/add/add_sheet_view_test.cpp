/*
 * Drives the add sheet's QML body with a live sheet state and checks what a user and a screen
 * reader get from it. Each test loads the scene without a sheet, opens one through the fixture and
 * hands it to the scene's root, which makes the Loader build the body. Items are then found by
 * object name, presses go through their accessibility actions, and results are read from both the
 * items and the sheet state.
 */
#include "features/vpn/add/add_sheet_fixture.h"

#include "support/quick_loader.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlProperty>
#include <QtQml/QQmlExtensionPlugin>

// Static QML plugins are linked in only when something refers to them, and the scene's import
// fails without its module. The macros stay at global scope because they declare symbols that live
// there.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_AddPlugin)

namespace harlix {
namespace {

using test::vlessLink;

// The Loader stays inactive while sheet is null, so the body is not built without a state.
const QByteArray kScene = R"(
    import QtQuick
    import Harlix.Vpn.Add
    Item {
        id: root
        property AddSheetState sheet: null
        Loader {
            objectName: "face"
            anchors.fill: parent
            active: root.sheet !== null
            sourceComponent: AddSheetBody { sheet: root.sheet }
        }
    }
)";

class SheetView : public test::SheetBench {
protected:
    void SetUp() override {
        test::guiApp();
        SheetBench::SetUp();
        start();
    }
    // An item without a text property yields an empty string here, not a failure.
    QString text(test::QuickLoader& view, const char* name) {
        return view.require(QString::fromLatin1(name))->property("text").toString();
    }
};

TEST_F(SheetView, TheDialogShowsWhatTheTypedTextBecomesAndNamesItForAScreenReader) {
    test::QuickLoader view(kScene, QSize(560, 640));
    ASSERT_TRUE(view.loaded());
    open(AddSheetOptions{.asDialog = true});
    // The variant carries a plain pointer and the fixture keeps ownership; the view, a local, is
    // destroyed before the fixture.
    view.root()->setProperty("sheet", QVariant::fromValue(sheet.get()));
    ASSERT_TRUE(view.waitFrame());
    QQuickItem* input = view.require("addInput");
    QQuickItem* submit = view.require("addSubmit");
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(text(view, "addPreview"),
              TvStrings(QLocale(QLocale::English)).tvT(QStringLiteral("shellAddFormats")));
    const QString link = vlessLink("edge.example.net", "<b>Berlin</b>");
    input->setProperty("text", link);
    idle();
    EXPECT_EQ(sheet->input(), link);
    // Drawn as it is, never as markup.
    EXPECT_EQ(text(view, "addPreview"), QStringLiteral("VLESS  <b>Berlin</b> \u00b7 edge.example.net"));
    // The text property returns the raw string even when the item renders it as rich text, so the
    // comparison above cannot catch a bold Berlin; the format has to be checked too.
    EXPECT_EQ(view.require("addPreview")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_TRUE(submit->isEnabled());
    QAccessibleInterface* face =
        QAccessible::queryAccessibleInterface(view.require("face")->childItems().value(0));
    // value(0) gives null if the Loader built nothing, which ends up here as a null interface.
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Dialog);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Add a config or a subscription"));
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(input);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(submit);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    idle();
    test::settle();
    EXPECT_TRUE(sheet->closed());
    EXPECT_EQ(imported->state()->configs.size(), 1u);
}

TEST_F(SheetView, ManualEntryShowsTheProtocolForm) {
    test::QuickLoader view(kScene, QSize(560, 900));
    ASSERT_TRUE(view.loaded());
    open(AddSheetOptions{.manual = true});
    view.root()->setProperty("sheet", QVariant::fromValue(sheet.get()));
    ASSERT_TRUE(view.waitFrame());
    EXPECT_FALSE(view.require("addInput")->isVisible());
    EXPECT_EQ(text(view, "addSubmit"), QStringLiteral("Save"));
    // Cancelling the form leads back to the text input.
    QQuickItem* cancel = view.require("addCancel");
    QAccessible::queryAccessibleInterface(cancel)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(view.waitFrame());
    EXPECT_FALSE(sheet->manual());
    EXPECT_TRUE(view.require("addInput")->isVisible());
}

}  // namespace
}  // namespace harlix
