#include "features/vpn/editor/advanced_config_form_state.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "features/vpn/editor/dns_config_form_state.h"
#include "features/vpn/editor/openvpn_config_form_state.h"
#include "features/vpn/editor/wireguard_config_form_state.h"
#include "vpn_core/config_builder/config_format_exception.h"

namespace harlix {

using config_builder::ManualConfig;
using config_builder::ManualConfigFields;
using config_builder::ProtoKind;
using config_builder::SecurityKind;
using config_builder::TransportKind;

namespace {

struct Control {
    const char* name;
    QString ManualConfigFields::*field;
};

// The proxy kinds' text fields; seeded and copied back in this order. Fields hidden for the
// current kind are copied back too, so they keep what they were seeded with.
constexpr std::array<Control, 33> kControls{{
    {"remark", &ManualConfigFields::remark},
    {"address", &ManualConfigFields::address},
    {"port", &ManualConfigFields::port},
    {"authId", &ManualConfigFields::authId},
    {"tuicPassword", &ManualConfigFields::tuicPassword},
    {"ssMethod", &ManualConfigFields::ssMethod},
    {"ssPlugin", &ManualConfigFields::ssPlugin},
    {"flow", &ManualConfigFields::flow},
    {"encryption", &ManualConfigFields::encryption},
    {"sni", &ManualConfigFields::sni},
    {"alpn", &ManualConfigFields::alpn},
    {"fingerprint", &ManualConfigFields::fingerprint},
    {"publicKey", &ManualConfigFields::publicKey},
    {"shortId", &ManualConfigFields::shortId},
    {"spiderX", &ManualConfigFields::spiderX},
    {"wsPath", &ManualConfigFields::wsPath},
    {"wsHost", &ManualConfigFields::wsHost},
    {"grpcServiceName", &ManualConfigFields::grpcServiceName},
    {"xhttpMode", &ManualConfigFields::xhttpMode},
    {"vmessAid", &ManualConfigFields::vmessAid},
    {"vmessScy", &ManualConfigFields::vmessScy},
    {"hy2Obfs", &ManualConfigFields::hy2Obfs},
    {"hy2ObfsPassword", &ManualConfigFields::hy2ObfsPassword},
    {"hy2Up", &ManualConfigFields::hy2Up},
    {"hy2Down", &ManualConfigFields::hy2Down},
    {"tuicCongestion", &ManualConfigFields::tuicCongestion},
    {"tuicUdpRelayMode", &ManualConfigFields::tuicUdpRelayMode},
    {"username", &ManualConfigFields::username},
    {"sshPrivateKey", &ManualConfigFields::sshPrivateKey},
    {"sshPassphrase", &ManualConfigFields::sshPassphrase},
    {"sshHostKeys", &ManualConfigFields::sshHostKeys},
    {"hopPorts", &ManualConfigFields::hopPorts},
    {"hopInterval", &ManualConfigFields::hopInterval},
}};

bool hasSubForm(ProtoKind k) {
    return k == ProtoKind::wireguard || k == ProtoKind::dns || k == ProtoKind::openvpn;
}

bool isAny(ProtoKind k, std::initializer_list<ProtoKind> kinds) {
    return std::find(kinds.begin(), kinds.end(), k) != kinds.end();
}

QString securityLabel(SecurityKind s) {
    switch (s) {
        case SecurityKind::none:
            return QStringLiteral("None");
        case SecurityKind::tls:
            return QStringLiteral("TLS");
        case SecurityKind::reality:
            return QStringLiteral("Reality");
    }
    return {};
}

QString transportLabel(TransportKind t) {
    switch (t) {
        case TransportKind::tcp:
            return QStringLiteral("TCP");
        case TransportKind::ws:
            return QStringLiteral("WebSocket");
        case TransportKind::grpc:
            return QStringLiteral("gRPC");
        case TransportKind::http:
            return QStringLiteral("HTTP");
        case TransportKind::httpUpgrade:
            return QStringLiteral("HTTPUpgrade");
        case TransportKind::xhttp:
            return QStringLiteral("XHTTP");
    }
    return {};
}

constexpr TransportKind kTransports[] = {TransportKind::tcp,         TransportKind::ws,
                                         TransportKind::grpc,        TransportKind::http,
                                         TransportKind::httpUpgrade, TransportKind::xhttp};

// Two rows are the same row (one delegate) when kind, name and section agree.
bool sameRow(const AdvancedConfigFormState::Row& a, const AdvancedConfigFormState::Row& b) {
    return a.kind == b.kind && a.name == b.name && a.section == b.section;
}

bool sameData(const AdvancedConfigFormState::Row& a, const AdvancedConfigFormState::Row& b) {
    const auto pillsEqual = [](const auto& x, const auto& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& p, const auto& q) {
            return p.label == q.label && p.value == q.value && p.selected == q.selected;
        });
    };
    return sameRow(a, b) && a.label == b.label && a.hint == b.hint && a.text == b.text &&
           a.error == b.error && a.number == b.number && a.multiline == b.multiline && a.mono == b.mono &&
           a.paste == b.paste && a.span == b.span && pillsEqual(a.pills, b.pills) && a.checked == b.checked &&
           a.summary == b.summary && a.open == b.open && a.danger == b.danger && a.icon == b.icon &&
           a.chips == b.chips;
}

