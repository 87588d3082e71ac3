/*
 * Edits a WireGuard configuration through the record behind config_, working copies in texts_ and
 * awg_, and rows built from those copies. seed fills the copies from the record, sync writes the
 * text fields back, and rebuild makes the rows anew. An edit passes the row checks in setText,
 * changes a copy and ends in touch, which syncs, rebuilds and signals in that order. AmneziaWG
 * values go their own way: setText writes them to the record one at a time, and pick carries them
 * over when the format changes.
 */
#include "features/vpn/editor/wireguard_config_form_state.h"

#include <QClipboard>
#include <QGuiApplication>

#include "vpn_core/config_builder/manual_config.h"

namespace harlix {

namespace {

using config_builder::ManualConfig;
using config_builder::WgFormat;

// Pairs a row's name with the record member it edits, so that seed and sync run over one table and
// cannot disagree about a field. The two names may differ: the row called name edits remark.
struct FieldSpec {
    const char* name;
    QString config_builder::ManualConfigFields::*field;
};

// The twelve text fields in the order they are seeded and written back.
const FieldSpec kFields[] = {
    {"name", &config_builder::ManualConfigFields::remark},
    {"wgPrivateKey", &config_builder::ManualConfigFields::wgPrivateKey},
    {"wgAddress", &config_builder::ManualConfigFields::wgAddress},
    {"wgMtu", &config_builder::ManualConfigFields::wgMtu},
    {"wgDns", &config_builder::ManualConfigFields::wgDns},
    {"address", &config_builder::ManualConfigFields::address},
    {"port", &config_builder::ManualConfigFields::port},
    {"wgPeerPublicKey", &config_builder::ManualConfigFields::wgPeerPublicKey},
    {"wgPreSharedKey", &config_builder::ManualConfigFields::wgPreSharedKey},
    {"wgAllowedIps", &config_builder::ManualConfigFields::wgAllowedIps},
    {"wgKeepalive", &config_builder::ManualConfigFields::wgKeepalive},
    {"wgReserved", &config_builder::ManualConfigFields::wgReserved},
};

// Each key is the section's row name, the argument toggleSection expects and, except for kAwg, the
// string key of the section's title.
const QString kInterface = QStringLiteral("cfgWgInterface");
const QString kPeer = QStringLiteral("cfgWgPeer");
const QString kAwg = QStringLiteral("cfgWgAwg");

QString upperFirst(QString name) {
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

// The AmneziaWG lines: Jc | Jmin | Jmax, S1 .. S4, H1 | H2, H3 | H4, then I1 .. I5 alone.
int awgLine(int i) {
    if (i < 3) return 0;
    if (i < 7) return 1;
    if (i < 9) return 2;
    if (i < 11) return 3;
    return 4 + (i - 11);
}

// The shares on one line add up to 1: three thirds, four quarters or two halves. The group limits
// have to stay in step with those in awgLine.
double awgShare(int i) {
    if (i < 3) return 1.0 / 3;
    if (i < 7) return 0.25;
    if (i < 11) return 0.5;
    return 1.0;
}

}  // namespace

// The AmneziaWG section starts open only when the record already has such parameters. The record
// is held by pointer, so it must stay alive until the model goes or reload names another. seed
// comes first, as rebuild reads the copies it fills.
WireguardConfigFormState::WireguardConfigFormState(ManualConfig& config, Strings strings, QObject* parent)
    : SubFormModel(std::move(strings), parent), config_(&config), openAwg_(!config.awgParams().empty()) {
    seed();
    rebuild();
}

// The open flags of the sections stay as they were, while texts not yet synced are replaced by
// those of the new record.
void WireguardConfigFormState::reload(ManualConfig& config) {
    config_ = &config;
    seed();
    rebuild();
}

// Every parameter name gets an entry, empty when the record has no value, because setText takes a
// name missing from awg_ as unknown.
void WireguardConfigFormState::seed() {
    for (const FieldSpec& f : kFields) texts_[QString::fromLatin1(f.name)] = (*config_).*(f.field);
    const TextMap params = config_->awgParams();
    for (const QString& name : ManualConfig::awgParamNames()) {
        const auto at = params.find(name);
        awg_[name] = at == params.end() ? QString() : at->second;
    }
}

void WireguardConfigFormState::sync() {
    for (const FieldSpec& f : kFields) (*config_).*(f.field) = texts_[QString::fromLatin1(f.name)];
}

// Record and rows are both up to date before the signal goes out, so a listener may read either.
void WireguardConfigFormState::touch() {
    sync();
    rebuild();
    Q_EMIT edited();
}

QString* WireguardConfigFormState::textFor(const QString& name) {
    const auto at = texts_.find(name);
    return at == texts_.end() ? nullptr : &at->second;
}

// False means that the name is no field on screen that can be edited; true means that the field
// holds the text, even if it did before. An unchanged text returns early, without a rebuild or an
// edited signal.
bool WireguardConfigFormState::setText(const QString& name, const QString& text) {
    const Row* r = row(name);
    if (!r || r->kind != QLatin1String("field") || !onScreen(name)) return false;
    if (QString* field = textFor(name)) {
        if (*field == text) return true;
        *field = text;
        touch();
        return true;
    }
    const auto at = awg_.find(name);
    if (at == awg_.end()) return false;
    if (at->second == text) return true;
    at->second = text;
    // The AmneziaWG values reach the record only here; sync leaves them alone.
    config_->setAwgParam(name, text);
    touch();
    return true;
}

// Works only for rows with the paste flag. A blank clipboard counts as handled and leaves the
// field as it is instead of emptying it.
bool WireguardConfigFormState::paste(const QString& name, const QString& clipboard) {
    const Row* r = row(name);
    if (!r || !r->paste || !onScreen(name)) return false;
    const QString trimmed = clipboard.trimmed();
    if (trimmed.isEmpty()) return true;
    return setText(name, trimmed);
}

bool WireguardConfigFormState::pasteFromClipboard(const QString& name) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return paste(name, clipboard ? clipboard->text() : QString());
}

bool WireguardConfigFormState::pick(const QString& group, const QString& value) {
    const Row* r = row(group);
    if (!r || r->kind != QLatin1String("pills")) return false;
    // The value may be the format's own name, as the pills carry it, or the translated label of a
    // pill.
    std::optional<WgFormat> format = config_builder::wgFormatNamed(value);
    if (!format) {
        if (value == strings_.t("cfgWgFormatLink"))
            format = WgFormat::uri;
        else if (value == strings_.t("cfgWgFormatConf"))
            format = WgFormat::ini;
        else
            return false;
    }
    if (*format == config_->wgFormat) return true;
    // The AmneziaWG parameters move to the new format's map in its spelling; every other key
    // stays in the map it was in.
    const TextMap params = config_->awgParams();
    // The values are blanked while the old format is still set and written back after the switch.
    // Switching first would leave them behind in the old format's map. params is a copy, so
    // blanking does not empty it.
    for (const auto& [name, v] : params) config_->setAwgParam(name, QString());
    config_->wgFormat = *format;
    for (const auto& [name, v] : params) config_->setAwgParam(name, v);
    touch();
    return true;
}

// Flips only the owner's flag, so a section that shows a message stays open even when its flag
// goes false. The record does not change, hence no edited signal.
bool WireguardConfigFormState::toggleSection(const QString& key) {
    if (key == kInterface)
        openInterface_ = !openInterface_;
    else if (key == kPeer)
        openPeer_ = !openPeer_;
    else if (key == kAwg)
        openAwg_ = !openAwg_;
    else
        return false;
    rebuild();
    return true;
}

// A text that does not parse, or parses as another protocol, changes neither record nor rows and
// only raises the error toast.
bool WireguardConfigFormState::pasteConf(const QString& clipboard) {
    std::optional<ManualConfig> parsed = ManualConfig::fromUri(clipboard);
    if (!parsed || parsed->kind != config_builder::ProtoKind::wireguard) {
        Q_EMIT toast(strings_.t("cfgWgPasteFail"), true);
        return false;
    }
    // Has to come before seed, which overwrites texts_: a pasted profile without a name keeps the
    // one now in the field.
    if (parsed->remark.trimmed().isEmpty()) parsed->remark = texts_[QStringLiteral("name")];
    // The pasted profile becomes the configuration: the form's record takes every field of it.
    *config_ = std::move(*parsed);
    seed();
    rebuild();
    Q_EMIT edited();
    Q_EMIT toast(strings_.t("cfgWgPasteOk"), false);
    return true;
}

bool WireguardConfigFormState::pasteConfFromClipboard() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return pasteConf(clipboard ? clipboard->text() : QString());
}

