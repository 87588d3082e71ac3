// The desktop list over a real connect screen and the real stores: what its clicks, keys, menus,
// reorders and intake run, with scripted dialogs.
#include "features/vpn/connect/desktop/desktop_list.h"

#include "../actions_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace harlix::test {
namespace {

// The octet makes the address, so links with different octets are different servers. The name is
// the part after "#".
QString link(int octet, const char* name) {
    return QStringLiteral("vless://11111111-2222-3333-4444-555555555555@192.0.2.%1:443?encryption=none#%2")
        .arg(octet)
        .arg(QLatin1String(name));
}

// The world is declared first and so destroyed last: the list holds a plain pointer to its screen.
struct Desk {
    ActionsWorld world;
    qint64 now = 0;
    std::unique_ptr<DesktopList> desk;

    // Links and subscriptions are put in before this call. The screen's pointer is read only after
    // world.open(), and the section is chosen once the list is connected to the screen, so that
    // the list follows the change.
    void open(const QString& tab) {
        world.open();
        desk = std::make_unique<DesktopList>();
        // Time stands still unless a test changes now, which makes click gaps exact.
        desk->setClock([this] { return now; });
        desk->setScreen(world.screen.get());
        desk->setActions(world.actions);
        world.screen->goSection(tab);
        world.settleScreen();
    }
    // The pointer goes into the model's blocks and may dangle after the next plan, so tests look
    // the row up again after settling. It is null when no shown row has the link.
    const DesktopBlock* row(const QString& uri) const {
        for (const DesktopBlock& b : desk->model()->blocks())
            if (b.kind == DesktopBlock::Kind::row && b.uri == uri) return &b;
        return nullptr;
    }
    void settleUntil(const std::function<bool()>& done) {
        // The qualifier is needed: inside this struct the plain name means the member, which would
        // call itself. Each round settles the screen before it asks whether the condition holds.
        test::settleUntil([&] {
            world.settleScreen();
            return done();
        });
    }
};

TEST(DesktopList, TheMenuAtThePointAsksBeforeDeleting) {
    struct Case {
        const char* name;
        bool yes;
        bool kept;
    };
    for (const Case& c : {Case{"refused", false, true}, Case{"confirmed", true, false}}) {
        SCOPED_TRACE(c.name);
        Desk d;
        const QString a = link(1, "Alpha"), b = link(2, "Beta");
        d.world.importLinks({a, b});
        d.open(QStringLiteral("imported"));
        const DesktopBlock* row = d.row(a);
        ASSERT_NE(row, nullptr);
        // The scripted answers are used in order: the first picks "delete" in the menu, the second
        // answers the confirmation.
        d.world.run(d.desk->_openMenu(QPointF(40, 60), *row), {Json("delete"), Json(c.yes)});
        // An assertion, since the next lines index the first two dialogs.
        ASSERT_EQ(d.world.dialogKinds(), (QStringList{QStringLiteral("menu"), QStringLiteral("confirm")}));
        EXPECT_EQ(d.world.dialogsShown[0]["at"], Json::array({40.0, 60.0}));
        EXPECT_EQ(d.world.dialogsShown[1]["confirmLabel"], "Delete");
        // When refused, the link is there from the start and the wait ends in its first round;
        // when confirmed, it lasts until the store has dropped the link.
        d.settleUntil([&] { return d.world.importedLinks().contains(a) == c.kept; });
        EXPECT_EQ(d.world.importedLinks().contains(a), c.kept);
        EXPECT_TRUE(d.world.importedLinks().contains(b));
    }
}

TEST(DesktopList, DeleteOnAFocusedRowAsksFirst) {
    Desk d;
    const QString a = link(1, "Alpha");
    d.world.importLinks({a});
    d.open(QStringLiteral("imported"));
    const DesktopBlock* row = d.row(a);
    ASSERT_NE(row, nullptr);
    d.desk->list()->focusRow(row->key);
    // Set before the key is pressed, because the press itself starts the deletion and hands back
    // no task to run with answers. The test therefore waits on the store.
    d.world.dialogs->answers = {Json(true)};
    EXPECT_TRUE(d.desk->pressKey(Qt::Key_Delete, 0, QString()));
    d.settleUntil([&] { return !d.world.importedLinks().contains(a); });
    EXPECT_EQ(d.world.dialogKinds(), QStringList{QStringLiteral("confirm")});
    EXPECT_FALSE(d.world.importedLinks().contains(a));
}

// The limit itself is no longer a pair: a second click after 419 ms connects, after 420 ms it is
// another selection and the gate sees no call.
TEST(DesktopList, ClicksOnTheListsClock) {
    struct Case {
        const char* name;
        qint64 gap;
        int connects;
    };
    for (const Case& c : {Case{"419 ms connects", 419, 1}, Case{"420 ms selects twice", 420, 0}}) {
        SCOPED_TRACE(c.name);
        Desk d;
        const QString a = link(1, "Alpha");
        d.world.importLinks({a, link(2, "Beta")});
        d.open(QStringLiteral("imported"));
        const QString key = d.row(a)->key;
        d.now = 1000;
        d.desk->clickRow(key, 0);
        d.world.settleScreen();
        EXPECT_EQ(d.world.screen->selectedKeyText(), a);
        d.now += c.gap;
        // Looked up again because the first click selected the row and the list may have planned
        // since.
        d.desk->clickRow(d.row(a)->key, 0);
        d.world.settleScreen();
        EXPECT_EQ(int(d.world.gate->calls.size()), c.connects)
            << d.world.gate->calls.join(u';').toStdString();
    }
}

TEST(DesktopList, CtrlClickStartsASelectionAndTicksTheRow) {
    Desk d;
    const QString a = link(1, "Alpha"), b = link(2, "Beta");
    d.world.importLinks({a, b});
    d.open(QStringLiteral("imported"));
    // The modifier alone starts the selection: no mode was switched on before, and the clicked row
    // is ticked by the same click.
    d.desk->clickRow(d.row(a)->key, Qt::ControlModifier);
    d.world.settleScreen();
    EXPECT_EQ(d.world.screen->selectingTabName(), QStringLiteral("imported"));
    EXPECT_TRUE(d.row(a)->ticked);
    EXPECT_TRUE(d.desk->selectionBar());
    // While selecting, a plain click toggles another row.
    d.now = 5000;
    d.desk->clickRow(d.row(b)->key, 0);
    d.world.settleScreen();
    EXPECT_TRUE(d.row(b)->ticked);
}

// Each entry is known by its number "n". A group among the configs adds 3, and a second
// subscription adds 4; the order is compared as well.
TEST(DesktopList, TheAddMenuPerTab) {
    struct Case {
        const char* name;
        const char* tab;
        bool group;
        int subs;
        std::vector<int> entries;
    };
    const Case cases[] = {
        {"configs without groups", "imported", false, 0, {0, 1, 2}},
        {"configs with a group", "imported", true, 0, {0, 1, 2, 3}},
        {"one subscription", "subs", false, 1, {0, 1}},
        {"two subscriptions", "subs", false, 2, {0, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        // A null group name imports the link without a group.
        d.world.importLinks({link(1, "Alpha")}, c.group ? QStringLiteral("Work") : QString());
        Json subs = Json::array();
        for (int i = 0; i < c.subs; ++i)
            subs.push_back(subItem(QStringLiteral("s%1").arg(i), QStringLiteral("Sub %1").arg(i),
                                   QStringLiteral("https://sub.example/%1").arg(i), {link(10 + i, "S")}));
        if (c.subs) d.world.addSubs(subs);
        d.open(QLatin1String(c.tab));
        std::vector<int> shown;
        for (const QVariant& e : d.desk->addMenu())
            shown.push_back(e.toMap().value(QStringLiteral("n")).toInt());
        EXPECT_EQ(shown, c.entries);
    }
}

// The drop takes model indices and returns before its writes are done. Moving the first of three
// onto the last turns a, b, c into b, c, a.
TEST(DesktopList, ADropReordersTheGroupOnceAtATime) {
    Desk d;
    const QString a = link(1, "Alpha"), b = link(2, "Beta"), c = link(3, "Gamma");
    d.world.importLinks({a, b, c}, QStringLiteral("Work"));
    d.open(QStringLiteral("imported"));
    const DesktopListModel& m = *d.desk->model();
    const int from = m.indexOf(d.row(a)->key), to = m.indexOf(d.row(c)->key);
    ASSERT_TRUE(d.desk->dropRow(from, to));
    // No second drag while the first one's writes run: its indices count on the old order.
    EXPECT_TRUE(d.desk->reordering());
    EXPECT_FALSE(d.desk->dropRow(m.indexOf(d.row(b)->key), from));
    // Waits for both the flag and the stored order, as the end of the writes alone would not show
    // that they had the right result.
    d.settleUntil([&] { return !d.desk->reordering() && d.world.importedLinks().indexOf(a) == 2; });
    EXPECT_EQ(d.world.importedLinks(), (QStringList{b, c, a}));
    // The list follows the store with a delay of its own, so it gets a wait of its own.
    d.settleUntil(
        [&] { return d.row(a) && d.desk->model()->indexOf(d.row(a)->key) > m.indexOf(d.row(c)->key); });
    EXPECT_GT(d.desk->model()->indexOf(d.row(a)->key), d.desk->model()->indexOf(d.row(c)->key));
}

TEST(DesktopList, PasteAndDropOfferTheAddSheetOrSayNothing) {
    // The plugged functions capture nothing and read these when they run, so each step sets them
    // just before its call.
    static QString pasted;
    static std::optional<QString> dropped;
    // Unplugs the functions on each way out, also when an assertion returns early. Declared before
    // the desk, it runs after the desk is gone.
    struct Restore {
        ~Restore() { plugDesktopIntake({}); }
    } restore;
    plugDesktopIntake({
        []() -> QCoro::Task<QString> { co_return pasted; },
        [](QList<QUrl> urls, QString text) -> QCoro::Task<std::optional<QString>> {
            // Text dropped without files is used as it is. With files the result is whatever the
            // test put in dropped, and an empty optional means that they could not be read.
            if (urls.isEmpty()) co_return text;
            co_return dropped;
        },
        [](const QString& text) { return text.startsWith(QStringLiteral("vless://")); },
    });
    Desk d;
    d.open(QStringLiteral("imported"));
    QSignalSpy sheets(d.world.screen.get(), &ConnectScreenState::addSheetRequested);
    QSignalSpy toastStays(d.world.screen.get(), &ConnectScreenState::toastRequested);

    pasted = QStringLiteral("hello");
    d.world.run(d.desk->_smartPaste());
    EXPECT_EQ(d.world.toasts, QStringList{QStringLiteral("shellPasteNothing")});
    EXPECT_EQ(sheets.count(), 0);

    d.desk->dragEntered();
    // The overlay shows from the drag's entry until the drop, which has to clear it whatever the
    // drop contains.
    EXPECT_TRUE(d.desk->list()->dropHover());
    dropped = link(5, "Dropped");
    d.world.run(d.desk->_onDrop({QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))}, QString()));
    EXPECT_FALSE(d.desk->list()->dropHover());
    EXPECT_EQ(sheets.count(), 1);

    // A file that could not be read at all is named as such, not as an empty clipboard.
    d.world.toasts.clear();
    dropped = std::nullopt;
    d.world.run(d.desk->_onDrop({QUrl::fromLocalFile(QStringLiteral("/tmp/pipe"))}, QString()));
    EXPECT_EQ(d.world.toasts, QStringList{QStringLiteral("fileReadFailed")});
    // A file that was read but holds no link gets the same message as such a clipboard; only the
    // failed read has its own.
    dropped = QStringLiteral("hello");
    d.world.run(d.desk->_onDrop({QUrl::fromLocalFile(QStringLiteral("/tmp/x.txt"))}, QString()));
    EXPECT_EQ(d.world.toasts,
              (QStringList{QStringLiteral("fileReadFailed"), QStringLiteral("shellPasteNothing")}));
    EXPECT_EQ(sheets.count(), 1);
    // Each stays long enough to be read, not only for its entrance and exit.
    ASSERT_EQ(toastStays.count(), 3);
    // The third argument is how long the toast stays, in milliseconds. The spy still has all three
    // toasts, although the world's list was cleared in between.
    for (const QList<QVariant>& toast : toastStays)
        EXPECT_GE(toast.at(2).toInt(), 1000) << toast.at(0).toString().toStdString();
}

TEST(DesktopList, TouchHasNoDropOverlayAndALongPressSelects) {
    Desk d;
    const QString a = link(1, "Alpha");
    d.world.importLinks({a});
    d.open(QStringLiteral("imported"));
    // The same dragEntered() call raises the overlay for a pointer; with the pointer off it must
    // leave the flag alone.
    d.desk->setPointer(false);
    d.desk->dragEntered();
    EXPECT_FALSE(d.desk->list()->dropHover());
    d.desk->longPressRow(d.row(a)->key);
    d.world.settleScreen();
    EXPECT_EQ(d.world.screen->selectingTabName(), QStringLiteral("imported"));
}

// The form hands in its chrome; the list reads the input kind off it.
TEST(DesktopList, TheChromeSetsPointerInputAndTheBarsInset) {
    // One list without a screen serves all the cases, so setting the chrome must not need one. The
    // last case also shows that pointer input comes back after two chromes without it.
    DesktopList desk;
    struct Case {
        const char* name;
        ShellChrome chrome;
        bool pointer;
        double inset;
    };
    const Case cases[] = {{"touch", ShellChrome::touch, false, 14},
                          {"remote", ShellChrome::remote, false, 24},
                          {"pointer", ShellChrome::pointer, true, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk.setChrome(c.chrome);
        EXPECT_EQ(desk.pointer(), c.pointer);
        EXPECT_EQ(desk.barInset(), c.inset);
    }
}

TEST(DesktopList, TabOptionsCountTheShownTabs) {
    Desk d;
    d.world.importLinks({link(1, "Alpha")});
    d.open(QStringLiteral("imported"));
    const QStringList labels = d.desk->tabLabels();
    const QVariantList options = d.desk->tabOptions();
    // Both assertions guard the loop: equal sizes keep the index valid in each list, and at least
    // two labels make sure that something is compared.
    ASSERT_EQ(options.size(), labels.size());
    ASSERT_GE(labels.size(), 2);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // The value is the tab's position among the shown labels, so it has to count from 0
        // without gaps.
        EXPECT_EQ(options[i].toMap().value(QStringLiteral("value")).toInt(), int(i));
        EXPECT_EQ(options[i].toMap().value(QStringLiteral("label")).toString(), labels[i]);
    }
}

}  // namespace
}  // namespace harlix::test