QString chipValue(const Json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

}  // namespace

QString AdvancedConfigFormState::kindLabel(ProtoKind k) {
    switch (k) {
        case ProtoKind::vless:
            return QStringLiteral("VLESS");
        case ProtoKind::vmess:
            return QStringLiteral("VMess");
        case ProtoKind::trojan:
            return QStringLiteral("Trojan");
        case ProtoKind::shadowsocks:
            return QStringLiteral("Shadowsocks");
        case ProtoKind::hysteria2:
            return QStringLiteral("Hysteria2");
        case ProtoKind::tuic:
            return QStringLiteral("TUIC");
        case ProtoKind::anytls:
            return QStringLiteral("AnyTLS");
        case ProtoKind::socks:
            return QStringLiteral("SOCKS");
        case ProtoKind::http:
            return QStringLiteral("HTTP");
        case ProtoKind::ssh:
            return QStringLiteral("SSH");
        case ProtoKind::hysteria:
            return QStringLiteral("Hysteria");
        case ProtoKind::wireguard:
            return QStringLiteral("WireGuard");
        case ProtoKind::dns:
            return QStringLiteral("DNS");
        case ProtoKind::openvpn:
            return QStringLiteral("OpenVPN");
    }
    return {};
}

struct AdvancedConfigFormState::Texts {
    std::array<QString, kControls.size()> text;
};

AdvancedConfigFormState::AdvancedConfigFormState(ManualConfig config, QString sourceUri,
                                                 std::shared_ptr<OpenVpnCredentialStore> store,
                                                 Strings strings, QObject* parent)
    : QAbstractListModel(parent),
      config_(std::move(config)),
      sourceUri_(std::move(sourceUri)),
      store_(std::move(store)),
      strings_(std::move(strings)),
      texts_(std::make_unique<Texts>()) {
    seed();
    makeSubForm();
    rebuild();
}

AdvancedConfigFormState::~AdvancedConfigFormState() = default;

int AdvancedConfigFormState::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AdvancedConfigFormState::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    switch (role) {
        case kindRole: {
            static const char* const names[] = {"pills",   "section", "field", "switch",
                                                "caption", "note",    "kept"};
            return QString::fromLatin1(names[int(r.kind)]);
        }
        case nameRole:
            return r.name;
        case sectionRole:
            return r.section;
        case labelRole:
            return r.label;
        case hintRole:
            return r.hint;
        case textRole:
            return r.text;
        case errorRole:
            return r.error;
        case numberRole:
            return r.number;
        case multilineRole:
            return r.multiline;
        case monoRole:
            return r.mono;
        case pasteRole:
            return r.paste;
        case spanRole:
            return r.span;
        case pillsRole: {
            QVariantList out;
            for (const Pill& p : r.pills)
                out.append(QVariantMap{{"label", p.label}, {"value", p.value}, {"selected", p.selected}});
            return out;
        }
        case checkedRole:
            return r.checked;
        case summaryRole:
            return r.summary;
        case openRole:
            return r.open;
        case dangerRole:
            return r.danger;
        case iconRole:
            return r.icon;
        case chipsRole:
            return r.chips;
        default:
            return {};
    }
}

