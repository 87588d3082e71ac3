#include "features/vpn/add/add_sheet_fixture.h"

#include "features/configs/configs_controller.h"
#include "features/configs/display_names.h"
#include "features/logs/log_buffer.h"
#include "features/vpn/editor/advanced_config_form_state.h"
#include "support/qr_pictures.h"
#include "support/test_paths.h"

#include <sys/stat.h>
#include <fstream>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace harlix {
namespace {

using test::vlessLink;

const QString a = vlessLink("198.51.100.1", "Berlin 1");
const QString b = vlessLink("198.51.100.2", "Berlin 2");
const QString c = vlessLink("198.51.100.3", "Berlin 3");
const QString three = a + QLatin1Char('\n') + b + QLatin1Char('\n') + c;
// A link without a name: the import gives it a fallback name and asks for one.
const QString nameless = QStringLiteral("socks5://198.51.100.20:1080");

class Sheet : public test::SheetBench {
protected:
    void SetUp() override {
        SheetBench::SetUp();
        start();
    }
    void withSubs(const std::vector<Json>& items) { start({{subsKey(), test::subsDoc(items)}}); }
};

struct ClipCase {
    const char* name;
    QString clip;
    bool accepted;
};

TEST_F(Sheet, TheSheetTakesTheClipboardOnlyWhenItLooksMeantForIt) {
    const std::vector<ClipCase> cases = {
        {"a share link", a, true},
        {"a bare resolver address", QStringLiteral("1.1.1.1"), false},
        {"a DNS link with a scheme", QStringLiteral("dns://1.1.1.1"), true},
        {"a subscription URL with none of the words and a short last segment",
         QStringLiteral("https://panel.example/a/b123"), false},
        {"the word in capitals in the path", QStringLiteral("https://panel.example/SUB/b123"), true},
        {"the word in the query", QStringLiteral("https://panel.example/a?Token=1"), true},
        {"a last segment of 16 token characters", QStringLiteral("https://panel.example/a/AbCdEf_-=1234567"),
         true},
        {"a last segment of 15", QStringLiteral("https://panel.example/a/AbCdEf_-=123456"), false},
        {"prose", QStringLiteral("lunch at noon?"), false},
    };
    for (const ClipCase& cc : cases) {
        SCOPED_TRACE(cc.name);
        clipboard->text_ = QStringLiteral("  ") + cc.clip + QStringLiteral("\n");
        // Built by hand so that every change from the first one is seen.
        sheet = std::make_unique<AddSheetState>(parts(), AddSheetOptions{});
        QStringList inputs;
        QObject::connect(sheet.get(), &AddSheetState::changed, [&] { inputs.append(sheet->input()); });
        sheet->start();
        idle();
        if (cc.accepted) {
            EXPECT_EQ(sheet->input(), cc.clip);
            EXPECT_TRUE(sheet->fromClipboard());
            EXPECT_TRUE(sheet->noteKeys().contains(QStringLiteral("fromClipboard")));
        } else {
            EXPECT_EQ(sheet->input(), QString());
            EXPECT_FALSE(sheet->fromClipboard());
            EXPECT_EQ(sheet->detected().kind, AddKind::none);
            // Not even for one change.
            EXPECT_FALSE(inputs.contains(cc.clip));
        }
    }
}

TEST_F(Sheet, TheClipboardIsLeftAloneWhenNotTheSheetsToRead) {
    clipboard->text_ = a;
    struct OpenCase {
        const char* name;
        AddSheetOptions options;
        bool secret;
        QString input;
    };
    const std::vector<OpenCase> cases = {
        {"the desktop dialog never reads it", AddSheetOptions{.asDialog = true}, false, QString()},
        {"a prefill goes in instead", AddSheetOptions{.prefill = b}, false, b},
        {"a password manager's secret", AddSheetOptions{}, true, QString()},
    };
    for (const OpenCase& oc : cases) {
        SCOPED_TRACE(oc.name);
        clipboard->textReads = 0;
        clipboard->secret_ = oc.secret;
        open(oc.options);
        idle();
        EXPECT_EQ(clipboard->textReads, 0);
        EXPECT_EQ(sheet->input(), oc.input);
        EXPECT_FALSE(sheet->fromClipboard());
    }
}

TEST_F(Sheet, WhatTheUserTypedWinsOverALateClipboard) {
    // Large enough to be classified off the event loop, so the user can type meanwhile.
    QString big;
    for (int i = 0; big.size() < 40 * 1024; ++i)
        big += vlessLink("198.51.100." + std::to_string(i % 250 + 1), "N" + std::to_string(i)) +
               QLatin1Char('\n');
    clipboard->text_ = big;
    sheet = std::make_unique<AddSheetState>(parts(), AddSheetOptions{});
    sheet->start();
    sheet->setInput(a);
    idle();
    test::settle();
    EXPECT_EQ(sheet->input(), a);
    EXPECT_EQ(sheet->detected().count, 1);
    EXPECT_FALSE(sheet->fromClipboard());
}

TEST_F(Sheet, OnlyTheNewestEditsVerdictCounts) {
    QString body;
    for (int i = 0; body.size() < 1024 * 1024; ++i)
        body += vlessLink("198.51.100." + std::to_string(i % 250 + 1), "N" + std::to_string(i)) +
                QLatin1Char('\n');
    open();
    sheet->setInput(body);
    EXPECT_TRUE(sheet->detecting());
    EXPECT_FALSE(sheet->canAdd());
    sheet->setInput(a);  // small: classified at once, and the big one's answer is dropped
    EXPECT_EQ(sheet->detected().count, 1);
    test::settle(60);
    idle();
    EXPECT_EQ(sheet->detected().count, 1);
    sheet->setInput(body);
    idle();
    EXPECT_GT(sheet->detected().count, 1000);
    // Over 2 MiB of UTF-8 is no input at all.
    sheet->setInput(QString(1024 * 1024 + 1, QChar(0x00e9)) + a);
    idle();
    EXPECT_EQ(sheet->detected().kind, AddKind::none);
}

TEST_F(Sheet, ProposedNamesAreUniqueAndStopOnceTyped) {
    const QString url = QStringLiteral("https://panel.example/sub/abc");
    const QString other = QStringLiteral("https://other.net/sub/xyz");
    const QString host = subNameFromHost(url);
    ASSERT_FALSE(host.isEmpty());
    withSubs({test::subEntry("s1", host.toStdString(), {}),
              test::subEntry("s2", host.toLower().toStdString() + " 2", {})});
    open();
    type(url);
    EXPECT_EQ(sheet->subName(), host + QStringLiteral(" 3"));
    EXPECT_TRUE(sheet->subNameFromHost());
    type(url + QStringLiteral("#Work"));
    EXPECT_EQ(sheet->subName(), QStringLiteral("Work"));
    EXPECT_FALSE(sheet->subNameFromHost());
    sheet->setSubName(QStringLiteral("Mine"));
    type(other);
    EXPECT_EQ(sheet->subName(), QStringLiteral("Mine"));
    // The clear button starts the proposals again.
    sheet->clear();
    type(other);
    EXPECT_EQ(sheet->subName(), subNameFromHost(other));
}

TEST_F(Sheet, WithEveryNumberTakenTheNameItselfIsProposed) {
    const QString url = QStringLiteral("https://panel.example/sub/abc");
    const std::string host = subNameFromHost(url).toStdString();
    std::vector<Json> items{test::subEntry("s1", host, {})};
    for (int n = 2; n <= 99; ++n)
        items.push_back(test::subEntry("s" + std::to_string(n), host + " " + std::to_string(n), {}));
    withSubs(items);
    open();
    type(url);
    EXPECT_EQ(sheet->subName().toStdString(), host);
}

TEST_F(Sheet, GroupNamesComeFromTheBatchElseTheNextNumber) {
    open();
    type(a);
    EXPECT_EQ(sheet->groupName(), QString());  // one configuration: no group proposed
    EXPECT_FALSE(sheet->groupable());
    type(three);
    EXPECT_EQ(sheet->groupName(), QStringLiteral("Berlin"));
    EXPECT_TRUE(sheet->saveAsGroup());
    test::await(imported->createGroup(QStringLiteral("G1")));
    test::await(imported->createGroup(QStringLiteral("G2")));
    test::await(imported->createGroup(QStringLiteral("G3")));
    type(vlessLink("198.51.100.4", "Oslo") + QLatin1Char('\n') + vlessLink("198.51.100.5", "Rome"));
    EXPECT_EQ(sheet->groupName(), QStringLiteral("Group 4"));
    sheet->setGroupName(QStringLiteral("Mine"));
    type(three);
    EXPECT_EQ(sheet->groupName(), QStringLiteral("Mine"));
}

TEST_F(Sheet, ANamelessLinkIsNamedThroughThePromptThenTheSheetCloses) {
    presenter->nameAnswers.push_back(QStringLiteral("  Home  "));
    open();
    type(nameless);
    add();
    ASSERT_EQ(presenter->prompts.size(), 1);
    EXPECT_FALSE(presenter->prompts.first().isEmpty());
    EXPECT_EQ(importedRemarks(), (std::vector<std::string>{"Home"}));
    EXPECT_TRUE(sheet->closed());
}

TEST_F(Sheet, ACancelledPromptKeepsTheFallbackName) {
    open();
    type(nameless);
    add();
    ASSERT_EQ(presenter->prompts.size(), 1);
    EXPECT_EQ(importedRemarks(), (std::vector<std::string>{presenter->prompts.first().toStdString()}));
    EXPECT_TRUE(sheet->closed());
}

TEST_F(Sheet, ThreeLinksBecomeANamedGroup) {
    open();
    type(three);
    add();
    EXPECT_EQ(importedRemarks(),
              (std::vector<std::string>{"Berlin 1 @Berlin", "Berlin 2 @Berlin", "Berlin 3 @Berlin"}));
    EXPECT_EQ(presenter->snacks,
              QStringList{QStringLiteral("addedToGroup: 3 configs added to \u00abBerlin\u00bb")});
    EXPECT_TRUE(sheet->closed());
}

TEST_F(Sheet, OpenedForAGroupTheBatchLandsThereUnlessNamedElsewhere) {
    const ImportGroup work = *test::await(imported->createGroup(QStringLiteral("Work")));
    struct GroupCase {
        const char* name;
        std::optional<bool> switchOn;
        QString groupName;
        std::string lands;
    };
    const std::vector<GroupCase> cases = {
        {"the switch starts off", std::nullopt, {}, "Work"},
        {"on with a name: that group", true, QStringLiteral("Trips"), "Trips"},
        {"on with an empty name: the sheet's group", true, QStringLiteral("   "), "Work"},
    };
    for (const GroupCase& gc : cases) {
        SCOPED_TRACE(gc.name);
        // Each removal publishes a new state: the ids are taken first.
        QStringList ids;
        for (const CustomConfig& cfg : imported->state()->configs) ids.append(cfg.id);
        for (const QString& id : ids) test::await(imported->remove(id));
        open(AddSheetOptions{.groupId = work.id});
        type(three);
        EXPECT_FALSE(sheet->saveAsGroup());
        if (gc.switchOn) {
            sheet->setSaveAsGroup(*gc.switchOn);
            sheet->setGroupName(gc.groupName);
        }
        add();
        EXPECT_TRUE(sheet->closed());
        ASSERT_EQ(imported->state()->configs.size(), 3u);
        for (const CustomConfig& cfg : imported->state()->configs)
            EXPECT_EQ(groupName(cfg.groupId), gc.lands);
    }
}

TEST_F(Sheet, AGroupOfTheSameNameInOtherCaseIsJoinedAndNeverRemoved) {
    test::await(imported->importDetailed(three));
    test::await(imported->createGroup(QStringLiteral("berlin")));
    open();
    type(three);
    add();
    EXPECT_EQ(message(), QStringLiteral("alreadyAdded"));
    EXPECT_FALSE(sheet->closed());
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"berlin"}));
}