// Builds the whole screen from texts_, awg_, the open flags and the format. Kinds, names and order
// are the same whatever the values, so after the first build setRows reports changed data instead
// of resetting, and typing is not interrupted.
void WireguardConfigFormState::rebuild() {
    std::vector<Row> rows;
    // With the sixteen AmneziaWG parameters the list comes to 35 rows, so 40 is enough to avoid a
    // reallocation. Keep it above the row count when adding rows.
    rows.reserve(40);  // the builders below hand out references into it
    // The next free screen line; rows placed side by side share one number.
    int line = 0;
    const auto field = [&](const char* name, const char* labelKey, const QString& section) -> Row& {
        Row r;
        r.kind = QStringLiteral("field");
        r.name = QString::fromLatin1(name);
        r.section = section;
        r.label = strings_.t(labelKey);
        r.text = texts_[r.name];
        r.line = line++;
        rows.push_back(std::move(r));
        return rows.back();
    };
    const auto section = [&](const QString& key, const char* icon, const QString& summary, bool expanded) {
        Row r;
        r.kind = QStringLiteral("section");
        r.name = key;
        r.label = strings_.t(key == kAwg ? QStringLiteral("cfgSecAwg") : key);
        r.icon = QString::fromLatin1(icon);
        r.summary = summary;
        r.expanded = expanded;
        r.line = line++;
        rows.push_back(std::move(r));
    };
    // Side by side with the row before it.
    const auto beside = [&](Row& r, double share, Row& before, double beforeShare) {
        r.line = before.line;
        r.share = share;
        before.share = beforeShare;
        --line;
    };

    Row intro;
    intro.kind = QStringLiteral("banner");
    intro.name = QStringLiteral("intro");
    intro.hint = strings_.t("cfgWgIntro");
    intro.icon = QStringLiteral("key");
    intro.action = strings_.t("cfgWgPasteConf");
    intro.line = line++;
    rows.push_back(std::move(intro));

    field("name", "name", {});

    section(kInterface, "phone", texts_["wgAddress"], openInterface_);
    {
        Row& key = field("wgPrivateKey", "cfgWgPrivateKey", kInterface);
        key.mono = key.paste = true;
        key.action = strings_.t("cfgPaste");
        // Only the private key, the peer's public key, the address and the port have an error key.
        // Rows without one never show a message, so the AmneziaWG section opens and closes by its
        // flag alone.
        key.errorKey = QStringLiteral("wgPrivateKey");
        Row& addr = field("wgAddress", "cfgWgAddresses", kInterface);
        addr.mono = true;
        addr.hint = QStringLiteral("10.0.0.2/32, fd00::2/128");
        Row& mtu = field("wgMtu", "cfgWgMtu", kInterface);
        mtu.number = true;
        mtu.hint = QStringLiteral("1408");
        const std::size_t mtuAt = rows.size() - 1;
        Row& dns = field("wgDns", "cfgWgDns", kInterface);
        dns.mono = true;
        dns.hint = QStringLiteral("1.1.1.1");
        beside(dns, 0.5, rows[mtuAt], 0.5);
    }

    const QString& host = texts_["address"];
    // Without a host the summary stays empty, so the header does not show a colon and a port on
    // their own.
    section(kPeer, "server", host.isEmpty() ? QString() : host + u':' + texts_["port"], openPeer_);
    {
        Row& endpoint = field("address", "cfgWgEndpoint", kPeer);
        endpoint.hint = QStringLiteral("vpn.example.com");
        endpoint.errorKey = QStringLiteral("address");
        const std::size_t endpointAt = rows.size() - 1;
        Row& port = field("port", "cfgFieldPort", kPeer);
        port.number = true;
        port.errorKey = QStringLiteral("port");
        beside(port, 0.3, rows[endpointAt], 0.7);
        Row& peerKey = field("wgPeerPublicKey", "cfgWgPeerPublicKey", kPeer);
        peerKey.mono = peerKey.paste = true;
        peerKey.action = strings_.t("cfgPaste");
        peerKey.errorKey = QStringLiteral("wgPeerPublicKey");
        Row& psk = field("wgPreSharedKey", "cfgWgPreSharedKey", kPeer);
        psk.mono = psk.paste = true;
        psk.action = strings_.t("cfgPaste");
        Row& allowed = field("wgAllowedIps", "cfgWgAllowedIps", kPeer);
        allowed.mono = true;
        allowed.hint = strings_.t("cfgWgAllowedIpsHint");
        Row& keepalive = field("wgKeepalive", "cfgWgKeepalive", kPeer);
        keepalive.number = true;
        keepalive.hint = QStringLiteral("25");
        const std::size_t keepaliveAt = rows.size() - 1;
        Row& reserved = field("wgReserved", "cfgWgReserved", kPeer);
        reserved.mono = true;
        reserved.hint = QStringLiteral("0,0,0");
        beside(reserved, 0.5, rows[keepaliveAt], 0.5);
    }

    // The summary names the first four parameters that are not blank: with jc, jmin, jmax, s1 and
    // s2 set it reads Jc · Jmin · Jmax · S1.
    QStringList set;
    for (const QString& name : ManualConfig::awgParamNames())
        if (!awg_[name].trimmed().isEmpty()) set.append(upperFirst(name));
    section(kAwg, "blur", set.mid(0, 4).join(QStringLiteral(" · ")), openAwg_);
    const int awgFirstLine = line;
    const QStringList& names = ManualConfig::awgParamNames();
    for (int i = 0; i < names.size(); ++i) {
        Row r;
        r.kind = QStringLiteral("field");
        r.name = names[i];
        r.section = kAwg;
        r.label = upperFirst(names[i]);
        r.text = awg_[names[i]];
        r.mono = true;
        r.number = i < 7;  // jc, jmin, jmax, s1 .. s4
        r.line = awgFirstLine + awgLine(i);
        r.share = awgShare(i);
        rows.push_back(std::move(r));
    }
    // The loop does not move the counter, so it resumes after the last parameter's line, here at
    // 22.
    line = rows.back().line + 1;

    // Any format other than ini counts as the link, so exactly one pill is selected and the note
    // below matches it.
    const bool ini = config_->wgFormat == WgFormat::ini;
    Row caption;
    caption.kind = QStringLiteral("caption");
    caption.name = QStringLiteral("formatCaption");
    caption.label = strings_.t("cfgWgFormat");
    caption.line = line++;
    rows.push_back(std::move(caption));
    Row pills;
    pills.kind = QStringLiteral("pills");
    pills.name = QStringLiteral("wgFormat");
    pills.pills = {{strings_.t("cfgWgFormatLink"), QStringLiteral("uri"), !ini},
                   {strings_.t("cfgWgFormatConf"), QStringLiteral("ini"), ini}};
    pills.line = line++;
    rows.push_back(std::move(pills));
    Row note;
    note.kind = QStringLiteral("note");
    note.name = QStringLiteral("formatNote");
    note.hint = strings_.t(ini ? "cfgWgFormatConfHint" : "cfgWgFormatLinkHint");
    note.line = line++;
    rows.push_back(std::move(note));

    setRows(std::move(rows));
}

}  // namespace harlix
