// The OpenVPN sub-form's rows for the profiles the fixtures hold, the credentials tile over the
// real store in a temporary folder, and the name written into the record as typed.
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_storage.h"
#include "core/win_store.h"
#include "features/vpn/editor/openvpn_config_form_state.h"
#include "platform/data_protection.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

namespace harlix {
namespace {

using config_builder::ManualConfig;
using config_builder::ProtoKind;

// Expected texts are taken from the same strings the form gets, so a change of wording does not
// break these tests.
const Strings en(QLocale(QStringLiteral("en")));

// The name "Office" is also the one the tests put into the source link, so the link and the record
// describe the same profile.
ManualConfig ovpnConfig(const std::string& text) {
    ManualConfig c;
    c.kind = ProtoKind::openvpn;
    c.ovpnText = QString::fromStdString(text);
    c.remark = QStringLiteral("Office");
    return c;
}

// kind:name=text per row; the summary's and the raw text's rows as they read on screen.
std::vector<std::string> shape(const OpenVpnConfigFormState& form) {
    // The raw row's text is replaced by an ellipsis to keep the expected lists short, so a caller
    // that cares about the whole profile has to compare it separately.
    std::vector<std::string> out;
    for (const auto& r : form.rows())
        out.push_back(
            (r.kind + ":" + r.name + "=" + (r.kind == "raw" ? QStringLiteral("…") : r.text)).toStdString());
    return out;
}

class OpenVpnForm : public ::testing::Test {
protected:
    OpenVpnForm() {
        test::qtApp();
        const QString d = QString::fromStdString(dir.path().string());
        // The factory captures the folder's path by value, because the storage keeps the function
        // and may call it after this constructor has returned.
        storage = std::make_shared<AppStorage>([d] {
            return std::make_unique<WinStore>(d + "/store.dat",
                                              std::make_shared<UserKeyProtection>(d + "/data.key"));
        });
        // The credential store is handed the storage itself and not a shared pointer to it, so the
        // storage has to stay alive for as long as the credentials are used.
        store = std::make_shared<OpenVpnCredentialStore>(*storage);
    }
    ~OpenVpnForm() override {
        // Writes may still be under way when a test ends. Waiting for them here, before the
        // members are destroyed, keeps them from running into a folder that is being removed. The
        // check covers a storage that has no store.
        if (storage->store()) QCoro::waitFor(storage->store()->settled());
    }
    // The model once its first credentials lookup has answered.
    std::unique_ptr<OpenVpnConfigFormState> form(ManualConfig& config, const QString& source) {
        // The model keeps working on the caller's record, as setName shows by writing into it, so
        // the record must outlive the returned model.
        auto made = std::make_unique<OpenVpnConfigFormState>(config, source, store, en);
        QCoro::waitFor(made->refreshCreds());
        return made;
    }
    // Members are destroyed in reverse order: first the credentials, then the storage, and the
    // folder last. Moving the folder below the others would remove it while they may still use its
    // files.
    test::TempDir dir{"harlix-ovpn-form"};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<OpenVpnCredentialStore> store;
};

TEST_F(OpenVpnForm, RowsPerProfile) {
    struct Case {
        const char* name;
        std::string text;
        // The credentials are filed under the source link. Without a link there is nothing to look
        // up, and the tile is left out even for a profile that asks for a password.
        bool withSource;
        std::vector<std::string> rows;
    };
    const std::string missing = en.t("ovpnCredsMissing").toStdString();
    // The order of the rows counts: a problem comes first, then the name, the tile, the summary,
    // and the raw text at the end. Text that is no profile gives a problem row with an empty text,
    // since only a profile that could be read has a reason for being refused.
    const Case cases[] = {
        {"not a profile: the problem title, the name and the raw text only",
         "just some words",
         true,
         {"problem:ovpn=", "field:name=Office", "raw:ovpnText=…"}},
        {"user and password asked, nothing known",
         test::fixtureText("openvpn/userpass_tcp.ovpn"),
         true,
         {"field:name=Office", "creds:creds=" + missing, "summary:remote=198.51.100.7", "summary:port=443",
          "summary:proto=tcp", "summary:dev=tun", "summary:auth=SHA512", "raw:ovpnText=…"}},
        {"opened without a source link: no tile",
         test::fixtureText("openvpn/userpass_tcp.ovpn"),
         false,
         {"field:name=Office", "summary:remote=198.51.100.7", "summary:port=443", "summary:proto=tcp",
          "summary:dev=tun", "summary:auth=SHA512", "raw:ovpnText=…"}},
        {"certificates only: no tile; data ciphers hide the cipher",
         test::fixtureText("openvpn/cert_udp.ovpn"),
         true,
         {"field:name=Office", "summary:remote=vpn.example.com", "summary:port=1194", "summary:proto=udp",
          "summary:dev=tun", "summary:data-ciphers=AES-256-GCM:CHACHA20-POLY1305", "summary:auth=SHA256",
          "summary:tun-mtu=1420", "summary:mssfix=1380", "raw:ovpnText=…"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualConfig config = ovpnConfig(c.text);
        const QString source =
            c.withSource ? OpenVpnProfile::toShareUri(config.ovpnText, "Office") : QString();
        auto model = form(config, source);
        EXPECT_EQ(shape(*model), c.rows);
        // The last row must hold the full profile text, which the shape hides behind the ellipsis.
        EXPECT_EQ(model->rows().back().text, config.ovpnText);
        EXPECT_EQ(model->rowCount(), int(c.rows.size()));
    }
}

// A profile the cores refuse still shows its summary under the problem and its reason.
TEST_F(OpenVpnForm, ValidationTextInTheProblemBox) {
    ManualConfig config = ovpnConfig(test::fixtureText("openvpn/tap.ovpn"));
    auto model = form(config, QString());
    // Stops here if there are no rows, because front below needs at least one.
    ASSERT_FALSE(model->rows().empty());
    const auto& problem = model->rows().front();
    EXPECT_EQ(problem.kind, "problem");
    EXPECT_EQ(problem.label, en.t("openVpnBadProfile"));
    // Both dereferences rely on this fixture being readable as a profile and still being refused
    // with a reason. Unreadable text would have no profile to ask.
    EXPECT_EQ(problem.text, *config.openVpnProfile()->validationError());
    const auto dev = std::find_if(model->rows().begin(), model->rows().end(),
                                  [](const auto& r) { return r.kind == "summary" && r.name == "dev"; });
    ASSERT_NE(dev, model->rows().end());
    EXPECT_EQ(dev->text, "tap");
}

// The tile follows the store; a reload keeps the answer, which is about the source link.
TEST_F(OpenVpnForm, CredentialsTileFollowsTheStore) {
    ManualConfig config = ovpnConfig(test::fixtureText("openvpn/userpass_tcp.ovpn"));
    const QString source = OpenVpnProfile::toShareUri(config.ovpnText, "Office");
    auto model = form(config, source);
    // Reads the rows afresh on each call, so one lambda serves before and after every change. The
    // text for a missing tile differs from both store answers, so a lost tile cannot pass for
    // either of them.
    const auto tile = [&] {
        for (const auto& r : model->rows())
            if (r.kind == "creds") return r.text;
        return QStringLiteral("<no tile>");
    };
    EXPECT_EQ(tile(), en.t("ovpnCredsMissing"));
    ASSERT_TRUE(QCoro::waitFor(store->write(source, OpenVpnCredentials("u", "p"))));
    // The refresh looks the link up in the store again, and waiting for it makes sure that the row
    // has the new answer before it is read.
    QCoro::waitFor(model->refreshCreds());
    EXPECT_EQ(tile(), en.t("ovpnCredsSaved"));
    // The changed text and name would give a link other than the source. The tile must still say
    // saved, because reload keeps the link the model was built with and no refresh is made in
    // between.
    ManualConfig edited = ovpnConfig(test::fixtureText("openvpn/userpass_tcp.ovpn") + "\n# edited\n");
    edited.remark = QStringLiteral("Renamed");
    model->reload(edited);
    EXPECT_EQ(tile(), en.t("ovpnCredsSaved"));
    EXPECT_EQ(model->name(), QStringLiteral("Renamed"));
    // Removing the entry under the first link and refreshing changes the tile, which shows that
    // lookups after the reload still use that link.
    ASSERT_TRUE(QCoro::waitFor(store->remove(source)));
    QCoro::waitFor(model->refreshCreds());
    EXPECT_EQ(tile(), en.t("ovpnCredsMissing"));
}

// Inline credentials in the profile count as known.
TEST_F(OpenVpnForm, InlineCredentialsCountAsKnown) {
    ManualConfig config = ovpnConfig(test::fixtureText("openvpn/inline_auth.ovpn"));
    auto model = form(config, OpenVpnProfile::toShareUri(config.ovpnText, "Office"));
    // Nothing is written to the store in this test, so a saved tile can only come from the profile
    // text. Starting with false makes a missing tile fail as well.
    bool saved = false;
    for (const auto& r : model->rows())
        if (r.kind == "creds") saved = r.text == en.t("ovpnCredsSaved");
    EXPECT_TRUE(saved);
}

// The name goes into the record untrimmed, one edit signal per edit.
TEST_F(OpenVpnForm, NameIsWrittenAsTyped) {
    ManualConfig config = ovpnConfig(test::fixtureText("openvpn/cert_udp.ovpn"));
    auto model = form(config, QString());
    int edits = 0;
    // The connection is direct, so the counter is already up to date when setName returns.
    QObject::connect(model.get(), &OpenVpnConfigFormState::edited, [&] { ++edits; });
    // A name of blanks only is the edge case: it must be neither trimmed to nothing nor replaced
    // by a default.
    model->setName(QStringLiteral("   "));
    EXPECT_EQ(config.remark, QStringLiteral("   "));
    EXPECT_EQ(edits, 1);
    // This profile has no problem row, so the name is row 0. The model must give views the same
    // text that went into the record.
    EXPECT_EQ(model->data(model->index(0), OpenVpnConfigFormState::textRole).toString(),
              QStringLiteral("   "));
    model->setName(QStringLiteral(" Home "));
    EXPECT_EQ(config.remark, QStringLiteral(" Home "));
    EXPECT_EQ(edits, 2);
}

}  // namespace
}  // namespace harlix