TEST_F(Sheet, EverythingKnownAlreadyLeavesNoNewGroupBehind) {
    test::await(imported->importDetailed(three));
    open();
    type(three);
    add();
    EXPECT_EQ(message(), QStringLiteral("alreadyAdded"));
    EXPECT_EQ(sheet->messageText(), QStringLiteral("You already added this config"));
    EXPECT_TRUE(groupNames().empty());
    EXPECT_FALSE(sheet->closed());
    EXPECT_FALSE(sheet->busy());
    // The next classification clears the message.
    type(a);
    EXPECT_EQ(message(), QString());
}

TEST_F(Sheet, ADnsAddressAddsTheClassifiersLink) {
    open();
    type(QStringLiteral("1.1.1.1"));
    EXPECT_EQ(sheet->verdictKey(), QStringLiteral("dnsServer"));
    EXPECT_TRUE(sheet->noteKeys().contains(QStringLiteral("dnsOnlyWarning")));
    const QString link = sheet->detected().dnsUri;
    add();
    ASSERT_EQ(imported->state()->configs.size(), 1u);
    EXPECT_EQ(imported->state()->configs.front().uri, link);
    EXPECT_TRUE(sheet->closed());
}

TEST_F(Sheet, ASubscriptionClosesTheSheetOnceItsGroupIsListedAndIsKnownAsLive) {
    open();
    // Nothing answers there: the download goes on after the close and fails on its own.
    type(QStringLiteral("https://127.0.0.1:9/sub/abc"));
    sheet->setSubName(QStringLiteral("  My   panel "));
    QStringList groupsAtClose;
    QObject::connect(sheet.get(), &AddSheetState::closeRequested, [&] {
        for (const ConfigGroup& g : controller->current().groups) groupsAtClose.append(g.id);
    });
    sheet->submit();
    ASSERT_TRUE(test::spinUntil([&] { return sheet->closed(); }));
    ASSERT_EQ(subs->state()->size(), 1u);
    const Subscription added = subs->state()->front();
    EXPECT_EQ(added.name, QStringLiteral("My panel"));
    EXPECT_TRUE(added.userNamed);
    EXPECT_TRUE(groupsAtClose.contains(QStringLiteral("sub_") + added.id));
    EXPECT_TRUE(controller->liveAddedSubIds().contains(added.id));
}

