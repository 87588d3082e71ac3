// The add sheet's subscription adds against a real panel: nginx on 127.0.0.2 serving the links,
// the real lists controller downloading them.
#include "features/vpn/add/add_sheet_fixture.h"

#include "features/configs/configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/logs/log_buffer.h"
#include "support/nginx_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace harlix {
namespace {

const char* kLinkA = "vless://b831381d-6324-4d53-ad4f-8cda48b30811@198.51.100.9:443?security=tls#Panel%20A";
const char* kLinkB = "vless://c941381d-6324-4d53-ad4f-8cda48b30811@198.51.100.10:443?security=tls#Panel%20B";

// /slow sends its 40 links (4 KB) at 1 KB a second, titled; /file/NAME is whatever put() wrote,
// no headers.
std::vector<test::NginxServer::Site> panelSites() {
    test::NginxServer::Site site;
    site.directives =
        "location = /slow { default_type text/plain; add_header profile-title \"Slow Panel\" always; "
        "limit_rate 1k; alias @ROOT@/slow.txt; }\n"
        "location /file/ { default_type text/plain; alias @ROOT@/; }\n";
    return {site};
}

QStringList slowLinks() {
    QStringList links;
    for (int i = 1; i <= 40; ++i)
        links.append(
            QStringLiteral(
                "vless://b831381d-6324-4d53-ad4f-8cda48b308%1@198.51.100.%2:443?security=tls#Slow-%2")
                .arg(i, 2, 10, QLatin1Char('0'))
                .arg(i));
    return links;
}

class LiveAdd : public test::SheetBench {
protected:
    void SetUp() override {
        SheetBench::SetUp();
        ASSERT_TRUE(nginx.ok()) << nginx.error();
        nginx.put("slow.txt", (slowLinks().join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString());
        start();
        scripted.autoAnswer = [](test::ScriptedBatch&) {};  // measuring ends at once, without results
    }
    QString url(const std::string& path) const { return QString::fromStdString(nginx.origin() + path); }
    const Subscription* stored(const QString& id) const {
        for (const Subscription& s : *subs->state())
            if (s.id == id) return &s;
        return nullptr;
    }
    bool requested(const std::string& line) const {
        const std::vector<std::string> lines = nginx.requests();
        return std::count(lines.begin(), lines.end(), line) > 0;
    }

    test::NginxServer nginx{panelSites()};
};

TEST_F(LiveAdd, TheSheetClosesOnceTheNewGroupIsListedAndTheDownloadGoesOn) {
    open();
    type(url("/slow"));
    ASSERT_EQ(sheet->kindName(), QStringLiteral("subLink"));
    EXPECT_FALSE(sheet->subName().isEmpty());
    sheet->submit();
    ASSERT_TRUE(waitFor([&] { return sheet->closed(); }));
    // Closed while the panel has not answered yet: the group is there, empty.
    ASSERT_EQ(subs->state()->size(), 1u);
    const QString id = subs->state()->front().id;
    EXPECT_TRUE(controller->liveAddedSubIds().contains(id));
    EXPECT_TRUE(stored(id)->configUris.isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return !stored(id)->configUris.isEmpty(); }, 15000));
    EXPECT_EQ(stored(id)->configUris, slowLinks());
    // The proposed name came from the host and was never touched: the panel's title takes its place.
    EXPECT_EQ(stored(id)->name, QStringLiteral("Slow Panel"));
    EXPECT_TRUE(requested("GET /slow"));
}

