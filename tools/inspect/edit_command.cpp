/*
 * Loads a configuration into a ManualConfig, applies edits from the command line and prints the
 * result as a link, JSON, field errors or a full dump. The arguments are checked before stdin is
 * read, and changes are collected first and applied later in their given order. kSlots ties each
 * field name to a member pointer; assign writes through it for --set, and valueOf reads through it
 * for the dump. The exit code tells the outcomes apart: 0 for success, 1 for a format exception, 2
 * for bad usage and 3 for unreadable input.
 */
#include "tools/inspect/commands.h"

#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/config_parser_links.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <variant>

namespace harlix::inspect {

namespace {

using config_builder::ConfigFormatException;
using config_builder::JsonMap;
using config_builder::ManualConfig;
using config_builder::ManualConfigFields;
using config_builder::ProtoKind;
using config_builder::SecurityKind;
using config_builder::TransportKind;
using config_builder::WgFormat;
using F = ManualConfigFields;

using Member = std::variant<QString F::*, bool F::*, ProtoKind F::*, TransportKind F::*, SecurityKind F::*,
                            WgFormat F::*, TextMap F::*, JsonMap F::*>;

// The variant's alternative carries the field's type, so the visitors below can choose the
// conversion at compile time. A field of a new type needs an alternative in Member and a branch in
// assign.
struct Slot {
    const char* name;
    Member member;
};

// The name and the pointer come from the same token, so a slot's text cannot drift away from the
// field it reaches.
#define HARLIX_SLOT(field) \
    Slot { #field, &F::field }
// The record's fields in slot order.
const Slot kSlots[] = {
    HARLIX_SLOT(kind),
    HARLIX_SLOT(remark),
    HARLIX_SLOT(address),
    HARLIX_SLOT(port),
    HARLIX_SLOT(authId),
    HARLIX_SLOT(tuicPassword),
    HARLIX_SLOT(ssMethod),
    HARLIX_SLOT(ssPlugin),
    HARLIX_SLOT(flow),
    HARLIX_SLOT(encryption),
    HARLIX_SLOT(transport),
    HARLIX_SLOT(headerType),
    HARLIX_SLOT(wsPath),
    HARLIX_SLOT(wsHost),
    HARLIX_SLOT(grpcServiceName),
    HARLIX_SLOT(xhttpMode),
    HARLIX_SLOT(security),
    HARLIX_SLOT(securityLiteral),
    HARLIX_SLOT(sni),
    HARLIX_SLOT(alpn),
    HARLIX_SLOT(fingerprint),
    HARLIX_SLOT(allowInsecure),
    HARLIX_SLOT(publicKey),
    HARLIX_SLOT(shortId),
    HARLIX_SLOT(spiderX),
    HARLIX_SLOT(vmessVer),
    HARLIX_SLOT(vmessAid),
    HARLIX_SLOT(vmessScy),
    HARLIX_SLOT(vmessHeaderType),
    HARLIX_SLOT(hy2Obfs),
    HARLIX_SLOT(hy2ObfsPassword),
    HARLIX_SLOT(hy2Up),
    HARLIX_SLOT(hy2Down),
    HARLIX_SLOT(tuicCongestion),
    HARLIX_SLOT(tuicUdpRelayMode),
    HARLIX_SLOT(username),
    HARLIX_SLOT(socksVersion),
    HARLIX_SLOT(schemeLiteral),
    HARLIX_SLOT(userInfoB64),
    HARLIX_SLOT(sshPrivateKey),
    HARLIX_SLOT(sshPassphrase),
    HARLIX_SLOT(sshHostKeys),
    HARLIX_SLOT(hopPorts),
    HARLIX_SLOT(hopInAuthority),
    HARLIX_SLOT(hopInterval),
    HARLIX_SLOT(wgFormat),
    HARLIX_SLOT(wgPrivateKey),
    HARLIX_SLOT(wgPeerPublicKey),
    HARLIX_SLOT(wgPreSharedKey),
    HARLIX_SLOT(wgAddress),
    HARLIX_SLOT(wgAllowedIps),
    HARLIX_SLOT(wgReserved),
    HARLIX_SLOT(wgMtu),
    HARLIX_SLOT(wgKeepalive),
    HARLIX_SLOT(wgDns),
    HARLIX_SLOT(wgIniExtra),
    HARLIX_SLOT(ovpnText),
    HARLIX_SLOT(extra),
    HARLIX_SLOT(vmessExtra),
    HARLIX_SLOT(paramAliases),
};
#undef HARLIX_SLOT

// Text and booleans map directly and the two map types become objects. The last branch takes what
// is left, the four enum types, and prints their names through nameOf.
Json valueOf(const ManualConfig& record, const Member& member) {
    return std::visit(
        [&record](auto pointer) -> Json {
            const auto& value = record.*pointer;
            using V = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<V, QString>) {
                return toStd(value);
            } else if constexpr (std::is_same_v<V, bool>) {
                return value;
            } else if constexpr (std::is_same_v<V, TextMap>) {
                Json out = Json::object();
                for (const auto& [key, text] : value) out[toStd(key)] = toStd(text);
                return out;
            } else if constexpr (std::is_same_v<V, JsonMap>) {
                Json out = Json::object();
                for (const auto& [key, json] : value) out[toStd(key)] = json;
                return out;
            } else {
                return toStd(config_builder::nameOf(value));
            }
        },
        member);
}

// Leaves the target untouched when the name was not recognised.
template <typename E>
bool setEnum(E& target, const std::optional<E>& named) {
    if (!named) return false;
    target = *named;
    return true;
}

// False when the value does not fit the field.
bool assign(ManualConfig& record, const Member& member, const QString& text) {
    return std::visit(
        [&record, &text](auto pointer) -> bool {
            auto& target = record.*pointer;
            using V = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<V, QString>) {
                target = text;
                return true;
            } else if constexpr (std::is_same_v<V, bool>) {
                // Only these two exact words are accepted; "1" or "True" does not fit.
                if (text != u"true" && text != u"false") return false;
                target = text == u"true";
                return true;
            } else if constexpr (std::is_same_v<V, ProtoKind>) {
                return setEnum(target, config_builder::protoKindNamed(text));
            } else if constexpr (std::is_same_v<V, TransportKind>) {
                return setEnum(target, config_builder::transportKindNamed(text));
            } else if constexpr (std::is_same_v<V, SecurityKind>) {
                return setEnum(target, config_builder::securityKindNamed(text));
            } else if constexpr (std::is_same_v<V, WgFormat>) {
                return setEnum(target, config_builder::wgFormatNamed(text));
            } else {
                // A map field takes a JSON object as text, and the new map replaces the old one
                // whole: a value of {} empties the field.
                const std::optional<Json> doc = parseJson(text);
                if (!doc || !doc->is_object()) return false;
                V map;
                for (auto it = doc->begin(); it != doc->end(); ++it) {
                    if constexpr (std::is_same_v<V, JsonMap>) {
                        map[toQ(it.key())] = it.value();
                    } else {
                        const Json& v = it.value();
                        // A text map keeps strings without their quotes, turns null into a null
                        // QString and stores other values as their JSON text, so {"a": 1} gives
                        // "1" under "a".
                        map[toQ(it.key())] = v.is_string() ? toQ(v.get<std::string>())
                                             : v.is_null() ? QString()
                                                           : dumpJson(v);
                    }
                }
                // Assigned only after the whole object has been read, so a value that does not
                // parse leaves the field as it was.
                target = std::move(map);
                return true;
            }
        },
        member);
}

// Names match exactly, case included; nullptr means that there is no such field.
const Slot* slotNamed(const QString& name) {
    for (const Slot& slot : kSlots)
        if (name == QLatin1String(slot.name)) return &slot;
    return nullptr;
}

void print(const Json& doc) {
    const std::string text = toStd(dumpJson(doc, 2));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// The error goes to stdout as JSON, so a caller can read the key and the message in the place
// where it expects the result.
int failed(const ConfigFormatException& e) {
    print(Json{{"key", toStd(e.key())}, {"message", toStd(e.message())}, {"text", toStd(e.toString())}});
    return 1;
}

int unreadable() {
    print(Json{{"unreadable", true}});
    return 3;
}

int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "harlix-inspect edit: %s\n", problem);
    std::fprintf(stderr,
                 "usage: harlix-inspect edit to-link|to-json|validate|read [--blank] [--set FIELD=VALUE]... "
                 "[--awg NAME=VALUE]... < INPUT\n");
    return 2;
}