TEST_F(Sheet, AFailedAddIsCaughtLoggedWithoutItsTextAndLeavesTheSheetOpen) {
    liveAdd = [](QString, QString, bool, std::function<void()>) -> QCoro::Task<void> {
        throw std::runtime_error("disk full");
        co_return;
    };
    LogBuffer::current()->clear();
    open();
    const QString url = QStringLiteral("https://user:hunter2@panel.example/sub/tok-445566");
    type(url);
    add();
    EXPECT_FALSE(sheet->closed());
    EXPECT_FALSE(sheet->busy());
    EXPECT_EQ(message(), QStringLiteral("addFailed"));
    EXPECT_EQ(sheet->messageText(), QStringLiteral("Could not save it. Try again."));
    EXPECT_EQ(sheet->input(), url);
    LogBuffer::current()->flushNow();
    int failures = 0;
    for (const LogEntry& e : *LogBuffer::current()->state()) {
        EXPECT_FALSE(e.text.contains(QStringLiteral("hunter2")) ||
                     e.text.contains(QStringLiteral("tok-445566")))
            << e.text.toStdString();
        failures += e.text.contains(QStringLiteral("failed"));
    }
    EXPECT_EQ(failures, 1);
}

TEST_F(Sheet, AnOpenVpnProfileNeedingCredentialsAsksBeforeClosing) {
    const QString profile = QString::fromStdString(test::fixtureText("openvpn/userpass_tcp.ovpn"));
    presenter->nameAnswers.push_back(std::nullopt);
    open();
    type(profile);
    ASSERT_EQ(sheet->detected().kind, AddKind::configs);
    add();
    EXPECT_EQ(presenter->credentials.size(), 1);
    EXPECT_TRUE(sheet->closed());
    EXPECT_EQ(imported->state()->configs.size(), 1u);
}

