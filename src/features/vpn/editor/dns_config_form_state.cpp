#include "features/vpn/editor/dns_config_form_state.h"

#include <optional>

#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/model/dns_parts.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {

namespace {

struct Transport {
    const char* type;
    const char* label;
    int port;
};

const Transport kTransports[] = {
    {"udp", "UDP", 53},   {"tcp", "TCP", 53},    {"tls", "DoT", 853},
    {"quic", "DoQ", 853}, {"https", "DoH", 443}, {"h3", "DoH3", 443},
};

std::optional<int> portOf(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(port) : std::nullopt;
}

}  // namespace

DnsConfigFormState::DnsConfigFormState(config_builder::ManualConfig& config, Strings strings, QObject* parent)
    : SubFormModel(std::move(strings), parent), config_(&config), name_(config.remark) {
    decompose(config.address);
    rebuild();
}

int DnsConfigFormState::defaultPort(const QString& type) {
    for (const Transport& t : kTransports)
        if (type == QLatin1String(t.type)) return t.port;
    return 53;
}

bool DnsConfigFormState::hasPath() const {
    return type_ == QLatin1String("https") || type_ == QLatin1String("h3");
}

void DnsConfigFormState::decompose(const QString& address) {
    const QString trimmed = address.trimmed();
    const std::optional<DnsParts> parts = dnsParts(trimmed);
    if (parts && !parts->server.isEmpty()) {
        type_ = parts->type;
        host_ = parts->server;
        port_ = parts->port ? QString::number(*parts->port) : QString();
        path_ = parts->path.value_or(QString());
        return;
    }
    // Unreadable, empty, "local" or "dhcp": shown whole, and composed from that text on the next edit.
    type_ = QStringLiteral("udp");
    host_ = trimmed;
    port_.clear();
    path_.clear();
}

QString DnsConfigFormState::composed() const {
    const QString host = host_.trimmed();
    if (host.isEmpty()) return {};
    std::optional<QString> path;
    if (hasPath() && !path_.trimmed().isEmpty()) path = path_.trimmed();
    return ConfigParser::dnsAddressOf(host, path, portOf(port_), type_).value_or(host);
}

void DnsConfigFormState::reload(config_builder::ManualConfig& config) {
    config_ = &config;
    name_ = config.remark;
    decompose(config.address);
    rebuild();
}

void DnsConfigFormState::sync() {
    config_->remark = name_;
    config_->address = composed();
    // Never empty after a sync, though the address then carries no port.
    config_->port = QString::number(portOf(port_).value_or(defaultPort(type_)));
}

void DnsConfigFormState::touch() {
    sync();
    rebuild();
    Q_EMIT edited();
}

bool DnsConfigFormState::setText(const QString& name, const QString& text) {
    if (!onScreen(name) || row(name)->kind != QLatin1String("field")) return false;
    QString* field = name == QLatin1String("name")      ? &name_
                     : name == QLatin1String("address") ? &host_
                     : name == QLatin1String("port")    ? &port_
                                                        : &path_;
    if (*field == text) return true;
    *field = text;
    touch();
    return true;
}

bool DnsConfigFormState::paste(const QString& name, const QString& clipboard) {
    if (!onScreen(name) || row(name)->kind != QLatin1String("field")) return false;
    const QString trimmed = clipboard.trimmed();
    if (trimmed.isEmpty()) return true;
    return setText(name, trimmed);
}

bool DnsConfigFormState::pick(const QString& group, const QString& value) {
    if (group != QLatin1String("dnsType")) return false;
    const Transport* picked = nullptr;
    for (const Transport& t : kTransports)
        if (value == QLatin1String(t.type) || value == QLatin1String(t.label)) picked = &t;
    if (!picked) return false;
    if (type_ == QLatin1String(picked->type)) return true;
    type_ = QString::fromLatin1(picked->type);
    if (!hasPath()) path_.clear();
    touch();
    return true;
}

void DnsConfigFormState::rebuild() {
    std::vector<Row> rows;
    int line = 0;
    const auto add = [&](Row r) {
        r.line = line++;
        rows.push_back(std::move(r));
    };

    Row warning;
    warning.kind = QStringLiteral("warning");
    warning.name = QStringLiteral("dnsOnly");
    warning.label = strings_.t("dnsOnly");
    warning.hint = strings_.t("dnsOnlyWarning");
    warning.icon = QStringLiteral("dns");
    add(std::move(warning));

    Row name;
    name.kind = QStringLiteral("field");
    name.name = QStringLiteral("name");
    name.label = strings_.t("name");
    name.text = name_;
    add(std::move(name));

    Row pills;
    pills.kind = QStringLiteral("pills");
    pills.name = QStringLiteral("dnsType");
    for (const Transport& t : kTransports)
        pills.pills.push_back(
            {QString::fromLatin1(t.label), QString::fromLatin1(t.type), type_ == QLatin1String(t.type)});
    add(std::move(pills));

    Row host;
    host.kind = QStringLiteral("field");
    host.name = QStringLiteral("address");
    host.label = strings_.t("dnsAddressLabel");
    host.hint = type_ == QLatin1String("udp") ? QStringLiteral("1.1.1.1") : QStringLiteral("dns.example.com");
    host.text = host_;
    host.mono = true;
    host.errorKey = QStringLiteral("address");
    host.share = 0.7;
    add(std::move(host));
    Row port;
    port.kind = QStringLiteral("field");
    port.name = QStringLiteral("port");
    port.label = strings_.t("cfgFieldPort");
    port.hint = QString::number(defaultPort(type_));
    port.text = port_;
    port.number = true;
    port.share = 0.3;
    add(std::move(port));
    rows.back().line = rows[rows.size() - 2].line;  // beside the host
    --line;

    if (hasPath()) {
        Row path;
        path.kind = QStringLiteral("field");
        path.name = QStringLiteral("path");
        path.label = strings_.t("cfgFieldPath");
        path.hint = QStringLiteral("/dns-query");
        path.text = path_;
        path.mono = true;
        add(std::move(path));
    }

    Row caption;
    caption.kind = QStringLiteral("caption");
    caption.name = QStringLiteral("dnsAddressHint");
    caption.label = strings_.t("dnsAddressHint");
    add(std::move(caption));

    setRows(std::move(rows));
}

}  // namespace harlix