QHash<int, QByteArray> AdvancedConfigFormState::roleNames() const {
    return {{kindRole, "kind"},   {nameRole, "name"},       {sectionRole, "section"},
            {labelRole, "label"}, {hintRole, "hint"},       {textRole, "text"},
            {errorRole, "error"}, {numberRole, "number"},   {multilineRole, "multiline"},
            {monoRole, "mono"},   {pasteRole, "paste"},     {spanRole, "span"},
            {pillsRole, "pills"}, {checkedRole, "checked"}, {summaryRole, "summary"},
            {openRole, "open"},   {dangerRole, "danger"},   {iconRole, "icon"},
            {chipsRole, "chips"}};
}

const AdvancedConfigFormState::Row* AdvancedConfigFormState::row(const QString& name,
                                                                 std::optional<RowKind> kind) const {
    const auto at = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const Row& r) { return r.name == name && (!kind || r.kind == *kind); });
    return at == rows_.end() ? nullptr : &*at;
}

bool AdvancedConfigFormState::onScreen(const QString& name, std::optional<RowKind> kind) const {
    const Row* r = row(name, kind);
    return r && (r->kind == RowKind::section || r->section.isEmpty() || r->open);
}

void AdvancedConfigFormState::reloadFrom(const ManualConfig& config) {
    const ProtoKind before = config_.kind;
    config_ = config;
    seed();
    if (subFormKind_ != std::optional(config_.kind)) makeSubForm();
    touched_.clear();
    showAllErrors_ = false;
    setFormError({});
    rebuild();
    if (before != config_.kind) Q_EMIT kindChanged();
}

void AdvancedConfigFormState::sync() { syncControls(); }

ManualConfig AdvancedConfigFormState::currentConfig() {
    syncControls();
    return config_;
}

QString AdvancedConfigFormState::currentRemark() {
    syncControls();
    return config_.remark;
}

AdvancedConfigFormState::Flushed AdvancedConfigFormState::flush() {
    syncControls();
    Flushed out;
    try {
        out.link = config_.toShareUri();
        if (showAllErrors_) {
            showAllErrors_ = false;
            rebuild();
        }
        return out;
    } catch (const config_builder::ConfigFormatException& e) {
        showAllErrors_ = true;
        out.errorKey = e.key();
        out.errorText = strings_.t(e.key());
        setFormError(out.errorText);
        rebuild();
        const config_builder::FieldErrors errors = config_.fieldErrors();
        if (!errors.empty()) {
            const Row* r = row(errors.begin()->first, RowKind::field);
            if (r) out.section = r->section;
        }
        return out;
    }
}

void AdvancedConfigFormState::setOffersOpenVpn(bool offers) {
    if (offers == offersOpenVpn_) return;
    offersOpenVpn_ = offers;
    rebuild();
}

bool AdvancedConfigFormState::keptAsIs() const {
    return !hasSubForm(config_.kind) && (!config_.extra.empty() || !config_.vmessExtra.empty());
}

QString AdvancedConfigFormState::errorFor(const QString& name) const {
    return shownError(config_.fieldErrors(), name);
}

QString AdvancedConfigFormState::shownError(const config_builder::FieldErrors& errors,
                                            const QString& name) const {
    if (!showAllErrors_ && !touched_.contains(name)) return {};
    const auto at = errors.find(name);
    return at == errors.end() ? QString() : strings_.t(at->second);
}