TEST_F(Sheet, NothingHappensForBlankOrUnknownText) {
    open();
    for (const QString& text : {QStringLiteral("   \n "), QStringLiteral("not a link")}) {
        type(text);
        EXPECT_FALSE(sheet->canAdd());
        add();
        EXPECT_TRUE(imported->state()->configs.empty());
        EXPECT_FALSE(sheet->closed());
    }
    type(QStringLiteral("   "));
    EXPECT_EQ(sheet->verdictKey(), QString());
}

// Manual entry.

void fillVless(AdvancedConfigFormState& form) {
    ASSERT_TRUE(form.setText(QStringLiteral("remark"), QStringLiteral("Hand made")));
    ASSERT_TRUE(form.setText(QStringLiteral("address"), QStringLiteral("edge.example.net")));
    ASSERT_TRUE(form.setText(QStringLiteral("authId"), QString::fromLatin1(test::kBenchUuid)));
}

TEST_F(Sheet, ABuiltConfigurationIsSavedOnceAndIntoTheSheetsGroup) {
    const ImportGroup work = *test::await(imported->createGroup(QStringLiteral("Work")));
    open(AddSheetOptions{.manual = true, .groupId = work.id});
    ASSERT_TRUE(sheet->manual());
    ASSERT_NE(sheet->form(), nullptr);
    fillVless(*sheet->form());
    test::await(sheet->_saveManualFromForm());
    EXPECT_TRUE(sheet->closed());
    EXPECT_EQ(importedRemarks(), (std::vector<std::string>{"Hand made @Work"}));
    // Again from a new sheet: already there.
    open(AddSheetOptions{.manual = true});
    fillVless(*sheet->form());
    test::await(sheet->_saveManualFromForm());
    EXPECT_FALSE(sheet->closed());
    EXPECT_EQ(message(), QStringLiteral("alreadyAdded"));
}

