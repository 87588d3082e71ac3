// The WireGuard and AmneziaWG sub-form as rows over real profiles (keys from wg genkey): what each
// edit writes into the record, the section summaries and flags, the move of the AmneziaWG values
// between the link and .conf maps, a pasted profile, and the written link read back.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "features/vpn/editor/wireguard_config_form_state.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {
namespace {

using config_builder::ManualConfig;
using config_builder::ProtoKind;
using config_builder::WgFormat;
using Row = SubFormModel::Row;

// Drives WireguardConfigFormState without a view and checks the ManualConfig it edits. Profile
// text is read into a record, a form is made over that record, and setText, pick, paste or
// pasteConf then change the record in place, so the tests look at both the record and the rows.
// The record is declared ahead of the form because the form goes on working on it after
// construction. A field takes text only while its section is open, so the summary test opens the
// AmneziaWG section before typing there. Written text goes back through ConfigParser to show that
// the edits survive the round trip.
const Strings en(QLocale(QStringLiteral("en")));

QString fixture(const char* name) { return QString::fromStdString(test::fixtureText(name)); }

// Takes the expected key from the fixture itself, so the tests need not repeat it. Section 1
// onwards keeps everything after the first '=', including the '=' padding of a base64 key:
// "PrivateKey = abc=" gives "abc=". The first line that starts with the name, in that exact case,
// wins; without one the result is empty.
std::string trimmedLine(const QString& conf, const char* key) {
    for (const QString& line : conf.split(u'\n'))
        if (line.startsWith(QLatin1String(key))) return line.section(u'=', 1).trimmed().toStdString();
    return {};
}

// A helper that returns a value can use EXPECT but not ASSERT, so a failed read is recorded and
// the test goes on with a default record.
ManualConfig read(const QString& text) {
    std::optional<ManualConfig> c = ManualConfig::fromUri(text);
    EXPECT_TRUE(c) << text.toStdString();
    return c.value_or(ManualConfig{});
}

// A missing row is recorded as a failure and yields an empty static row, so callers read its
// members without a null check. The tests look the row up again after an edit instead of holding
// on to the reference.
const Row& rowOf(const WireguardConfigFormState& form, const char* name) {
    const Row* r = form.row(QString::fromLatin1(name));
    EXPECT_TRUE(r) << name;
    static const Row none;
    return r ? *r : none;
}

// Goes through rowOf, so a misspelt section name fails even where an empty summary is expected.
std::string summaryOf(const WireguardConfigFormState& form, const char* section) {
    return rowOf(form, section).summary.toStdString();
}

// name=text for every field row, in screen order.
std::vector<std::string> fields(const WireguardConfigFormState& form) {
    std::vector<std::string> out;
    // Only the kind is tested, so the fields of a closed section are listed too.
    for (const Row& r : form.rows())
        if (r.kind == QLatin1String("field")) out.push_back((r.name + u'=' + r.text).toStdString());
    return out;
}

class WireguardForm : public ::testing::Test {
protected:
    // Runs before each test body, so the Qt application object exists before the first form or
    // signal spy is made.
    WireguardForm() { test::qtApp(); }
};

// The AmneziaWG section starts open only where the record already has such values, while the
// interface and peer sections start open in both cases.
TEST_F(WireguardForm, OpensOnAProfileWithItsValuesAndSections) {
    struct Case {
        const char* name;
        QString text;
        bool awgOpen;
        std::string interfaceSummary;
        std::string peerSummary;
        std::string awgSummary;
        const char* selectedFormat;
    };
    // The peer summary is host, colon and port with no brackets added, so 2001:db8::10 and 32100
    // give 2001:db8::10:32100. The AmneziaWG file sets nine values, and its summary stops after
    // four names.
    const Case cases[] = {
        {"wg-quick .conf: no AmneziaWG, the section starts closed", fixture("wireguard/wg-quick.conf"), false,
         "10.66.66.2/32, fd42:42:42::2/128", "203.0.113.10:51820", "", "ini"},
        {"AmneziaWG .conf: the section starts open, the first four set names",
         fixture("wireguard/amneziawg.conf"), true, "10.8.1.3/32", "2001:db8::10:32100",
         "Jc · Jmin · Jmax · S1", "ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualConfig config = read(c.text);
        WireguardConfigFormState form(config, en);
        EXPECT_EQ(form.awgOpen(), c.awgOpen);
        EXPECT_TRUE(form.interfaceOpen());
        EXPECT_TRUE(form.peerOpen());
        EXPECT_EQ(summaryOf(form, "cfgWgInterface"), c.interfaceSummary);
        EXPECT_EQ(summaryOf(form, "cfgWgPeer"), c.peerSummary);
        EXPECT_EQ(summaryOf(form, "cfgWgAwg"), c.awgSummary);
        // A field row carries the open state of its section, so one field answers for the whole
        // AmneziaWG group.
        EXPECT_EQ(rowOf(form, "jc").open, c.awgOpen);
        // The unselected pill is checked as well: a form that marked both formats would fail here.
        for (const auto& p : rowOf(form, "wgFormat").pills)
            EXPECT_EQ(p.selected, p.value == c.selectedFormat);
        // Compared with the text of the file, so a key that lost its '=' padding while being read
        // would show up.
        EXPECT_EQ(rowOf(form, "wgPrivateKey").text.toStdString(), trimmedLine(c.text, "PrivateKey"));
        EXPECT_EQ(rowOf(form, "wgPeerPublicKey").text.toStdString(), trimmedLine(c.text, "PublicKey"));
        EXPECT_EQ(rowOf(form, "wgPreSharedKey").text.toStdString(), trimmedLine(c.text, "PresharedKey"));
    }
}

// The typed text must land in one record field and nowhere else. Each case gets a fresh record and
// form, so an earlier edit cannot hide the effect of a later one.
TEST_F(WireguardForm, EachFieldIsWrittenIntoItsRecordFieldAsTyped) {
    struct Case {
        const char* name;
        const char* row;
        QString typed;
        // A pointer to member lets the one loop body read and write a different field for each
        // case.
        QString ManualConfig::*field;
    };
    const Case cases[] = {
        {"name, untrimmed", "name", QStringLiteral(" Home "), &ManualConfig::remark},
        {"private key", "wgPrivateKey", QStringLiteral("sMgWheg3ox/zZUQX1NXkMJ9Gm+J3gqTvC36uzgl6kFP="),
         &ManualConfig::wgPrivateKey},
        {"addresses", "wgAddress", QStringLiteral("10.1.0.2/32,fd00::2/128"), &ManualConfig::wgAddress},
        {"mtu", "wgMtu", QStringLiteral("1380"), &ManualConfig::wgMtu},
        {"dns", "wgDns", QStringLiteral("9.9.9.9"), &ManualConfig::wgDns},
        {"endpoint host", "address", QStringLiteral("vpn.example.net"), &ManualConfig::address},
        {"port with a leading zero stays as typed", "port", QStringLiteral("051820"), &ManualConfig::port},
        {"peer key", "wgPeerPublicKey", QStringLiteral("5uAand9Xc8whNKnDT3BfPEb3Xd1ZBuEJLoWubnz/p2o="),
         &ManualConfig::wgPeerPublicKey},
        {"pre-shared key", "wgPreSharedKey", QStringLiteral("dn5xJKz6f1JT0F1I6VRlbrozXsVqbol1QPOITwILMxY="),
         &ManualConfig::wgPreSharedKey},
        {"allowed ips", "wgAllowedIps", QStringLiteral("10.0.0.0/8"), &ManualConfig::wgAllowedIps},
        {"keepalive", "wgKeepalive", QStringLiteral("15"), &ManualConfig::wgKeepalive},
        {"reserved", "wgReserved", QStringLiteral("1,2,3"), &ManualConfig::wgReserved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualConfig config = read(fixture("wireguard/wg-quick.conf"));
        // Copied before the edit; the expected record below is this copy with the one typed field
        // changed.
        const ManualConfig before = config;
        WireguardConfigFormState form(config, en);
        // Made after the form, so it counts the edit alone and not anything done during
        // construction.
        QSignalSpy edited(&form, &WireguardConfigFormState::edited);
        ASSERT_TRUE(form.setText(QString::fromLatin1(c.row), c.typed));
        EXPECT_EQ(config.*(c.field), c.typed);
        EXPECT_EQ(edited.count(), 1);
        // Nothing else of the record moved.
        ManualConfig expected = before;
        expected.*(c.field) = c.typed;
        // The casts select the comparison of the base class that holds the fields. Typing a port
        // that also touched the address, for instance, would make the two differ.
        EXPECT_TRUE(static_cast<const config_builder::ManualConfigFields&>(config) ==
                    static_cast<const config_builder::ManualConfigFields&>(expected));
        // The row has to show the text as typed too, so " Home " keeps its blanks on screen as
        // well as in the record.
        EXPECT_EQ(rowOf(form, c.row).text, c.typed);
    }
}

TEST_F(WireguardForm, SectionSummariesFollowTheFields) {
    struct Case {
        const char* name;
        // Ordered by pointer, so the loop follows the addresses of the literals, not their
        // spelling or the order written below. The expected summaries therefore have to hold for
        // any typing order.
        std::map<const char*, QString> typed;
        std::string peer;
        std::string awg;
    };
    // In the third case five names are set. The fixed order puts Jc, Jmin, Jmax and S1 ahead of
    // H1, so H1 is the one left out.
    const Case cases[] = {
        {"no endpoint: no peer summary, though a port is set", {{"address", ""}, {"port", "51820"}}, "", ""},
        {"endpoint and port", {{"address", "vpn.example.net"}, {"port", "443"}}, "vpn.example.net:443", ""},
        {"four or more set: the first four in the fixed order",
         {{"h1", "1"}, {"s1", "10"}, {"jmax", "70"}, {"jc", "4"}, {"jmin", "40"}},
         "203.0.113.10:51820",
         "Jc · Jmin · Jmax · S1"},
        {"blanks do not count", {{"jc", "   "}, {"i3", "<b 0xf6ab3267fa>"}}, "203.0.113.10:51820", "I3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualConfig config = read(fixture("wireguard/wg-quick.conf"));
        WireguardConfigFormState form(config, en);
        // This profile has no AmneziaWG values, so its section starts closed and the toggle opens
        // it. Without that, setText on jc or h1 would answer false.
        ASSERT_TRUE(form.toggleSection(QStringLiteral("cfgWgAwg")));
        for (const auto& [row, text] : c.typed)
            ASSERT_TRUE(form.setText(QString::fromLatin1(row), text)) << row;
        // The last two cases leave the endpoint alone, so the fixture's own host and port must
        // still be shown.
        EXPECT_EQ(summaryOf(form, "cfgWgPeer"), c.peer);
        EXPECT_EQ(summaryOf(form, "cfgWgAwg"), c.awg);
    }
}

// For a .conf record the active map is wgIniExtra, keyed by capitalised names such as Jc.
// awgParams() answers for the same values under lower-case names, so the test checks both the
// stored spelling and the plain name.
TEST_F(WireguardForm, AmneziaWgFieldsEditTheActiveMap) {
    ManualConfig config = read(fixture("wireguard/amneziawg.conf"));
    // The checks on wgIniExtra below hold only in the .conf format, so any other format ends the
    // test here.
    ASSERT_EQ(config.wgFormat, WgFormat::ini);
    WireguardConfigFormState form(config, en);
    EXPECT_EQ(rowOf(form, "jc").text, QStringLiteral("4"));
    EXPECT_EQ(rowOf(form, "jc").label, QStringLiteral("Jc"));
    EXPECT_TRUE(rowOf(form, "jc").number);
    // h1 is not a number field, although its value in this fixture is all digits.
    EXPECT_FALSE(rowOf(form, "h1").number);

    // A value typed with blanks is stored trimmed, in the spelling the .conf had.
    ASSERT_TRUE(form.setText(QStringLiteral("jc"), QStringLiteral(" 6 ")));
    EXPECT_EQ(config.wgIniExtra.value(QStringLiteral("Jc")), QStringLiteral("6"));
    EXPECT_EQ(rowOf(form, "jc").text, QStringLiteral(" 6 "));
    // A new one takes the .conf spelling.
    ASSERT_TRUE(form.setText(QStringLiteral("s3"), QStringLiteral("12")));
    EXPECT_EQ(config.wgIniExtra.value(QStringLiteral("S3")), QStringLiteral("12"));
    // Blank removes it.
    ASSERT_TRUE(form.setText(QStringLiteral("s1"), QString()));
    // The key itself has to be gone from both views; an entry left behind with empty text would
    // still be found by contains.
    EXPECT_FALSE(config.awgParams().contains(QStringLiteral("s1")));
    EXPECT_FALSE(config.wgIniExtra.contains(QStringLiteral("S1")));
    // sync leaves the AmneziaWG values alone and writes the twelve fields.
    form.sync();
    EXPECT_EQ(config.awgParams().value(QStringLiteral("jc")), QStringLiteral("6"));

    // The section closed: its fields are not on screen and answer false.
    ASSERT_TRUE(form.toggleSection(QStringLiteral("cfgWgAwg")));
    EXPECT_FALSE(form.setText(QStringLiteral("jc"), QStringLiteral("8")));
    // The refused 8 must not have reached the record, which still holds the 6 typed while the
    // section was open.
    EXPECT_EQ(config.awgParams().value(QStringLiteral("jc")), QStringLiteral("6"));
    // An unknown row name gets the same answer as a field in a closed section.
    EXPECT_FALSE(form.setText(QStringLiteral("nosuch"), QStringLiteral("1")));
}

// Switching to .conf turns extra from jc=4, s1=10, keep=yes into keep=yes alone, and wgIniExtra
// gains Jc=4 and S1=10. Switching back reverses the move, spelling included.
TEST_F(WireguardForm, FormatSwitchMovesOnlyTheAmneziaWgValues) {
    ManualConfig config = read(fixture("wireguard/wg-quick.conf"));
    // The fixture is read as a .conf record, so it is made into a link record by hand, before the
    // form is built over it.
    config.wgFormat = WgFormat::uri;
    config.extra = {};
    config.extra[QStringLiteral("jc")] = QStringLiteral("4");
    config.extra[QStringLiteral("s1")] = QStringLiteral("10");
    // Not an AmneziaWG name: it takes the place of any other link parameter, which must stay in
    // extra when the format changes.
    config.extra[QStringLiteral("keep")] = QStringLiteral("yes");
    // Copied before the switch, so the loop below can show that no .conf entry already there was
    // lost or overwritten.
    const TextMap iniBefore = config.wgIniExtra;
    WireguardConfigFormState form(config, en);
    QSignalSpy edited(&form, &WireguardConfigFormState::edited);

    ASSERT_TRUE(form.pick(QStringLiteral("wgFormat"), QStringLiteral("ini")));
    EXPECT_EQ(config.wgFormat, WgFormat::ini);
    EXPECT_FALSE(config.extra.contains(QStringLiteral("jc")));
    EXPECT_FALSE(config.extra.contains(QStringLiteral("s1")));
    EXPECT_EQ(config.extra.value(QStringLiteral("keep")), QStringLiteral("yes"));
    EXPECT_EQ(config.wgIniExtra.value(QStringLiteral("Jc")), QStringLiteral("4"));
    EXPECT_EQ(config.wgIniExtra.value(QStringLiteral("S1")), QStringLiteral("10"));
    for (const auto& [key, value] : iniBefore)
        EXPECT_EQ(config.wgIniExtra.value(key), value) << key.toStdString();
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(rowOf(form, "formatNote").hint, en.t("cfgWgFormatConfHint"));

    // The selected pill again: nothing, not even the change signal.
    ASSERT_TRUE(form.pick(QStringLiteral("wgFormat"), QStringLiteral("ini")));
    // pick takes a pill by its value or by its label. Both calls name the pill that is already
    // selected, and both still answer true.
    ASSERT_TRUE(form.pick(QStringLiteral("wgFormat"), en.t("cfgWgFormatConf")));
    EXPECT_EQ(edited.count(), 1);

    // And back by the pill's label.
    ASSERT_TRUE(form.pick(QStringLiteral("wgFormat"), en.t("cfgWgFormatLink")));
    EXPECT_EQ(config.wgFormat, WgFormat::uri);
    EXPECT_EQ(config.extra.value(QStringLiteral("jc")), QStringLiteral("4"));
    EXPECT_FALSE(config.wgIniExtra.contains(QStringLiteral("Jc")));
    EXPECT_EQ(rowOf(form, "formatNote").hint, en.t("cfgWgFormatLinkHint"));
    // A value that no pill has is refused, and so is a row this form does not offer for picking.
    EXPECT_FALSE(form.pick(QStringLiteral("wgFormat"), QStringLiteral("yaml")));
    EXPECT_FALSE(form.pick(QStringLiteral("dnsType"), QStringLiteral("udp")));
}

// A paste that can be read replaces the record's contents in place; a refused one leaves them as
// they were. Either way exactly one toast tells the user.
TEST_F(WireguardForm, PastingAProfile) {
    struct Case {
        const char* name;
        QString clipboard;
        bool read;
        std::string remark;  // after the paste; the field showed "Typed"
        std::string privateKey;
    };
    const QString amnezia = fixture("wireguard/amneziawg.conf");
    const QString quick = fixture("wireguard/wg-quick.conf");
    const Case cases[] = {
        {"an AmneziaWG .conf without a name keeps the typed name", amnezia, true, "Typed",
         trimmedLine(amnezia, "PrivateKey")},
        {"a named .conf brings its name", quick, true, "Frankfurt 1", trimmedLine(quick, "PrivateKey")},
        {"a VLESS link is refused",
         QStringLiteral("vless://11111111-2222-3333-4444-555555555555@a.example:443#V"), false, "Typed", ""},
        {"an empty clipboard is refused", QString(), false, "Typed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualConfig config;
        // No profile is read here, so the protocol kind has to be set by hand on the default
        // record.
        config.kind = ProtoKind::wireguard;
        WireguardConfigFormState form(config, en);
        ASSERT_TRUE(form.setText(QStringLiteral("name"), QStringLiteral("Typed")));
        // Taken after the name is typed, so a refused paste has to keep that name too.
        const ManualConfig before = config;
        QSignalSpy toasts(&form, &WireguardConfigFormState::toast);
        // Created after the name was typed, since that edit would otherwise be counted along with
        // the paste.
        QSignalSpy edited(&form, &WireguardConfigFormState::edited);
        EXPECT_EQ(form.pasteConf(c.clipboard), c.read);
        // An ASSERT, because the next lines index the first toast.
        ASSERT_EQ(toasts.count(), 1);
        EXPECT_EQ(toasts[0][0].toString(), en.t(c.read ? "cfgWgPasteOk" : "cfgWgPasteFail"));
        // The second signal argument marks an error, so it is true exactly when the paste was
        // refused.
        EXPECT_EQ(toasts[0][1].toBool(), !c.read);
        EXPECT_EQ(edited.count(), c.read ? 1 : 0);
        EXPECT_EQ(config.remark.toStdString(), c.remark);
        EXPECT_EQ(rowOf(form, "name").text.toStdString(), c.remark);
        if (!c.read) {
            EXPECT_TRUE(static_cast<const config_builder::ManualConfigFields&>(config) ==
                        static_cast<const config_builder::ManualConfigFields&>(before));
            // The remaining checks write and parse a whole profile, which a refused paste does not
            // provide.
            continue;
        }
        EXPECT_EQ(config.wgPrivateKey.toStdString(), c.privateKey);
        EXPECT_EQ(rowOf(form, "wgPrivateKey").text.toStdString(), c.privateKey);
        // Later edits reach the pasted record, and the written text reads back with them.
        ASSERT_TRUE(form.setText(QStringLiteral("wgKeepalive"), QStringLiteral("40")));
        const std::optional<ProxyProfile> back = ConfigParser::parse(config.toShareUri());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type, ProxyType::wireguard);
        // value_or turns an absent key into empty text, so the comparison fails instead of reading
        // an empty optional.
        EXPECT_EQ(back->wgPrivateKey.value_or(QString()).toStdString(), c.privateKey);
        // Typed as the text "40" and parsed back as a number.
        EXPECT_EQ(back->wgKeepalive, 40);
        // The name travels with the written text: "Typed" for the .conf without one, "Frankfurt 1"
        // for the other.
        EXPECT_EQ(back->tag.toStdString(), c.remark);
    }
}

// One pasted profile is written once as a .conf and once as a link, and both texts must parse to
// the same values.
TEST_F(WireguardForm, AmneziaWgPasteReadsBackThroughBothFormats) {
    const QString amnezia = fixture("wireguard/amneziawg.conf");
    for (const char* format : {"ini", "uri"}) {
        SCOPED_TRACE(format);
        ManualConfig config;
        config.kind = ProtoKind::wireguard;
        WireguardConfigFormState form(config, en);
        ASSERT_TRUE(form.pasteConf(amnezia));
        EXPECT_TRUE(form.awgOpen() == false);  // decided when the model was made, on an empty record
        // The AmneziaWG values follow the format even while their section is closed, since pick
        // works on the record's maps and not on the visible fields.
        ASSERT_TRUE(form.pick(QStringLiteral("wgFormat"), QString::fromLatin1(format)));
        const QString written = config.toShareUri();
        const std::optional<ProxyProfile> back = ConfigParser::parse(written);
        ASSERT_TRUE(back) << written.toStdString();
        // The IPv6 host comes back without brackets and separate from its port.
        EXPECT_EQ(back->server, QStringLiteral("2001:db8::10"));
        EXPECT_EQ(back->port, 32100);
        EXPECT_EQ(back->wgPeerPublicKey.value_or(QString()).toStdString(), trimmedLine(amnezia, "PublicKey"));
        EXPECT_EQ(back->wgPreSharedKey.value_or(QString()).toStdString(),
                  trimmedLine(amnezia, "PresharedKey"));
        // The formats may spell the keys differently. _awgCanon brings them to one form, Jc and jc
        // both becoming jc, so a single expected map serves both passes.
        std::map<std::string, std::string> awg;
        for (const auto& [k, v] : back->awgParams)
            awg[ManualConfig::_awgCanon(k).toStdString()] = v.toStdString();
        // Comparing whole maps catches a surplus key as well as a missing or changed one.
        EXPECT_EQ(awg, (std::map<std::string, std::string>{{"jc", "4"},
                                                           {"jmin", "40"},
                                                           {"jmax", "70"},
                                                           {"s1", "52"},
                                                           {"s2", "98"},
                                                           {"h1", "1063471385"},
                                                           {"h2", "1530402437"},
                                                           {"h3", "2034547301"},
                                                           {"h4", "1346416390"}}));
    }
}

// The answer of paste tells whether the row offers a paste button, not whether any text changed: a
// blank clipboard on a key field is still answered with true.
TEST_F(WireguardForm, PasteButtonsTrimOnceAndOnlyWhereOffered) {
    struct Case {
        const char* name;
        const char* row;
        QString clipboard;
        bool answered;
        QString stored;
    };
    // Holds '+', '/' and a final '=', all of which trimming has to leave in place.
    const QString key = QStringLiteral("SIIyWuMJIJiDX/6x4XvEn5rBwbkFTmqZ+rAZX9oi40M=");
    const Case cases[] = {
        {"private key, blanks and a newline trimmed", "wgPrivateKey", QStringLiteral("  ") + key + "\n", true,
         key},
        {"peer key", "wgPeerPublicKey", key, true, key},
        {"pre-shared key", "wgPreSharedKey", key + "\t", true, key},
        {"an empty clipboard changes nothing", "wgPrivateKey", QStringLiteral(" \n"), true, QString()},
        {"the endpoint has no paste button", "address", key, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualConfig config;
        config.kind = ProtoKind::wireguard;
        WireguardConfigFormState form(config, en);
        EXPECT_EQ(form.paste(QString::fromLatin1(c.row), c.clipboard), c.answered);
        // For the endpoint the clipboard holds a full key, yet its row must stay empty because the
        // paste was refused.
        EXPECT_EQ(rowOf(form, c.row).text, c.stored);
    }
}

TEST_F(WireguardForm, ShownErrorsComeFromTheFormsLookup) {
    ManualConfig config;
    config.kind = ProtoKind::wireguard;
    WireguardConfigFormState form(config, en);
    std::map<QString, QString> shown;
    // Captures the map by reference, so a change to shown is seen the next time the form asks. A
    // key without a message gives empty text, which counts as no error.
    form.setErrorLookup([&](const QString& key) { return shown.count(key) ? shown[key] : QString(); });
    for (const Row& r : form.rows()) {
        EXPECT_TRUE(r.error.isEmpty()) << r.name.toStdString();
        EXPECT_FALSE(r.danger) << r.name.toStdString();
    }

    // The form shows every message after a failed save: the right fields and sections light up.
    shown = {{"wgPrivateKey", "bad key"}, {"port", "bad port"}, {"wgMtu", "never shown here"}};
    // The form has to ask again before a changed map shows in its rows, here through refreshErrors
    // and further down through an edit.
    form.refreshErrors();
    EXPECT_EQ(rowOf(form, "wgPrivateKey").error, QStringLiteral("bad key"));
    EXPECT_EQ(rowOf(form, "port").error, QStringLiteral("bad port"));
    // The lookup has a message for wgMtu, but this row does not take one.
    EXPECT_TRUE(rowOf(form, "wgMtu").error.isEmpty());
    // The private key belongs to the interface section and the port to the peer section, so those
    // two are marked and the AmneziaWG section is not.
    EXPECT_TRUE(rowOf(form, "cfgWgInterface").danger);
    EXPECT_TRUE(rowOf(form, "cfgWgPeer").danger);
    EXPECT_FALSE(rowOf(form, "cfgWgAwg").danger);

    // A closed section holding a message opens itself, and its fields are reachable.
    ASSERT_TRUE(form.toggleSection(QStringLiteral("cfgWgPeer")));
    // peerOpen holds the user's choice, now closed. The row's open flag is also true while a field
    // inside has a message, so the bad port keeps the section open in spite of that choice.
    EXPECT_FALSE(form.peerOpen());
    EXPECT_TRUE(rowOf(form, "cfgWgPeer").open);
    EXPECT_TRUE(rowOf(form, "port").open);
    EXPECT_TRUE(form.onScreen(QStringLiteral("port")));
    shown.erase(QStringLiteral("port"));
    form.refreshErrors();
    // With the port message gone the user's choice counts again, and the section closes without
    // another toggle.
    EXPECT_FALSE(rowOf(form, "cfgWgPeer").open);
    EXPECT_FALSE(form.onScreen(QStringLiteral("port")));

    // An edit asks again.
    shown.erase(QStringLiteral("wgPrivateKey"));
    ASSERT_TRUE(form.setText(QStringLiteral("wgPrivateKey"), QStringLiteral("x")));
    EXPECT_TRUE(rowOf(form, "wgPrivateKey").error.isEmpty());
    // The wgMtu message is still in the map, so this also shows that it does not mark the section.
    EXPECT_FALSE(rowOf(form, "cfgWgInterface").danger);
}

TEST_F(WireguardForm, ReloadTakesTheNewRecordAndKeepsTheOpenFlags) {
    ManualConfig first = read(fixture("wireguard/wg-quick.conf"));
    WireguardConfigFormState form(first, en);
    // Closes a section that starts open, so a reload that reset the flags would be noticed.
    ASSERT_TRUE(form.toggleSection(QStringLiteral("cfgWgPeer")));
    ManualConfig second = read(fixture("wireguard/amneziawg.conf"));
    // A new form over this record would start with the AmneziaWG section open. reload swaps the
    // record but keeps the flags of the first one, so the section stays closed.
    form.reload(second);
    EXPECT_FALSE(form.peerOpen());
    EXPECT_FALSE(form.awgOpen());
    // Row text is filled from the new record even though the section is closed.
    EXPECT_EQ(rowOf(form, "jc").text, QStringLiteral("4"));
    EXPECT_EQ(rowOf(form, "wgAddress").text, QStringLiteral("10.8.1.3/32"));
    // Edits now go to the new record only.
    ASSERT_TRUE(form.setText(QStringLiteral("wgMtu"), QStringLiteral("1300")));
    EXPECT_EQ(second.wgMtu, QStringLiteral("1300"));
    // 1420 comes from wg-quick.conf; a form still tied to the old record would have changed it to
    // 1300.
    EXPECT_EQ(first.wgMtu, QStringLiteral("1420"));
    EXPECT_FALSE(form.setText(QStringLiteral("address"), QStringLiteral("x")));  // its section is closed
    const std::vector<std::string> shown = fields(form);
    // The name is the first field on screen, and amneziawg.conf carries none, so its text is
    // empty.
    EXPECT_EQ(shown.front(), "name=");
}

}  // namespace
}  // namespace harlix
