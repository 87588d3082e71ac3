// The desktop form offscreen over group row models filled here: every row, automatic row, section
// header and tab is read and pressed the way a screen reader does it, mouse and keys reach the
// same signals and texts from configurations stay plain. The portrait form runs over a real state
// in its own test.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

#include <cmath>

#include "core/l10n/strings.h"
#include "design/motion.h"
#include "features/vpn/connect/group_rows_model.h"
#include "support/quick_loader.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

QT_BEGIN_NAMESPACE
// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString A = QStringLiteral("vless://%1@a.example.com:443?security=tls#Alpha").arg(kUuid);
const QString B = QStringLiteral("vless://%1@b.example.com:443?security=tls#Beta").arg(kUuid);
const QString C = QStringLiteral("trojan://pw@c.example.com:443#Gamma");
const QString kInfo = QStringLiteral("vless://%1@127.0.0.1:1?security=none#Traffic").arg(kUuid);
// A name that Qt's automatic text format would draw as markup.
const QString kMarkup = QStringLiteral("<b>Bold</b><img src=\"file:///etc/hostname\">");

const QByteArray kLog = R"(
    property string log: ""
    onRowTapped: (g, u) => log += "row " + g + " " + u + ";"
    onRowActivated: (g, u) => log += "activate " + g + " " + u + ";"
    onInfoTapped: (g, u) => log += "info " + g + ";"
    onAutoTapped: g => log += "auto " + g + ";"
    onBetterServerTapped: g => log += "better " + g + ";"
    onSectionToggled: k => log += "toggle " + k + ";"
    onPointerDown: log += "down;"
    onPointerUp: log += "up;"
)";

QByteArray desktopScene() {
    return "import QtQuick\nimport Harlix.Vpn.Connect\nConnectDesktopForm {\n" + kLog +
           "    onTabTapped: key => log += \"tab \" + key + \";\"\n}\n";
}

PingedConfig row(const QString& uri, std::optional<int> ping, QString remark) {
    return {{remark, uri}, ping, false};
}

ConfigGroup group(const char* id, const char* name, std::vector<PingedConfig> rows) {
    ConfigGroup g;
    g.id = QString::fromLatin1(id);
    g.name = QString::fromLatin1(name);
    g.configs = std::move(rows);
    return g;
}

QVariant objects(std::initializer_list<QObject*> list) {
    QVariantList out;
    for (QObject* o : list) out.append(QVariant::fromValue(o));
    return out;
}

QVariantMap entry(std::initializer_list<std::pair<const char*, QVariant>> fields) {
    QVariantMap m;
    for (const auto& [k, v] : fields) m.insert(QString::fromLatin1(k), v);
    return m;
}

QString log(const test::QuickLoader& v) { return v.root()->property("log").toString(); }
void clearLog(const test::QuickLoader& v) { v.root()->setProperty("log", QString()); }

// The shown item of that name: a list keeps the delegates of rows that went, hidden, for reuse.
QQuickItem* shown(QQuickItem* item, const QString& name) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* hit = shown(child, name)) return hit;
    return nullptr;
}
QQuickItem* shown(const test::QuickLoader& v, const QString& name) { return shown(v.root(), name); }

// The names of the rows a list holds now, in order; delegates of rows that went may live on,
// unseen, in its reuse pool.
QStringList listed(const test::QuickLoader& v, const QString& list) {
    QStringList names;
    QQuickItem* view = shown(v, list);
    if (!view) return names;
    const int count = view->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        names.append(item ? item->objectName() : QStringLiteral("?"));
    }
    return names;
}

// Every text item under the root is plain text.
void expectPlainText(QQuickItem* item) {
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        EXPECT_EQ(item->property("textFormat").toInt(), 0)
            << "rich text allowed in " << item->objectName().toStdString() << " showing "
            << item->property("text").toString().toStdString();
    }
    for (QQuickItem* child : item->childItems()) expectPlainText(child);
}

