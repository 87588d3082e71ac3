// harlix-inspect build VARIANT [OPTIONS.json]: the engine document the builder writes for the
// profiles of the text on standard input.
#include "tools/inspect/commands.h"

#include "data/models/json.h"
#include "vpn_core/build/build_options.h"
#include "vpn_core/build/singbox_config_builder.h"
#include "vpn_core/parse/config_parser.h"

#include <QFile>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace harlix::inspect {

namespace {

// Stand-ins for what the runtime would pick at start; the document only carries them.
constexpr int kControllerPort = 9090;
// Goes into the probe document only, while the proxy-mode document takes kProxyPort. Both share
// the controller port and the secret.
constexpr int kProbePort = 10808;
constexpr int kProxyPort = 2080;
const char* const kInspectSecret = "inspect";

// Returns the exit code so that callers can end with "return fail(...)". The document is printed
// as the very last step, so after a failure standard output stays empty.
int fail(const QString& message) {
    std::fprintf(stderr, "harlix-inspect build: %s\n", message.toUtf8().constData());
    return 1;
}

// Reads a BuildOptions with every field by name; missing fields keep their defaults.
std::optional<QString> readOptions(const Json& j, BuildOptions& o) {
    // An empty result means success and a text is the reason for refusal. On a refusal the options
    // may already be partly filled, so the caller must not go on with them.
    if (!j.is_object()) return QStringLiteral("options must be a JSON object");
    // A missing key leaves the target as it was and counts as success. A null is not a string, so
    // it is refused and does not stand for the default.
    auto text = [&](const char* key, QString& out) -> std::optional<QString> {
        if (!j.contains(key)) return std::nullopt;
        if (!j[key].is_string()) return QStringLiteral("%1 must be a string").arg(QLatin1String(key));
        out = QString::fromStdString(j[key].get<std::string>());
        return std::nullopt;
    };
    auto flag = [&](const char* key, bool& out) -> std::optional<QString> {
        if (!j.contains(key)) return std::nullopt;
        if (!j[key].is_boolean()) return QStringLiteral("%1 must be true or false").arg(QLatin1String(key));
        out = j[key].get<bool>();
        return std::nullopt;
    };
    // Names are checked before a field is written, so a misspelt option is reported instead of
    // being silently ignored. An option added to the reading below must be listed here too, or it
    // is refused as unknown.
    for (const auto& [key, value] : j.items()) {
        static const char* const known[] = {"remoteDns",    "localDns",    "split",       "ipv6",
                                            "logLevel",     "routingMode", "killSwitch",  "tunStack",
                                            "mtu",          "enableMux",   "muxProtocol", "enableFragment",
                                            "enableFakedns"};
        bool found = false;
        // The key is a std::string, so this compares the characters and not the pointers.
        for (const char* k : known) found = found || key == k;
        if (!found) return QStringLiteral("unknown option %1").arg(QString::fromStdString(key));
        (void)value;
    }
    std::optional<QString> err;
    // Each condition assigns and then tests: an empty optional is false and lets the chain go on,
    // while the first message ends it.
    if ((err = text("remoteDns", o.remoteDns))) return err;
    if ((err = text("localDns", o.localDns))) return err;
    if ((err = flag("ipv6", o.ipv6))) return err;
    if ((err = text("logLevel", o.logLevel))) return err;
    if ((err = flag("killSwitch", o.killSwitch))) return err;
    if ((err = text("tunStack", o.tunStack))) return err;
    if ((err = flag("enableMux", o.enableMux))) return err;
    if ((err = text("muxProtocol", o.muxProtocol))) return err;
    if ((err = flag("enableFragment", o.enableFragment))) return err;
    if ((err = flag("enableFakedns", o.enableFakedns))) return err;
    if (j.contains("mtu")) {
        if (!j["mtu"].is_number_integer()) return QStringLiteral("mtu must be an integer");
        o.mtu = j["mtu"].get<int>();
    }
    // The key is known to be present here, so text() either fills the name or returns an error; an
    // empty name cannot come from a missing key.
    if (j.contains("routingMode")) {
        QString name;
        if ((err = text("routingMode", name))) return err;
        auto mode = routingModeFromName(name);
        if (!mode) return QStringLiteral("routingMode must be smart or global, not %1").arg(name);
        o.routingMode = *mode;
    }
    // Both parts are optional: {"mode": "include"} sets the mode and leaves the package list
    // alone.
    if (j.contains("split")) {
        const Json& s = j["split"];
        if (!s.is_object()) return QStringLiteral("split must be an object with mode and packages");
        if (s.contains("mode")) {
            if (!s["mode"].is_string()) return QStringLiteral("split.mode must be a string");
            const QString name = QString::fromStdString(s["mode"].get<std::string>());
            auto mode = splitModeFromName(name);
            if (!mode) return QStringLiteral("split.mode must be off, include or exclude, not %1").arg(name);
            o.split.mode = *mode;
        }
        if (s.contains("packages")) {
            if (!s["packages"].is_array()) return QStringLiteral("split.packages must be a list of strings");
            for (const Json& p : s["packages"]) {
                if (!p.is_string()) return QStringLiteral("split.packages must be a list of strings");
                // Adds to the list the options already hold; it does not replace it.
                o.split.packages.append(QString::fromStdString(p.get<std::string>()));
            }
        }
    }
    return std::nullopt;
}

// Used in messages only: a profile without a tag is named by its server.
QString nameOf(const ProxyProfile& p) { return p.tag.isEmpty() ? p.server : p.tag; }

}  // namespace

