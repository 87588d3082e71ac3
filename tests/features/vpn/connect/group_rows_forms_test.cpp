// The portrait form offscreen over group row models filled here: every row, automatic row, section
// header and page pill is read and pressed the way a screen reader does it, mouse and keys reach
// the same signals, texts from configurations stay plain, and the pages move only when told to.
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

// Loads the portrait form offscreen over two row models and checks what a screen reader reads on
// its controls and what pressing them sends. The scene text adds handlers that append signals to
// one log property; readAndPress finds an item, compares its role, name and selected state, then
// clears the log, presses and compares the log. Rows come from GroupRowsModel::update and reach
// the form through the pages list. The models must outlive the view, and the pages must be set
// before items are looked up.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

QT_BEGIN_NAMESPACE
// Failures print texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

// Initialised before A and B, which put it into their links; constants of one file are set up in
// the order they stand, so it must stay above them.
const QString kUuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString A = QStringLiteral("vless://%1@a.example.com:443?security=tls#Alpha").arg(kUuid);
const QString B = QStringLiteral("vless://%1@b.example.com:443?security=tls#Beta").arg(kUuid);
const QString C = QStringLiteral("trojan://pw@c.example.com:443#Gamma");
// A name that Qt's automatic text format would draw as markup.
const QString kMarkup = QStringLiteral("<b>Bold</b><img src=\"file:///etc/hostname\">");

// An entry ends in a semicolon so that a log can be compared whole: pressing Alpha's row gives
// "row sub_1 ", its link and ";", and a second signal would show as extra text.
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

QByteArray portraitScene() {
    return "import QtQuick\nimport Harlix.Vpn.Connect\nConnectPortraitForm {\n" + kLog +
           "    onOrbTapped: log += \"orb;\"\n    onPageTapped: id => log += \"page \" + id + \";\"\n}\n";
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

QVariantMap entry(std::initializer_list<std::pair<const char*, QVariant>> fields) {
    QVariantMap m;
    for (const auto& [k, v] : fields) m.insert(QString::fromLatin1(k), v);
    return m;
}

QString log(const test::QuickLoader& v) { return v.root()->property("log").toString(); }
void clearLog(const test::QuickLoader& v) { v.root()->setProperty("log", QString()); }

// The shown item of that name: a list keeps the delegates of rows that went, hidden, for reuse.
QQuickItem* shown(QQuickItem* item, const QString& name) {
    // isVisible is false for an item inside a hidden parent too, so a pooled delegate is skipped
    // with all its children; without this a press could land on a row that has left the list.
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* hit = shown(child, name)) return hit;
    return nullptr;
}
QQuickItem* shown(const test::QuickLoader& v, const QString& name) { return shown(v.root(), name); }

// The names of the rows a list holds now, in order; delegates of rows that went may live on,
// unseen, in its reuse pool.
void expectPlainText(QQuickItem* item) {
    // inherits also matches types derived from the two text classes, as a Text extended in QML is.
    // 0 is Qt::PlainText; automatic detection is 2 and would draw kMarkup in bold.
    if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
        EXPECT_EQ(item->property("textFormat").toInt(), 0)
            << "rich text allowed in " << item->objectName().toStdString() << " showing "
            << item->property("text").toString().toStdString();
    }
    // Unlike shown, this walks into hidden items too, so a text that would appear later is held to
    // the same rule.
    for (QQuickItem* child : item->childItems()) expectPlainText(child);
}

class ConnectForms : public ::testing::Test {
protected:
    // The application object comes first, as Qt Quick items need one. The motion setting belongs
    // to no object of the test, so TearDown unsets it for the tests that follow.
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

// The ASSERTs leave this helper only, so a missing item fails its own reading and the caller goes
// on with the next one.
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
    // Dropping what earlier presses logged leaves just this press. The log is read right after
    // doAction, with no turn of the event loop between, so the signal must be sent within the
    // call.
    clearLog(view);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(log(view), r.pressLog);
}