class ConnectForms : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Motion::setAppMedia(MotionMedia{true});
    }
    void TearDown() override { Motion::setAppMedia(std::nullopt); }

    Strings en{QLocale(QLocale::English)};
};

struct Reading {
    const char* name;
    QString object;
    QAccessible::Role role;
    QString accessibleName;
    bool selected;
    QString pressLog;  // what a press action sends
};

void readAndPress(test::QuickLoader& view, const Reading& r) {
    SCOPED_TRACE(r.name);
    QQuickItem* item = shown(view, r.object);
    ASSERT_NE(item, nullptr) << r.object.toStdString();
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(item);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), r.role);
    EXPECT_EQ(a11y->text(QAccessible::Name), r.accessibleName);
    EXPECT_EQ(a11y->state().selected, r.selected);
    QAccessibleActionInterface* actions = a11y->actionInterface();
    ASSERT_NE(actions, nullptr);
    clearLog(view);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(log(view), r.pressLog);
}

TEST_F(ConnectForms, DesktopReadAndPressed) {
    GroupRowsModel work, home;
    GroupRowsInputs in;
    in.groupHeader = true;
    in.groupByProtocol = true;
    in.selectedKey = B;
    work.update(group("sub_1", "Work",
                      {row(A, 40, QStringLiteral("Alpha")), row(kInfo, {}, QStringLiteral("Traffic")),
                       row(C, 90, kMarkup), row(B, 60, QStringLiteral("Beta"))}),
                in, en);
    home.update(group("sub_2", "Home", {row(C, 10, QStringLiteral("Gamma"))}), in, en);

    test::QuickLoader view(desktopScene(), QSize(700, 900));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty(
        "tabs",
        QVariantList{entry({{"key", QStringLiteral("subs")}, {"label", QStringLiteral("Subscriptions")}}),
                     entry({{"key", QStringLiteral("imported")}, {"label", QStringLiteral("Mine")}})});
    view.root()->setProperty("groups", objects({&work, &home}));
    ASSERT_TRUE(view.waitFrame());

    const QString vlessHead = QStringLiteral("row:sub_1#p_VLESS|head");
    const Reading readings[] = {
        {"a tab", QStringLiteral("tab:subs"), QAccessible::PageTab, QStringLiteral("Subscriptions"), true,
         QStringLiteral("tab subs;")},
        {"another tab", QStringLiteral("tab:imported"), QAccessible::PageTab, QStringLiteral("Mine"), false,
         QStringLiteral("tab imported;")},
        {"a group header folds its group", QStringLiteral("row:sub_1|group"), QAccessible::Button,
         QStringLiteral("Work"), false, QStringLiteral("toggle sub_1;")},
        {"the automatic row", QStringLiteral("row:auto:sub_1"), QAccessible::Button, en.t("autoRowTitle"),
         false, QStringLiteral("auto sub_1;")},
        {"an information row", QStringLiteral("row:sub_1|info|%1|0").arg(kInfo), QAccessible::ListItem,
         QStringLiteral("Traffic"), false, QStringLiteral("info sub_1;")},
        {"a section header", vlessHead, QAccessible::Button, QStringLiteral("VLESS"), false,
         QStringLiteral("toggle sub_1#p_VLESS;")},
        {"the chosen row", QStringLiteral("row:sub_1#p_VLESS|%1|0").arg(B), QAccessible::ListItem,
         QStringLiteral("Beta"), true, QStringLiteral("row sub_1 %1;").arg(B)},
        {"another row", QStringLiteral("row:sub_1#p_VLESS|%1|0").arg(A), QAccessible::ListItem,
         QStringLiteral("Alpha"), false, QStringLiteral("row sub_1 %1;").arg(A)},
        {"a name with markup is read as written", QStringLiteral("row:sub_1#p_Trojan|%1|0").arg(C),
         QAccessible::ListItem, kMarkup, false, QStringLiteral("row sub_1 %1;").arg(C)},
        {"the second group's row", QStringLiteral("row:sub_2#p_Trojan|%1|0").arg(C), QAccessible::ListItem,
         QStringLiteral("Gamma"), false, QStringLiteral("row sub_2 %1;").arg(C)},
    };
    for (const Reading& r : readings) readAndPress(view, r);
    expectPlainText(view.root());

    // The mouse: a click taps, a double click and Enter activate; pointers are reported.
    QQuickItem* beta = shown(view, QStringLiteral("row:sub_1#p_VLESS|%1|0").arg(B));
    ASSERT_NE(beta, nullptr);
    const QPoint at = beta->mapToScene(QPointF(beta->width() / 2, beta->height() / 2)).toPoint();
    clearLog(view);
    QTest::mouseClick(view.view(), Qt::LeftButton, {}, at);
    EXPECT_EQ(log(view), QStringLiteral("down;row sub_1 %1;up;").arg(B));
    clearLog(view);
    QTest::mouseDClick(view.view(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(log(view).contains(QStringLiteral("activate sub_1 %1;").arg(B))) << log(view).toStdString();
    beta->forceActiveFocus();
    clearLog(view);
    QTest::keyClick(view.view(), Qt::Key_Return);
    EXPECT_EQ(log(view), QStringLiteral("activate sub_1 %1;").arg(B));

    // A collapse, published by the model, leaves the header and takes the rows away.
    in.collapsedSections = {QStringLiteral("sub_1#p_VLESS")};
    work.update(group("sub_1", "Work",
                      {row(A, 40, QStringLiteral("Alpha")), row(kInfo, {}, QStringLiteral("Traffic")),
                       row(C, 90, kMarkup), row(B, 60, QStringLiteral("Beta"))}),
                in, en);
    ASSERT_TRUE(view.waitFrame());
    const QStringList rows = listed(view, QStringLiteral("rows"));
    EXPECT_TRUE(rows.contains(vlessHead)) << rows.join(u' ').toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral("row:sub_1#p_VLESS|%1|0").arg(B)))
        << rows.join(u' ').toStdString();
}