TEST_F(Sheet, InvalidFieldsSaveNothing) {
    open(AddSheetOptions{.manual = true});
    ASSERT_TRUE(sheet->form()->setText(QStringLiteral("address"), QString()));
    test::await(sheet->_saveManualFromForm());
    EXPECT_TRUE(imported->state()->configs.empty());
    EXPECT_FALSE(sheet->closed());
    EXPECT_FALSE(sheet->form()->formError().isEmpty());
}

TEST_F(Sheet, LeavingManualEntryKeepsThePasteViewAndPickingOpenVpnClearsTheMessage) {
    open();
    type(three);
    sheet->_showMsg(QStringLiteral("alreadyAdded"), QStringLiteral("x"));
    sheet->setManual(true);
    EXPECT_EQ(message(), QString());  // entering clears it
    ASSERT_TRUE(sheet->form()->pick(QStringLiteral("kind"), QStringLiteral("vmess")));
    sheet->setManual(false);
    EXPECT_EQ(sheet->form(), nullptr);
    EXPECT_EQ(sheet->input(), three);
    sheet->setManual(true);
    sheet->_showMsg(QStringLiteral("alreadyAdded"), QStringLiteral("x"));
    ASSERT_TRUE(sheet->form()->pick(QStringLiteral("kind"), QStringLiteral("openvpn")));
    test::settle();
    EXPECT_FALSE(sheet->manual());
    EXPECT_EQ(message(), QString());
}

// The desktop dialog.