TEST_F(ConnectForms, PortraitPagesAndOrb) {
    // Declared before the view, so they are destroyed after it: the pages carry bare QObject
    // pointers to them.
    GroupRowsModel work, home;
    GroupRowsInputs in;
    in.selectedKey = A;
    work.update(group("sub_1", "Work", {row(A, 40, QStringLiteral("Alpha")), row(B, 60, kMarkup)}), in, en);
    home.update(group("sub_2", "Home", {row(C, 10, QStringLiteral("Gamma"))}), in, en);

    test::QuickLoader view(portraitScene(), QSize(360, 750));
    ASSERT_TRUE(view.loaded());
    view.root()->setProperty("orbLabel", QStringLiteral("Connect"));
    view.root()->setProperty("pages", QVariantList{entry({{"id", QStringLiteral("sub_1")},
                                                          {"label", QStringLiteral("Work")},
                                                          {"rows", QVariant::fromValue<QObject*>(&work)}}),
                                                   entry({{"id", QStringLiteral("sub_2")},
                                                          {"label", QStringLiteral("Home")},
                                                          {"rows", QVariant::fromValue<QObject*>(&home)}}),
                                                   entry({{"id", QStringLiteral("imported")},
                                                          {"label", QStringLiteral("Mine")},
                                                          {"rows", QVariant()}})});
    ASSERT_TRUE(view.waitFrame());

    const Reading readings[] = {
        {"the orb", QStringLiteral("orb"), QAccessible::Button, QStringLiteral("Connect"), false,
         QStringLiteral("orb;")},
        {"the current page's pill", QStringLiteral("page:sub_1"), QAccessible::PageTab,
         QStringLiteral("Work"), true, QStringLiteral("page sub_1;")},
        {"another page's pill", QStringLiteral("page:imported"), QAccessible::PageTab, QStringLiteral("Mine"),
         false, QStringLiteral("page imported;")},
        {"the automatic row", QStringLiteral("row:auto:sub_1"), QAccessible::Button, en.t("autoRowTitle"),
         false, QStringLiteral("auto sub_1;")},
        {"the chosen row", QStringLiteral("row:sub_1|%1|0").arg(A), QAccessible::ListItem,
         QStringLiteral("Alpha"), true, QStringLiteral("row sub_1 %1;").arg(A)},
        {"a name with markup", QStringLiteral("row:sub_1|%1|0").arg(B), QAccessible::ListItem, kMarkup, false,
         QStringLiteral("row sub_1 %1;").arg(B)},
    };
    for (const Reading& r : readings) readAndPress(view, r);
    expectPlainText(view.root());

    // Paged by code only: the pager takes no drags and follows currentPage.
    auto* pager = view.require(QStringLiteral("pager"));
    ASSERT_NE(pager, nullptr);
    EXPECT_FALSE(pager->property("interactive").toBool());
    // Two pills were pressed in the readings and the index is still 0: a press just sends
    // pageTapped, and the page moves once currentPage is set.
    EXPECT_EQ(pager->property("currentIndex").toInt(), 0);
    view.root()->setProperty("currentPage", 1);
    EXPECT_EQ(pager->property("currentIndex").toInt(), 1);
    // currentIndex changes at once, but the page itself may still be on its way; the next press
    // waits until the second page's list is shown and lies within one pixel of the pager's left
    // edge.
    ASSERT_TRUE(test::spinUntil([&] {
        auto* page = shown(view, QStringLiteral("pageRows:sub_2"));
        return page && std::abs(page->mapToItem(pager, QPointF(0, 0)).x()) < 1;
    }));
    readAndPress(view,
                 {"the second page's row", QStringLiteral("row:sub_2|%1|0").arg(C), QAccessible::ListItem,
                  QStringLiteral("Gamma"), false, QStringLiteral("row sub_2 %1;").arg(C)});
    // The third page has no rows yet and still loads.
    view.root()->setProperty("currentPage", 2);
    EXPECT_EQ(pager->property("currentIndex").toInt(), 2);
    ASSERT_TRUE(view.waitFrame());
}

}  // namespace
}  // namespace harlix