bool AdvancedConfigFormState::setText(const QString& name, const QString& text) {
    QString* control = controlFor(name);
    if (!control || !onScreen(name, RowKind::field)) return false;
    *control = text;
    touched_.insert(name);
    syncControls();
    setFormError({});
    rebuild();
    Q_EMIT edited();
    return true;
}

bool AdvancedConfigFormState::paste(const QString& name, const QString& clipboard) {
    const Row* r = row(name, RowKind::field);
    if (!r || !r->paste || !onScreen(name, RowKind::field)) return false;
    const QString trimmed = clipboard.trimmed();
    if (trimmed.isEmpty()) return true;
    return setText(name, trimmed);
}

bool AdvancedConfigFormState::pick(const QString& group, const QString& value) {
    const Row* r = row(group, RowKind::pills);
    if (!r || !onScreen(group, RowKind::pills)) return false;
    const auto at = std::find_if(r->pills.begin(), r->pills.end(),
                                 [&](const Pill& p) { return p.value == value || p.label == value; });
    if (at == r->pills.end()) return false;
    const QString chosen = at->value;
    if (group == QLatin1String("kind")) {
        const ProtoKind k = *config_builder::protoKindNamed(chosen);
        if (k == ProtoKind::openvpn && config_.kind != ProtoKind::openvpn) {
            Q_EMIT pickOpenVpn();
            return true;
        }
        switchKind(k);
        return true;
    }
    if (group == QLatin1String("security")) {
        config_.security = *config_builder::securityKindNamed(chosen);
        config_.securityLiteral.clear();
    } else if (group == QLatin1String("transport")) {
        config_.transport = *config_builder::transportKindNamed(chosen);
    } else if (group == QLatin1String("socks")) {
        config_.socksVersion = chosen;
    } else {
        return false;
    }
    rebuild();
    Q_EMIT edited();
    return true;
}

bool AdvancedConfigFormState::setSwitch(const QString& name, bool on) {
    if (!onScreen(name, RowKind::switchRow)) return false;
    if (name == QLatin1String("allowInsecure"))
        config_.allowInsecure = on;
    else
        config_.headerType = on ? QStringLiteral("http") : QString();
    rebuild();
    Q_EMIT edited();
    return true;
}

bool AdvancedConfigFormState::toggleSection(const QString& key) {
    if (!row(key, RowKind::section)) return false;
    bool* flag = key == QLatin1String("server")      ? &serverOpen_
                 : key == QLatin1String("security")  ? &securityOpen_
                 : key == QLatin1String("transport") ? &transportOpen_
                                                     : &optionsOpen_;
    *flag = !*flag;
    rebuild();
    return true;
}

void AdvancedConfigFormState::seed() {
    for (std::size_t i = 0; i < kControls.size(); ++i) texts_->text[i] = config_.*kControls[i].field;
    if (auto* ovpn = qobject_cast<OpenVpnConfigFormState*>(subForm_.data())) ovpn->reload(config_);
    if (auto* wg = qobject_cast<WireguardConfigFormState*>(subForm_.data())) wg->reload(config_);
    if (auto* dns = qobject_cast<DnsConfigFormState*>(subForm_.data())) dns->reload(config_);
}

void AdvancedConfigFormState::syncControls() {
    if (hasSubForm(config_.kind)) {
        if (auto* ovpn = qobject_cast<OpenVpnConfigFormState*>(subForm_.data())) ovpn->sync();
        if (auto* wg = qobject_cast<WireguardConfigFormState*>(subForm_.data())) wg->sync();
        if (auto* dns = qobject_cast<DnsConfigFormState*>(subForm_.data())) dns->sync();
        return;
    }
    for (std::size_t i = 0; i < kControls.size(); ++i) config_.*kControls[i].field = texts_->text[i];
}

void AdvancedConfigFormState::switchKind(ProtoKind kind) {
    if (kind == config_.kind) return;
    syncControls();
    config_.kind = kind;
    setFormError({});
    makeSubForm();
    seed();
    rebuild();
    Q_EMIT kindChanged();
    Q_EMIT edited();
}