// One --set or --awg, held back until the record exists. With awg set, name is a parameter for
// setAwgParam and not a slot name.
struct Change {
    bool awg = false;
    QString name;
    QString value;
};

}  // namespace

// Reads a configuration text (or the editor's JSON document) from stdin into the editable
// record, applies the changes in order and prints what the editor would show.
int editCommand(int argc, char** argv) {
    if (argc < 1) return usage(nullptr);
    const std::string action = argv[0];
    if (action != "to-link" && action != "to-json" && action != "validate" && action != "read")
        return usage("unknown action");
    bool blank = false;
    std::vector<Change> changes;
    for (int i = 1; i < argc; ++i) {
        const bool set = std::strcmp(argv[i], "--set") == 0;
        const bool awg = std::strcmp(argv[i], "--awg") == 0;
        if (std::strcmp(argv[i], "--blank") == 0) {
            blank = true;
        } else if ((set || awg) && i + 1 < argc) {
            const QString pair = QString::fromUtf8(argv[++i]);
            const qsizetype eq = pair.indexOf(u'=');
            // Covers both a missing = (-1) and an empty name (0). The split is at the first =, so
            // wsPath=/a?b=c sets wsPath to "/a?b=c", and an empty value is allowed.
            if (eq <= 0) return usage("a change is NAME=VALUE");
            const QString name = pair.left(eq);
            // Only --set names are looked up here. Since unknown ones end the command now,
            // slotNamed cannot return nullptr when the changes are applied.
            if (set && !slotNamed(name)) return usage("no such field");
            changes.push_back({awg, name, pair.mid(eq + 1)});
        } else {
            return usage("unknown argument");
        }
    }

    // With --blank this default record is the starting point and stdin is not read at all.
    ManualConfig record;
    if (!blank) {
        const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        const QString text = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
        // The first character after white space decides the format: a brace means the JSON
        // document, everything else is tried as a link or configuration text.
        if (text.trimmed().startsWith(u'{')) {
            const std::optional<Json> doc = links::parseShallowJson(text);
            if (!doc || !doc->is_object()) return unreadable();
            try {
                record = ManualConfig::fromJson(*doc);
            } catch (const ConfigFormatException& e) {
                return failed(e);
            }
        } else {
            std::optional<ManualConfig> read = ManualConfig::fromUri(text);
            if (!read) return unreadable();
            record = std::move(*read);
        }
    }
    // Later changes win over earlier ones to the same field. Nothing has been printed yet, so a
    // value that does not fit ends the command with stdout still empty.
    for (const Change& change : changes) {
        if (change.awg)
            record.setAwgParam(change.name, change.value);
        else if (!assign(record, slotNamed(change.name)->member, change.value))
            return usage("the value does not fit the field");
    }

    if (action == "to-link") {
        // The link is made in full before it is printed, so a format exception leaves only the
        // error document on stdout.
        QString link;
        try {
            link = record.toShareUri();
        } catch (const ConfigFormatException& e) {
            return failed(e);
        }
        const std::string text = link.toStdString();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    } else if (action == "to-json") {
        print(record.toJson());
    } else if (action == "validate") {
        // Field errors are the answer and not a failure: the exit code stays 0, and a record
        // without errors prints an empty object.
        Json errors = Json::object();
        for (const auto& [field, key] : record.fieldErrors()) errors[toStd(field)] = toStd(key);
        print(errors);
    } else {
        // The read action prints every slot, untouched ones included, and lists the awg parameters
        // apart because they have no slot of their own.
        Json fields = Json::object();
        for (const Slot& slot : kSlots) fields[slot.name] = valueOf(record, slot.member);
        Json awg = Json::object();
        for (const auto& [name, value] : record.awgParams()) awg[toStd(name)] = toStd(value);
        print(Json{{"record", std::move(fields)}, {"awgParams", std::move(awg)}});
    }
    return 0;
}

}  // namespace harlix::inspect