TEST_F(ConnectForms, DesktopBetterServer) {
    GroupRowsModel work;
    GroupRowsInputs in;
    in.selectedKey = QStringLiteral("auto:sub_1");
    in.status = VpnState::connected;
    in.internetOk = false;
    work.update(
        group("sub_1", "Work", {row(A, 40, QStringLiteral("Alpha")), row(B, 60, QStringLiteral("Beta"))}), in,
        en);
    test::QuickLoader view(desktopScene(), QSize(700, 600));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("groups", objects({&work}));
    ASSERT_TRUE(view.waitFrame());
    readAndPress(view, {"the automatic row, chosen", QStringLiteral("row:auto:sub_1"), QAccessible::Button,
                        en.t("autoRowTitle"), true, QStringLiteral("auto sub_1;")});
    readAndPress(view, {"its better-server offer", QStringLiteral("better:sub_1"), QAccessible::Button,
                        en.t("betterServer"), false, QStringLiteral("better sub_1;")});
}

TEST_F(ConnectForms, DesktopDropsAGroupThatGoes) {
    // The state prunes the model of a subscription that went; the list must not keep its rows.
    auto work = std::make_unique<GroupRowsModel>();
    GroupRowsModel home;
    work->update(group("sub_1", "Work", {row(A, 40, QStringLiteral("Alpha"))}), {}, en);
    home.update(group("sub_2", "Home", {row(C, 10, QStringLiteral("Gamma"))}), {}, en);
    test::QuickLoader view(desktopScene(), QSize(700, 600));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("groups", objects({work.get(), &home}));
    ASSERT_TRUE(view.waitFrame());
    ASSERT_NE(shown(view, QStringLiteral("row:sub_1|%1|0").arg(A)), nullptr);
    work.reset();
    ASSERT_TRUE(view.waitFrame());
    EXPECT_EQ(listed(view, QStringLiteral("rows")), (QStringList{QStringLiteral("row:sub_2|%1|0").arg(C)}));
}

}  // namespace
}  // namespace harlix