TEST_F(LiveAdd, RefreshItInsteadDownloadsTheStoredSubscriptionAgain) {
    nginx.put("panel.txt", std::string(kLinkA) + "\n");
    auto c = controller;
    std::vector<QCoro::Task<bool>> refreshes;
    refreshWith = [c, &refreshes](QString groupId) { refreshes.push_back(c->refreshGroup(groupId)); };
    // The first add, through the sheet, downloads version one.
    open();
    type(url("/file/panel.txt"));
    sheet->submit();
    ASSERT_TRUE(waitFor([&] { return sheet->closed(); }));
    ASSERT_EQ(subs->state()->size(), 1u);
    const QString id = subs->state()->front().id;
    ASSERT_TRUE(test::spinUntil([&] { return !stored(id)->configUris.isEmpty(); }, 15000));
    ASSERT_EQ(stored(id)->configUris, QStringList{QString::fromLatin1(kLinkA)});

    // The panel changes; the dialog sees the same link (spaced differently) as there already.
    nginx.put("panel.txt", std::string(kLinkA) + "\n" + kLinkB + "\n");
    open(AddSheetOptions{.asDialog = true});
    type(QStringLiteral("  ") + url("/file/panel.txt") + QStringLiteral("\n"));
    ASSERT_TRUE(sheet->offersRefresh());
    EXPECT_EQ(sheet->preview().duplicateOf, std::optional<QString>(id));
    EXPECT_FALSE(sheet->canAdd());
    sheet->refreshIt();
    EXPECT_TRUE(sheet->closed());
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("sub_") + id});
    ASSERT_TRUE(test::spinUntil([&] { return stored(id)->configUris.size() == 2; }, 15000));
    EXPECT_EQ(stored(id)->configUris,
              (QStringList{QString::fromLatin1(kLinkA), QString::fromLatin1(kLinkB)}));
    EXPECT_EQ(subs->state()->size(), 1u);
    for (auto& r : refreshes) test::await(std::move(r));
    const std::vector<std::string> lines = nginx.requests();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /file/panel.txt"), 2);
}

struct SecretCase {
    const char* name;
    bool asDialog;
    const char* path;  // under the panel's origin, with the secrets in it
};

TEST_F(LiveAdd, ASubscriptionLinkFullOfSecretsShowsAndLogsNoneOfThem) {
    nginx.put("secret.txt", std::string(kLinkA) + "\n");
    const QStringList secrets = {QStringLiteral("alice"), QStringLiteral("s3cr3tpw"),
                                 QStringLiteral("T0KEN9876"), QStringLiteral("K3YVALUE55")};
    const std::vector<SecretCase> cases = {
        {"the sheet", false, "/file/secret.txt?token=T0KEN9876&key=K3YVALUE55"},
        {"the dialog", true, "/file/secret.txt?token=T0KEN9876&key=K3YVALUE55#My%20Panel"},
    };
    for (const SecretCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype logBefore = LogBuffer::current()->state()->size();
        const QString link = QStringLiteral("http://alice:s3cr3tpw@") +
                             QString::fromStdString(nginx.address()) + QLatin1Char(':') +
                             QString::number(nginx.port()) + QString::fromLatin1(c.path);
        open(AddSheetOptions{.asDialog = c.asDialog});
        type(link);
        ASSERT_EQ(sheet->kindName(), QStringLiteral("subLink"));
        QStringList shown = {sheet->verdictText(), sheet->subName(), sheet->previewText(),
                             sheet->messageText()};
        shown += sheet->noteTexts();
        shown += sheet->previewNoteTexts();
        sheet->submit();
        ASSERT_TRUE(waitFor([&] { return sheet->closed(); }));
        ASSERT_TRUE(test::spinUntil(
            [&] {
                for (const Subscription& s : *subs->state())
                    if (s.url.contains(QStringLiteral("secret.txt")) && !s.configUris.isEmpty()) return true;
                return false;
            },
            15000));
        shown += presenter->snacks;
        const QList<LogEntry> log = *LogBuffer::current()->state();
        for (qsizetype i = std::min(logBefore, log.size()); i < log.size(); ++i) shown.append(log[i].text);
        for (const QString& s : secrets)
            for (const QString& text : shown)
                EXPECT_FALSE(text.contains(s)) << s.toStdString() << " in: " << text.toStdString();
        // Stored as given, for the downloads.
        bool storedWhole = false;
        for (const Subscription& s : *subs->state())
            storedWhole = storedWhole || s.url.contains(QStringLiteral("T0KEN9876"));
        EXPECT_TRUE(storedWhole);
        for (const Subscription& s : std::vector<Subscription>(*subs->state()))
            test::await(subs->remove(s.id));
        test::settle();
    }
}

}  // namespace
}  // namespace harlix