void AdvancedConfigFormState::makeSubForm() {
    const std::optional<ProtoKind> wanted =
        hasSubForm(config_.kind) ? std::optional(config_.kind) : std::optional<ProtoKind>();
    if (wanted == subFormKind_ && (subForm_ || !wanted)) return;
    if (subForm_) subForm_->deleteLater();
    subForm_ = nullptr;
    subFormKind_ = wanted;
    if (wanted == ProtoKind::openvpn) {
        auto* ovpn = new OpenVpnConfigFormState(config_, sourceUri_, store_, strings_, this);
        connect(ovpn, &OpenVpnConfigFormState::edited, this, &AdvancedConfigFormState::afterSubFormEdit);
        subForm_ = ovpn;
    } else if (wanted) {
        SubFormModel* sub = nullptr;
        if (wanted == ProtoKind::wireguard)
            sub = new WireguardConfigFormState(config_, strings_, this);
        else
            sub = new DnsConfigFormState(config_, strings_, this);
        // The sub-form's messages follow the same rule as the proxy fields': touched or after a failed flush.
        sub->setErrorLookup([this](const QString& key) { return errorFor(key); });
        connect(sub, &SubFormModel::edited, this, &AdvancedConfigFormState::afterSubFormEdit);
        subForm_ = sub;
    }
    Q_EMIT subFormChanged();
}

void AdvancedConfigFormState::afterSubFormEdit() {
    setFormError({});
    rebuild();
    Q_EMIT edited();
}

void AdvancedConfigFormState::setFormError(const QString& text) {
    if (text == formError_) return;
    formError_ = text;
    Q_EMIT formErrorChanged();
}

QString* AdvancedConfigFormState::controlFor(const QString& name) {
    for (std::size_t i = 0; i < kControls.size(); ++i)
        if (name == QLatin1String(kControls[i].name)) return &texts_->text[i];
    return nullptr;
}

