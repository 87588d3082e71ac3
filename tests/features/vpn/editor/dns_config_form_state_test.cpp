// The DNS sub-form as rows: a record's address split into transport, host, port and path, every
// edit composed back into the record's address and port, and the written link read back.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "features/vpn/editor/dns_config_form_state.h"
#include "support/qt_app.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/model/dns_parts.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {
namespace {

using config_builder::ManualConfig;
using config_builder::ProtoKind;
using Row = SubFormModel::Row;

// A fixed language keeps the expected labels independent of the machine's locale.
const Strings en(QLocale(QStringLiteral("en")));

// The record keeps its port apart from the address, while the address text may carry a port as
// well. The form has to keep the two in step, so the tests set them separately.
ManualConfig dnsConfig(const QString& address, const QString& port = QStringLiteral("53")) {
    ManualConfig c;
    c.kind = ProtoKind::dns;
    c.remark = QStringLiteral("Resolver");
    c.address = address;
    c.port = port;
    return c;
}

std::string text(const DnsConfigFormState& form, const char* name) {
    const Row* r = form.row(QString::fromLatin1(name));
    return r ? r->text.toStdString() : "<none>";
}

// Joins the values of all selected pills instead of stopping at the first. If two were selected,
// the result would be something like "udptcp" and match no expected transport; with none selected
// it is empty.
std::string selected(const DnsConfigFormState& form) {
    const Row* r = form.row(QStringLiteral("dnsType"));
    if (!r) return "<none>";
    std::string out;
    for (const auto& p : r->pills)
        if (p.selected) out += p.value.toStdString();
    return out;
}

class DnsForm : public ::testing::Test {
protected:
    // The application object is made before any test body creates a form.
    DnsForm() { test::qtApp(); }
};

TEST_F(DnsForm, OpensWithTheAddressInItsParts) {
    struct Case {
        const char* name;
        QString address;
        std::string type, host, port, path;  // path "<none>": no path field
        std::string portHint;
    };
    const Case cases[] = {
        {"bare IPv4", QStringLiteral("1.1.1.1"), "udp", "1.1.1.1", "", "<none>", "53"},
        {"DoT with a port", QStringLiteral("tls://dns.example:8853"), "tls", "dns.example", "8853", "<none>",
         "853"},
        {"DoH with a path", QStringLiteral(" https://dns.example/dns-query "), "https", "dns.example", "",
         "/dns-query", "443"},
        {"DoH3 on IPv6", QStringLiteral("h3://[2001:db8::1]:4443/q"), "h3", "2001:db8::1", "4443", "/q",
         "443"},
        {"DoQ", QStringLiteral("quic://dns.example"), "quic", "dns.example", "", "<none>", "853"},
        {"TCP", QStringLiteral("tcp://9.9.9.9:5353"), "tcp", "9.9.9.9", "5353", "<none>", "53"},
        {"local has no server: shown whole as UDP", QStringLiteral("local"), "udp", "local", "", "<none>",
         "53"},
        {"unreadable: shown whole as UDP", QStringLiteral("ftp://x.example"), "udp", "ftp://x.example", "",
         "<none>", "53"},
        {"empty", QString(), "udp", "", "", "<none>", "53"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualConfig config = dnsConfig(c.address);
        // The form works on the record by reference, so the copy has to be taken before the form
        // is built to show a write made while opening.
        const ManualConfig before = config;
        DnsConfigFormState form(config, en);
        EXPECT_EQ(selected(form), c.type);
        EXPECT_EQ(text(form, "address"), c.host);
        EXPECT_EQ(text(form, "port"), c.port);
        EXPECT_EQ(text(form, "path"), c.path);
        EXPECT_EQ(text(form, "name"), "Resolver");
        // The hint is the transport's default port: 53 for UDP and TCP, 853 for DoT and DoQ, 443
        // for both HTTPS transports.
        EXPECT_EQ(form.row(QStringLiteral("port"))->hint.toStdString(), c.portHint);
        // Opening writes nothing.
        EXPECT_TRUE(static_cast<const config_builder::ManualConfigFields&>(config) ==
                    static_cast<const config_builder::ManualConfigFields&>(before));
    }
}

// Steps in, the record's address and port out, and the link the record writes read back.
TEST_F(DnsForm, EditsComposeTheRecordsAddressAndPort) {
    using Step = std::pair<const char*, QString>;  // row name or "pick", text
    // Steps run in order on one form, and the expected values describe the record after the last
    // of them.
    struct Case {
        const char* name;
        QString start;
        std::vector<Step> steps;
        std::string address;
        std::string port;
        bool pathShown;
    };
    const Case cases[] = {
        {"DoT: clearing the port drops it from the address and stores the default",
         QStringLiteral("tls://dns.example:8853"),
         {{"port", ""}},
         "tls://dns.example",
         "853",
         false},
        {"a port with leading zeros is stored in decimal",
         QStringLiteral("1.1.1.1"),
         {{"port", "0053"}},
         "1.1.1.1:53",
         "53",
         false},
        {"a port that is no number: left out, the default stored",
         QStringLiteral("tls://dns.example"),
         {{"port", "85x"}},
         "tls://dns.example",
         "853",
         false},
        {"IPv6 host in brackets",
         QStringLiteral("1.1.1.1"),
         {{"address", " 2001:db8::53 "}, {"port", "53"}},
         "[2001:db8::53]:53",
         "53",
         false},
        {"DoH: a path without its slash gets one",
         QStringLiteral("https://dns.example/x"),
         {{"path", "dns-query"}},
         "https://dns.example/dns-query",
         "443",
         true},
        {"DoH: a path of just a slash is left out",
         QStringLiteral("https://dns.example/x"),
         {{"path", "/"}},
         "https://dns.example",
         "443",
         true},
        {"DoH to DoT: the path field goes and its text with it",
         QStringLiteral("https://dns.example/dns-query"),
         {{"pick", "tls"}},
         "tls://dns.example",
         "853",
         false},
        {"DoT to DoH by the pill's label: a path field, empty",
         QStringLiteral("tls://dns.example"),
         {{"pick", "DoH"}},
         "https://dns.example",
         "443",
         true},
        {"UDP to DoH3 and a path",
         QStringLiteral("8.8.8.8"),
         {{"pick", "h3"}, {"path", "/q"}},
         "h3://8.8.8.8/q",
         "443",
         true},
        {"an unreadable address is composed from its text on the next edit",
         QStringLiteral("not a host"),
         {{"name", "Other"}},
         "not a host",
         "53",
         false},
        {"an empty host empties the address",
         QStringLiteral("tls://dns.example:853"),
         {{"address", "  "}},
         "",
         "853",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record starts with port "1", which no case expects at the end, so a matching port
        // proves that an edit wrote it.
        ManualConfig config = dnsConfig(c.start, QStringLiteral("1"));
        DnsConfigFormState form(config, en);
        // The spy is attached after construction and therefore counts only what the steps cause.
        QSignalSpy edited(&form, &DnsConfigFormState::edited);
        for (const auto& [row, value] : c.steps) {
            // "pick" is no row name but marks a choice among the transport pills, which takes
            // either the pill's value ("tls") or its label ("DoH").
            const bool done = std::string(row) == "pick" ? form.pick(QStringLiteral("dnsType"), value)
                                                         : form.setText(QString::fromLatin1(row), value);
            ASSERT_TRUE(done) << row;
        }
        // Each step in the table changes something, so each must give exactly one signal. A step
        // that picks the pill already selected would break this count.
        EXPECT_EQ(edited.count(), int(c.steps.size()));
        EXPECT_EQ(config.address.toStdString(), c.address);
        EXPECT_EQ(config.port.toStdString(), c.port);
        EXPECT_EQ(form.row(QStringLiteral("path")) != nullptr, c.pathShown);
        if (!c.pathShown) {
            // Without a path row the text has nowhere to go: setText has to return false and leave
            // the address as it was.
            EXPECT_FALSE(form.setText(QStringLiteral("path"), QStringLiteral("/p")));
            EXPECT_EQ(config.address.toStdString(), c.address);
        }
        // What the record writes is a DNS entry of that address.
        const std::optional<DnsParts> parts = dnsParts(config.address);
        // An address that cannot be split, or that names no server, has no parts to compare after
        // the round trip, so its case ends here.
        if (!parts || parts->server.isEmpty()) continue;
        // The record is written as a link, parsed into a profile, and the profile's server is
        // split again. Comparing the parts and not the strings lets two spellings of the same
        // server count as equal.
        const std::optional<ProxyProfile> back = ConfigParser::parse(config.toShareUri());
        // The assertions on the optionals stop the test before an empty one is dereferenced below.
        ASSERT_TRUE(back) << config.toShareUri().toStdString();
        EXPECT_EQ(back->type, ProxyType::dns);
        ASSERT_TRUE(back->dnsServer);
        const std::optional<DnsParts> read = dnsParts(*back->dnsServer);
        ASSERT_TRUE(read) << back->dnsServer->toStdString();
        EXPECT_EQ(read->type, parts->type);
        EXPECT_EQ(read->server, parts->server);
        EXPECT_EQ(read->port, parts->port);
        EXPECT_EQ(read->path, parts->path);
    }
}

TEST_F(DnsForm, NameAndPillsAsTheUserSeesThem) {
    ManualConfig config = dnsConfig(QStringLiteral("tls://dns.example"));
    DnsConfigFormState form(config, en);
    QSignalSpy edited(&form, &DnsConfigFormState::edited);

    // The name keeps its outer blanks, whereas a typed host loses them when the address is
    // composed.
    ASSERT_TRUE(form.setText(QStringLiteral("name"), QStringLiteral(" Quad nine ")));
    EXPECT_EQ(config.remark, QStringLiteral(" Quad nine "));
    // The selected pill again: nothing at all.
    ASSERT_TRUE(form.pick(QStringLiteral("dnsType"), QStringLiteral("tls")));
    // The label "DoT" stands for the pill with the value "tls", which is already selected. Such a
    // pick succeeds but signals no edit, so the count below comes from the name alone.
    ASSERT_TRUE(form.pick(QStringLiteral("dnsType"), QStringLiteral("DoT")));
    EXPECT_EQ(edited.count(), 1);
    // Matching is exact in case: "doh" is neither the value "https" nor the label "DoH". A pick
    // for a row this form does not have is refused too.
    EXPECT_FALSE(form.pick(QStringLiteral("dnsType"), QStringLiteral("doh")));
    EXPECT_FALSE(form.pick(QStringLiteral("wgFormat"), QStringLiteral("ini")));

    std::vector<std::string> labels;
    for (const auto& p : form.row(QStringLiteral("dnsType"))->pills) labels.push_back(p.label.toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"UDP", "TCP", "DoT", "DoQ", "DoH", "DoH3"}));
    // The host's example follows the transport.
    const QString tlsHint = form.row(QStringLiteral("address"))->hint;
    ASSERT_TRUE(form.pick(QStringLiteral("dnsType"), QStringLiteral("udp")));
    EXPECT_NE(form.row(QStringLiteral("address"))->hint, tlsHint);
    EXPECT_EQ(form.row(QStringLiteral("port"))->hint, QStringLiteral("53"));

    // Pasting trims once.
    ASSERT_TRUE(form.paste(QStringLiteral("address"), QStringLiteral("  9.9.9.9\n")));
    // UDP was picked above, and its address is written without a scheme or a port that nobody
    // typed, so the record holds just the trimmed host.
    EXPECT_EQ(config.address, QStringLiteral("9.9.9.9"));
    EXPECT_EQ(text(form, "address"), "9.9.9.9");
}

TEST_F(DnsForm, ReloadAndErrors) {
    ManualConfig first = dnsConfig(QStringLiteral("https://dns.example/dns-query"));
    DnsConfigFormState form(first, en);
    QString shown;
    // The lookup is asked by row name and reads the variable by reference, so assigning a new text
    // changes what the next lookup answers. refreshErrors is the call that brings it into the
    // rows.
    form.setErrorLookup(
        [&](const QString& key) { return key == QLatin1String("address") ? shown : QString(); });
    EXPECT_TRUE(form.row(QStringLiteral("address"))->error.isEmpty());
    shown = QStringLiteral("Not a DNS server address");
    form.refreshErrors();
    EXPECT_EQ(form.row(QStringLiteral("address"))->error, shown);
    // Only the key "address" has an error, so a text here would mean that errors spill over to
    // other rows.
    EXPECT_TRUE(form.row(QStringLiteral("port"))->error.isEmpty());

    ManualConfig second = dnsConfig(QStringLiteral("tls://[2001:db8::1]:853"));
    second.remark = QStringLiteral("Second");
    // Reloading binds the form to another record: the rows are read from it, and later edits go
    // there. The first record must keep its address, which is checked after the edit.
    form.reload(second);
    EXPECT_EQ(selected(form), "tls");
    EXPECT_EQ(text(form, "address"), "2001:db8::1");
    // 853 is the default for DoT, but it is shown as text because the address spells it out.
    EXPECT_EQ(text(form, "port"), "853");
    EXPECT_EQ(text(form, "name"), "Second");
    EXPECT_EQ(text(form, "path"), "<none>");
    ASSERT_TRUE(form.setText(QStringLiteral("port"), QStringLiteral("8853")));
    EXPECT_EQ(second.address, QStringLiteral("tls://[2001:db8::1]:8853"));
    EXPECT_EQ(first.address, QStringLiteral("https://dns.example/dns-query"));
    // sync on its own writes the same.
    second.address.clear();
    form.sync();
    EXPECT_EQ(second.address, QStringLiteral("tls://[2001:db8::1]:8853"));
    EXPECT_EQ(second.port, QStringLiteral("8853"));
}

}  // namespace
}  // namespace harlix