int buildCommand(int argc, char** argv) {
    // The arguments start after the command's own name, so argv[0] is the variant and argv[1],
    // when given, the options file.
    if (argc < 1 || argc > 2)
        return fail(
            QStringLiteral("usage: harlix-inspect build full|best|dns-only|probe|proxy-mode [OPTIONS.json]"));
    const std::string variant = argv[0];

    BuildOptions options;
    if (argc == 2) {
        // The argument comes in the system's 8-bit encoding, so a path with letters outside ASCII
        // needs this conversion.
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        auto json = parseJson(file.readAll());
        if (!json) return fail(QStringLiteral("%1 is not JSON").arg(file.fileName()));
        if (auto err = readOptions(*json, options)) return fail(*err);
    }

    // Takes everything up to the end of input, line breaks included, because the subscription is
    // parsed as one text.
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const std::vector<ProxyProfile> profiles = ConfigParser::parseSubscription(QString::fromStdString(input));
    if (profiles.empty()) return fail(QStringLiteral("no profile could be read from standard input"));

    Json doc;
    // Only the first profile is built; any others in the input are ignored. The proxy-mode
    // document is made from the finished full one, so a build error ends both variants here.
    if (variant == "full" || variant == "proxy-mode") {
        SingBoxResult built = SingBoxBuilder::build(options, profiles.front());
        if (!built) return fail(built.error());
        doc = std::move(built).value();
        if (variant == "proxy-mode")
            doc = SingBoxBuilder::toProxyMode(doc, kControllerPort, QString::fromLatin1(kInspectSecret),
                                              kProxyPort);
    } else if (variant == "best") {
        // This loop only counts and reports on standard error; the list itself is passed on
        // unfiltered. With two dns entries and one other profile that is not openvpn, it prints
        // two notes and goes on with one member.
        int members = 0;
        for (const ProxyProfile& p : profiles) {
            if (p.type == ProxyType::dns || p.type == ProxyType::openvpn) {
                std::fprintf(stderr,
                             "harlix-inspect build: %s (%s) cannot be a member of a group; left out\n",
                             nameOf(p).toUtf8().constData(), toString(p.type).toUtf8().constData());
            } else {
                ++members;
            }
        }
        if (members == 0)
            return fail(QStringLiteral("the group has no member that is neither dns nor openvpn"));
        doc = SingBoxBuilder::buildBest(options, profiles);
    } else if (variant == "dns-only") {
        // Only the first profile is looked at, so a DNS entry in second place does not help.
        const ProxyProfile& p = profiles.front();
        if (p.type != ProxyType::dns)
            return fail(QStringLiteral("%1 is %2, not a DNS entry").arg(nameOf(p), toString(p.type)));
        doc = SingBoxBuilder::buildDnsOnly(options, p);
    } else if (variant == "probe") {
        // Holds pointers into the profiles vector, which must not grow or shrink until buildPing
        // has returned.
        std::vector<const ProxyProfile*> set;
        for (const ProxyProfile& p : profiles) set.push_back(&p);
        // Of the options, only localDns and enableFragment reach this document; the others are
        // read and checked but have no effect on it.
        doc =
            SingBoxBuilder::buildPing(std::nullopt, kControllerPort, options.localDns, options.enableFragment,
                                      kProbePort, QString::fromLatin1(kInspectSecret), set)
                .config;
    } else {
        return fail(QStringLiteral("unknown variant %1 (full, best, dns-only, probe or proxy-mode)")
                        .arg(QString::fromStdString(variant)));
    }

    // Notes and errors go to standard error, so standard output carries the document alone and can
    // be piped on.
    std::fputs(dumpJson(doc, 2).toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace harlix::inspect