TEST_F(Sheet, TheDialogBlocksWhatIsThereAndOffersTheRefresh) {
    withSubs({test::subEntry("s1", "Work", {}, "https://PANEL.example/sub/abc/")});
    test::await(imported->importDetailed(three));
    open(AddSheetOptions{.asDialog = true});
    EXPECT_EQ(sheet->previewNoteKeys(), QStringList{QStringLiteral("shellAddFormats")});
    EXPECT_FALSE(sheet->canAdd());
    type(three);
    EXPECT_EQ(sheet->previewTone(), QStringLiteral("warning"));
    EXPECT_EQ(sheet->previewNoteKeys(), QStringList{QStringLiteral("shellAddDupConfigs")});
    EXPECT_FALSE(sheet->canAdd());
    sheet->enter();
    idle();
    EXPECT_FALSE(sheet->closed());
    type(QStringLiteral("https://panel.example/sub/abc"));
    EXPECT_EQ(sheet->previewText(), QStringLiteral("Subscription  Work \u00b7 panel.example"));
    EXPECT_EQ(sheet->previewNoteKeys(), QStringList{QStringLiteral("shellAddDupSub")});
    EXPECT_FALSE(sheet->showsSubName());
    EXPECT_FALSE(sheet->canAdd());
    ASSERT_TRUE(sheet->offersRefresh());
    sheet->refreshIt();
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("sub_s1")});
    EXPECT_TRUE(sheet->closed());
    EXPECT_EQ(subs->state()->size(), 1u);
}

TEST_F(Sheet, EnterAddsOnlyWhatMayBeAdded) {
    open(AddSheetOptions{.asDialog = true});
    type(QStringLiteral("no link here"));
    EXPECT_EQ(sheet->previewTone(), QStringLiteral("bad"));
    sheet->enter();
    idle();
    EXPECT_FALSE(sheet->closed());
    type(a);
    EXPECT_EQ(sheet->previewTone(), QStringLiteral("good"));
    sheet->enter();
    idle();
    test::settle();
    EXPECT_TRUE(sheet->closed());
    EXPECT_EQ(importedRemarks(), (std::vector<std::string>{"Berlin 1"}));
}

TEST_F(Sheet, PasteAndPictureButtonsSayWhyNothingCame) {
    test::TempDir files;
    ASSERT_EQ(test::qrencodePng(files / "code.png", a.toStdString()), "");
    struct ButtonCase {
        const char* name;
        std::function<void()> arrange;
        bool picture;
        QString message;
        QString input;
    };
    const std::string fifo = (files / "pipe").string();
    const std::vector<ButtonCase> cases = {
        {"an empty clipboard",
         [&] { clipboard->text_ = std::nullopt; },
         false,
         QStringLiteral("shellPasteNothing"),
         {}},
        {"clipboard text", [&] { clipboard->text_ = QStringLiteral(" ") + b; }, false, {}, b},
        {"a picked picture with a code",
         [&] { presenter->picked = QString::fromStdString((files / "code.png").string()); },
         true,
         {},
         a},
        {"a picked FIFO",
         [&] {
             ::mkfifo(fifo.c_str(), 0600);
             presenter->picked = QString::fromStdString(fifo);
         },
         true,
         QStringLiteral("fileReadFailed"),
         {}},
        {"a picked text file has no code",
         [&] {
             std::ofstream(files / "a.txt") << "hello";
             presenter->picked = QString::fromStdString((files / "a.txt").string());
         },
         true,
         QStringLiteral("shellQrNone"),
         {}},
        {"a cancelled picker", [&] { presenter->picked = std::nullopt; }, true, {}, {}},
    };
    for (const ButtonCase& bc : cases) {
        SCOPED_TRACE(bc.name);
        bc.arrange();
        open(AddSheetOptions{.asDialog = true});
        if (bc.picture)
            test::await(sheet->_qrFromImage());
        else
            test::await(sheet->_pasteInto());
        idle();
        EXPECT_EQ(message(), bc.message);
        EXPECT_EQ(sheet->input(), bc.input);
    }
}

}  // namespace
}  // namespace harlix