void AdvancedConfigFormState::rebuild() {
    if (auto* sub = qobject_cast<SubFormModel*>(subForm_.data())) sub->refreshErrors();
    const ManualConfig& c = config_;
    const config_builder::FieldErrors errors = c.fieldErrors();  // once per rebuild, not per field
    const ProtoKind k = c.kind;
    std::vector<Row> rows;

    Row kinds{.kind = RowKind::pills, .name = QStringLiteral("kind")};
    for (ProtoKind each : config_builder::kAllProtoKinds) {
        const bool offered = k == ProtoKind::openvpn ? each == ProtoKind::openvpn
                                                     : each != ProtoKind::openvpn || offersOpenVpn_;
        if (offered) kinds.pills.push_back({kindLabel(each), config_builder::nameOf(each), each == k});
    }
    rows.push_back(std::move(kinds));

    if (!hasSubForm(k)) {
        const auto textOf = [&](const char* name) -> const QString& {
            for (std::size_t i = 0; i < kControls.size(); ++i)
                if (qstrcmp(kControls[i].name, name) == 0) return texts_->text[i];
            Q_UNREACHABLE();
        };
        QString section;
        bool open = true;
        const auto header = [&](const char* key, const char* title, const char* icon, QString summary,
                                bool flag, bool danger) {
            section = QString::fromLatin1(key);
            open = flag || danger;
            // What a screen reader says beside the title: the summary and whether it is open.
            QString description = summary.isEmpty() ? QString() : summary + QStringLiteral(", ");
            description += strings_.t(open ? "cfgSectionOpen" : "cfgSectionClosed");
            rows.push_back({.kind = RowKind::section,
                            .name = section,
                            .label = strings_.t(title),
                            .hint = std::move(description),
                            .summary = std::move(summary),
                            .open = open,
                            .danger = danger,
                            .icon = QString::fromLatin1(icon)});
        };
        struct FieldOpts {
            const char* hint = nullptr;
            bool number = false;
            bool multiline = false;
            bool mono = false;
            bool paste = false;
            int span = 10;
            bool showsError = false;
        };
        const auto field = [&](const char* name, QString label, FieldOpts o) {
            const QString n = QString::fromLatin1(name);
            rows.push_back({.kind = RowKind::field,
                            .name = n,
                            .section = section,
                            .label = std::move(label),
                            .hint = o.hint ? QString::fromLatin1(o.hint) : QString(),
                            .text = textOf(name),
                            .error = o.showsError ? shownError(errors, n) : QString(),
                            .number = o.number,
                            .multiline = o.multiline,
                            .mono = o.mono,
                            .paste = o.paste,
                            .span = o.span,
                            .open = open});
        };
        const auto switchRow = [&](const char* name, const char* title, const char* subtitle, bool on) {
            rows.push_back({.kind = RowKind::switchRow,
                            .name = QString::fromLatin1(name),
                            .section = section,
                            .label = strings_.t(title),
                            .hint = strings_.t(subtitle),
                            .checked = on,
                            .open = open});
        };
        const auto pills = [&](const char* name, std::vector<Pill> items) {
            rows.push_back({.kind = RowKind::pills,
                            .name = QString::fromLatin1(name),
                            .section = section,
                            .pills = std::move(items),
                            .open = open});
        };
        const auto anyError = [&](std::initializer_list<const char*> names) {
            return std::any_of(names.begin(), names.end(), [&](const char* n) {
                return !shownError(errors, QString::fromLatin1(n)).isEmpty();
            });
        };

        // Server
        header("server", "cfgSecServer", "server",
               c.address.isEmpty() ? QString() : c.address + QLatin1Char(':') + c.port, serverOpen_,
               anyError({"address", "port", "authId", "username", "tuicPassword", "ssMethod"}));
        field("remark", strings_.t("name"), {});
        field("address", strings_.t("cfgFieldAddress"), {.span = 7, .showsError = true});
        field("port", strings_.t("cfgFieldPort"), {.number = true, .span = 3, .showsError = true});
        if (isAny(k, {ProtoKind::socks, ProtoKind::http, ProtoKind::ssh}))
            field("username", strings_.t("username"), {.mono = true, .showsError = true});
        if (k != ProtoKind::socks || c.socksVersion == QLatin1String("5"))
            field("authId",
                  strings_.t(isAny(k, {ProtoKind::vless, ProtoKind::vmess, ProtoKind::tuic}) ? "cfgFieldUuid"
                                                                                             : "password"),
                  {.mono = true, .paste = true, .showsError = true});
        if (k == ProtoKind::ssh) {
            field("sshPrivateKey", strings_.t("cfgFieldPrivateKeyPem"),
                  {.hint = "-----BEGIN OPENSSH PRIVATE KEY-----",
                   .multiline = true,
                   .mono = true,
                   .paste = true});
            field("sshPassphrase", strings_.t("cfgFieldPassphrase"), {.mono = true});
            rows.push_back({.kind = RowKind::note,
                            .name = QStringLiteral("sshTcpOnly"),
                            .section = section,
                            .label = strings_.t("cfgSshTcpOnly"),
                            .open = open});
        }
        if (k == ProtoKind::tuic)
            field("tuicPassword", strings_.t("password"), {.mono = true, .showsError = true});
        if (k == ProtoKind::shadowsocks)
            field("ssMethod", strings_.t("cfgFieldMethod"),
                  {.hint = "aes-128-gcm", .mono = true, .showsError = true});
        if (k == ProtoKind::vless)
            field("flow", strings_.t("cfgFieldFlow"), {.hint = "xtls-rprx-vision", .mono = true});

        // Security
        if (config_builder::hasTlsFields(k)) {
            const bool choice = config_builder::hasSecurityChoice(k);
            QString summary = choice ? securityLabel(c.security) : QStringLiteral("TLS");
            if (!c.sni.isEmpty()) summary += QStringLiteral(", ") + c.sni;
            header("security", "cfgSecSecurity", "lock", summary, securityOpen_, anyError({"publicKey"}));
            if (choice) {
                std::vector<Pill> items;
                for (SecurityKind s : {SecurityKind::none, SecurityKind::tls, SecurityKind::reality}) {
                    if (s == SecurityKind::reality && k != ProtoKind::vless) continue;
                    items.push_back({securityLabel(s), config_builder::nameOf(s), s == c.security});
                }
                pills("security", std::move(items));
            }
            if (c.security != SecurityKind::none || !choice) {
                field("sni", strings_.t("cfgFieldSni"), {});
                field("alpn", strings_.t("cfgFieldAlpn"), {.hint = "h2,http/1.1", .mono = true});
                if (!isAny(k, {ProtoKind::hysteria2, ProtoKind::tuic, ProtoKind::hysteria}))
                    field("fingerprint", strings_.t("cfgFieldFingerprint"), {.hint = "chrome"});
                switchRow("allowInsecure", "cfgFieldAllowInsecure", "cfgFieldAllowInsecureSub",
                          c.allowInsecure);
            }
            if (c.security == SecurityKind::reality) {
                field("publicKey", strings_.t("cfgFieldPublicKey"),
                      {.mono = true, .paste = true, .showsError = true});
                field("shortId", strings_.t("cfgFieldShortId"), {.mono = true});
                field("spiderX", strings_.t("cfgFieldSpiderX"), {.mono = true});
            }
        }

        // Transport
        if (isAny(k, {ProtoKind::vless, ProtoKind::vmess, ProtoKind::trojan})) {
            header("transport", "cfgSecTransport", "swap", transportLabel(c.transport), transportOpen_,
                   false);
            std::vector<Pill> items;
            for (TransportKind t : kTransports)
                items.push_back({transportLabel(t), config_builder::nameOf(t), t == c.transport});
            pills("transport", std::move(items));
            const bool tcp = c.transport == TransportKind::tcp;
            const bool camouflage = tcp && c.headerType.toLower() == QLatin1String("http");
            if (tcp) switchRow("headerType", "cfgFieldHeaderType", "cfgFieldHeaderTypeSub", camouflage);
            if (camouflage ||
                (c.transport == TransportKind::ws || c.transport == TransportKind::http ||
                 c.transport == TransportKind::httpUpgrade || c.transport == TransportKind::xhttp)) {
                field("wsPath", strings_.t("cfgFieldPath"), {.hint = "/", .mono = true});
                field("wsHost", strings_.t("cfgFieldHostHeader"), {});
            }
            if (c.transport == TransportKind::grpc)
                field("grpcServiceName", strings_.t("cfgFieldServiceName"), {.mono = true});
            if (c.transport == TransportKind::xhttp)
                field("xhttpMode", strings_.t("cfgFieldMode"), {.hint = "auto", .mono = true});
        }

        // Options
        if (isAny(k, {ProtoKind::vless, ProtoKind::vmess, ProtoKind::shadowsocks, ProtoKind::hysteria2,
                      ProtoKind::tuic, ProtoKind::socks, ProtoKind::ssh, ProtoKind::hysteria})) {
            header("options", "cfgSecOptions", "sliders", QString(), optionsOpen_,
                   anyError({"ssPlugin", "hopPorts"}));
            const auto bandwidthAndHop = [&] {
                field("hy2Up", strings_.t("cfgFieldUpMbps"), {.number = true, .span = 5});
                field("hy2Down", strings_.t("cfgFieldDownMbps"), {.number = true, .span = 5});
                field("hopPorts", strings_.t("cfgFieldHopPorts"),
                      {.hint = "20000-30000", .mono = true, .span = 6, .showsError = true});
                field("hopInterval", strings_.t("cfgFieldHopInterval"),
                      {.hint = "30s", .mono = true, .span = 4});
            };
            switch (k) {
                case ProtoKind::vless:
                    field("encryption", strings_.t("cfgFieldEncryption"), {.hint = "none", .mono = true});
                    break;
                case ProtoKind::vmess:
                    field("vmessAid", strings_.t("cfgFieldAlterId"), {.number = true, .span = 5});
                    field("vmessScy", strings_.t("cfgFieldCipher"),
                          {.hint = "auto", .mono = true, .span = 5});
                    break;
                case ProtoKind::shadowsocks:
                    field("ssPlugin", strings_.t("cfgFieldPlugin"),
                          {.hint = "obfs-local;obfs=http;obfs-host=www.example.com",
                           .mono = true,
                           .showsError = true});
                    break;
                case ProtoKind::hysteria2:
                    field("hy2Obfs", strings_.t("cfgFieldObfs"),
                          {.hint = "salamander", .mono = true, .span = 5});
                    field("hy2ObfsPassword", strings_.t("cfgFieldObfsPassword"), {.mono = true, .span = 5});
                    bandwidthAndHop();
                    break;
                case ProtoKind::tuic:
                    field("tuicCongestion", strings_.t("cfgFieldCongestion"), {.hint = "bbr", .mono = true});
                    field("tuicUdpRelayMode", strings_.t("cfgFieldUdpRelay"),
                          {.hint = "native", .mono = true});
                    break;
                case ProtoKind::socks: {
                    rows.push_back({.kind = RowKind::caption,
                                    .name = QStringLiteral("socksCaption"),
                                    .section = section,
                                    .label = strings_.t("cfgFieldSocksVersion"),
                                    .open = open});
                    std::vector<Pill> items;
                    for (auto [label, value] : {std::pair{"SOCKS5", "5"}, {"SOCKS4a", "4a"}, {"SOCKS4", "4"}})
                        items.push_back({QString::fromLatin1(label), QString::fromLatin1(value),
                                         c.socksVersion == QLatin1String(value)});
                    pills("socks", std::move(items));
                    break;
                }
                case ProtoKind::ssh:
                    field("sshHostKeys", strings_.t("cfgFieldHostKeys"),
                          {.hint = "ssh-ed25519 AAAA", .mono = true});
                    break;
                case ProtoKind::hysteria:
                    field("hy2ObfsPassword", strings_.t("cfgFieldObfsPassword"), {.mono = true});
                    bandwidthAndHop();
                    break;
                default:
                    break;
            }
        }

        if (keptAsIs()) {
            QStringList chips;
            for (const auto& [key, value] : c.extra) chips.append(key + QLatin1Char('=') + value);
            for (const auto& [key, value] : c.vmessExtra)
                chips.append(key + QLatin1Char('=') + chipValue(value));
            rows.push_back({.kind = RowKind::kept,
                            .name = QStringLiteral("keptAsIs"),
                            .label = strings_.t("cfgKeptAsIs"),
                            .hint = strings_.t("cfgKeptAsIsSub"),
                            .chips = chips});
        }
    }

    // Keep the delegates of rows that stay: only the changed middle is removed and inserted.
    std::size_t head = 0;
    while (head < rows_.size() && head < rows.size() && sameRow(rows_[head], rows[head])) ++head;
    std::size_t tail = 0;
    while (tail < rows_.size() - head && tail < rows.size() - head &&
           sameRow(rows_[rows_.size() - 1 - tail], rows[rows.size() - 1 - tail]))
        ++tail;
    const std::size_t oldMid = rows_.size() - head - tail;
    const std::size_t newMid = rows.size() - head - tail;
    if (oldMid > 0) {
        beginRemoveRows({}, int(head), int(head + oldMid - 1));
        rows_.erase(rows_.begin() + std::ptrdiff_t(head), rows_.begin() + std::ptrdiff_t(head + oldMid));
        endRemoveRows();
    }
    if (newMid > 0) {
        beginInsertRows({}, int(head), int(head + newMid - 1));
        rows_.insert(rows_.begin() + std::ptrdiff_t(head), rows.begin() + std::ptrdiff_t(head),
                     rows.begin() + std::ptrdiff_t(head + newMid));
        endInsertRows();
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (sameData(rows_[i], rows[i])) continue;
        rows_[i] = std::move(rows[i]);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

}  // namespace harlix
