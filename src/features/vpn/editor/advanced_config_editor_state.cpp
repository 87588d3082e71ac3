/*
 * Moves edits between a configuration's text, its parsed record and its JSON document. link_ is
 * the hub: the Link tab writes it directly, while form and JSON edits reach it through flushForm
 * and applyJson, which setTab and save call before link_ is read again. config_ holds the record
 * when the text can be read as one; without it there is no form and the text is carried raw.
 * formUri_ remembers the link last matched with the form, and jsonDirty_ shields an unapplied JSON
 * draft from being rewritten. Public actions check tab_ first, then emit changed() once the fields
 * agree.
 */
#include "features/vpn/editor/advanced_config_editor_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cctype>
#include <exception>
#include <string>

#include "data/models/json.h"
#include "features/vpn/editor/advanced_config_form_state.h"
#include "features/vpn/editor/config_qr_sheet.h"
#include "vpn_core/build/singbox_outbounds.h"
#include "vpn_core/config_builder/config_format_exception.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {

using config_builder::ManualConfig;
using config_builder::ProtoKind;

namespace {

// Only a text that starts with a scheme is a link: .ovpn, .conf and JSON texts often hold a URL
// somewhere, and its "#" is no fragment of theirs.
const QRegularExpression& linkStart() {
    static const QRegularExpression& re =
        *new QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return re;
}

// Vmess links are told apart because their name sits inside the encoded record, so the "#"
// handling for other links does not fit them.
bool isVmess(const QString& trimmed) {
    return trimmed.startsWith(QLatin1String("vmess://"), Qt::CaseInsensitive);
}

bool isLink(const QString& trimmed) { return linkStart().match(trimmed).hasMatch(); }

// encodeURIComponent's set: letters, digits and -_.!~*'() stay.
QString componentEncode(const QString& text) {
    // Qt already leaves letters, digits and "-._~" alone; the argument adds the rest of the set.
    // "A b" becomes "A%20b", and "#" becomes "%23", so a name cannot start a second fragment.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!*'()"));
}

// Strict: a bad escape or bytes that are not UTF-8 give nothing.
std::optional<QString> componentDecode(const QString& text) {
    QByteArray bytes;
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            bytes.append(raw[i]);
            continue;
        }
        // Two digits must follow the percent sign: in "ab%4" i is 2 and the size is 5, so 4 >= 5
        // fails to stop it, but in "ab%" 4 >= 3 does.
        if (i + 2 >= raw.size()) return std::nullopt;
        bool ok = false;
        const int value = raw.mid(i + 1, 2).toInt(&ok, 16);
        // toInt alone is too lenient, since it also accepts a sign or a blank, as in "%+1"; both
        // characters must be hex digits themselves.
        if (!ok || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(raw[i + 2])))
            return std::nullopt;
        bytes.append(char(value));
        i += 2;
    }
    // Stateless makes a multi-byte character cut off at the end count as an error instead of being
    // held back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy, and converting it to QString does the work. With auto here,
    // hasError() would be asked before anything was decoded.
    QString out = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

QString indented(const Json& value) { return dumpJson(value, 2); }

}  // namespace

// A name already in the link wins over the stored one, which only fills a gap. link_, formUri_ and
// preview_ start from the same text, so the first visit to the Form tab does not reseed it, while
// uri_ keeps the stored text unchanged and goes to the form. The sheet opens on the form if the
// text gave a record, otherwise on JSON.
AdvancedConfigEditorState::AdvancedConfigEditorState(QString uri, QString remark, QString title,
                                                     std::shared_ptr<OpenVpnCredentialStore> store,
                                                     Strings strings, QObject* parent)
    : QObject(parent),
      uri_(std::move(uri)),
      title_(std::move(title)),
      store_(std::move(store)),
      strings_(std::move(strings)) {
    QString text = uri_;
    if (remarkFromUri(text).isEmpty() && !remark.trimmed().isEmpty()) text = withRemark(text, remark);
    link_ = text;
    name_ = remarkFromUri(text);
    config_ = ManualConfig::fromUri(text);
    // A .conf or .ovpn text without a name of its own takes the stored one into its record, or
    // the first flush of the form would hand back no name at all.
    if (config_ && config_->remark.trimmed().isEmpty()) config_->remark = remark.trimmed();
    remark_ = config_ ? config_->remark : remark;
    formUri_ = text;
    preview_ = text;
    json_ = composeJson();
    tab_ = config_ ? formTab : jsonTab;
    followConfig();
}

AdvancedConfigEditorState::~AdvancedConfigEditorState() = default;

QString AdvancedConfigEditorState::remarkFromUri(const QString& text) {
    const QString trimmed = text.trimmed();
    if (!isLink(trimmed)) return {};
    if (isVmess(trimmed)) {
        const auto config = ManualConfig::fromUri(trimmed);
        return config ? config->remark : QString();
    }
    // Blanks and line breaks around a link are no part of its name.
    const qsizetype hash = trimmed.indexOf(QLatin1Char('#'));
    // No "#" and a "#" at the very end both mean no name.
    if (hash < 0 || hash == trimmed.size() - 1) return {};
    const QString after = trimmed.mid(hash + 1);
    // A fragment that cannot be decoded is shown as written: "#50%" gives the name "50%" rather
    // than none.
    return componentDecode(after).value_or(after);
}

QString AdvancedConfigEditorState::withRemark(const QString& text, const QString& name) {
    const QString trimmed = text.trimmed();
    if (!isLink(trimmed)) return text;
    const QString clean = name.trimmed();
    if (isVmess(trimmed)) {
        auto config = ManualConfig::fromUri(trimmed);
        if (!config) return text;
        config->remark = clean;
        try {
            return config->toShareUri();
        } catch (const config_builder::ConfigFormatException&) {
            return text;
        }
    }
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    // Without a fragment the name goes after the link itself, not after a trailing line break.
    QString base = hash >= 0 ? text.left(hash) : text;
    if (hash < 0) {
        while (!base.isEmpty() && base.back().isSpace()) base.chop(1);
    }
    return clean.isEmpty() ? base : base + QLatin1Char('#') + componentEncode(clean);
}

bool AdvancedConfigEditorState::looksLikeJson(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('['));
}

QString AdvancedConfigEditorState::barLine(const QString& preview) {
    // The blanks around a break are part of the match, so a whole run of them becomes one
    // separator: "a\r\n  b" gives "a · b".
    static const QRegularExpression& breaks = *new QRegularExpression(QStringLiteral("\\s*[\\r\\n]\\s*"));
    QString line = preview;
    line.replace(breaks, QStringLiteral(" · "));
    line = line.trimmed();
    return line.isEmpty() ? QStringLiteral("-") : line;
}

QString AdvancedConfigEditorState::enginePreviewOf(const QString& link) {
    const auto profile = ConfigParser::parse(link.trimmed());
    if (!profile) return QStringLiteral("{}");
    try {
        // Plain WireGuard goes through the endpoint builder, and every other profile through the
        // outbound builder.
        if (SingBoxOutbounds::isPlainWireGuard(*profile))
            return indented(SingBoxOutbounds::toSingBoxEndpoint(*profile, QStringLiteral("proxy")));
        const SingBoxResult built = SingBoxOutbounds::toSingBoxOutbound(*profile, QStringLiteral("proxy"));
        if (!built) return QStringLiteral("// ") + built.error();
        return indented(built.value());
    } catch (const std::exception& e) {
        // Exceptions end up as text in the view, in the same form as a reported build error, so
        // the property read from QML does not throw.
        return QStringLiteral("// ") + QString::fromUtf8(e.what());
    }
}

QString AdvancedConfigEditorState::protocolLabel(ProtoKind kind) {
    return AdvancedConfigFormState::kindLabel(kind);
}

QString AdvancedConfigEditorState::badge() const {
    return config_ ? protocolLabel(config_->kind) : strings_.t("cfgTabJson");
}

// Building is costly enough to keep the last result, keyed by the trimmed link. Repeated reads
// after changed() reuse it until link_ differs, and outside preview mode nothing is built.
QString AdvancedConfigEditorState::engineText() const {
    if (!previewMode()) return {};
    const QString key = link_.trimmed();
    if (!engineCache_ || engineCache_->first != key) engineCache_.emplace(key, enginePreviewOf(key));
    return engineCache_->second;
}

// Falls back in three steps: the record's JSON, then the link text re-indented if it is itself
// JSON, then that text as it stands.
QString AdvancedConfigEditorState::composeJson() const {
    if (config_) return indented(config_->toJson());
    const QString trimmed = link_.trimmed();
    if (const auto value = parseJson(trimmed)) return indented(*value);
    return trimmed;
}

// Like setName and setJson, stays silent for an equal text, so a field bound to the property is
// not told to rewrite what the user has just typed.
void AdvancedConfigEditorState::setLink(const QString& text) {
    if (link_ == text) return;
    link_ = text;
    Q_EMIT linkTextChanged();
}

void AdvancedConfigEditorState::setName(const QString& text) {
    if (name_ == text) return;
    name_ = text;
    Q_EMIT nameTextChanged();
}

void AdvancedConfigEditorState::setJson(const QString& text) {
    if (json_ == text) return;
    json_ = text;
    Q_EMIT jsonTextChanged();
}

// Matches the form's existence to config_, not its contents: an existing form keeps its old record
// when the link is edited. reseedForm brings it up to date when the Form tab is entered.
void AdvancedConfigEditorState::followConfig() {
    if (config_ && !form_) {
        form_ = new AdvancedConfigFormState(*config_, uri_, store_, strings_, this);
        // The form is this model's child: the connection ends with either.
        connect(form_, &AdvancedConfigFormState::edited, this, &AdvancedConfigEditorState::refreshPreview);
        Q_EMIT formChanged();
    } else if (!config_ && form_) {
        // The view may still hold it until the change has reached it.
        AdvancedConfigFormState* gone = form_;
        // Cleared before the signal, so a view that reads form() in response gets null while the
        // old object is still alive.
        form_ = nullptr;
        Q_EMIT formChanged();
        gone->deleteLater();
    }
}

void AdvancedConfigEditorState::reloadForm(const ManualConfig& config) {
    if (form_)
        form_->reloadFrom(config);
    else
        followConfig();
}

// The tab being left writes its edits back first, because reseedForm reads link_ and composeJson
// reads config_. A failed write-back does not hold the user on the tab; link_ simply keeps its
// last good text. Choosing the current tab succeeds without signals.
bool AdvancedConfigEditorState::setTab(int index) {
    if (index < linkTab || index > jsonTab) return false;
    if (index == tab_) return true;
    const int previous = tab_;
    tab_ = index;
    if (previous == formTab) flushForm();
    if (previous == jsonTab) applyJson(true);
    if (index == formTab) reseedForm();
    // A draft that failed to apply is still dirty, so it and its error are there on return.
    // Otherwise the document is rebuilt, and an error left by trying to apply raw text is cleared.
    if (index == jsonTab && !jsonDirty_) {
        setJson(composeJson());
        jsonError_.reset();
    }
    Q_EMIT tabChanged();
    Q_EMIT changed();
    return true;
}

bool AdvancedConfigEditorState::editLink(const QString& text) {
    if (tab_ != linkTab) return false;
    setLink(text);
    return reparse();
}

// Rereads the record from link_ on each edit. The failure status appears only if the text gives no
// record, does not look like JSON and is also refused by ConfigParser. remark_ keeps its last
// value when there is no record, so save can still fall back on it.
bool AdvancedConfigEditorState::reparse() {
    if (tab_ != linkTab) return false;
    auto config = ManualConfig::fromUri(link_);
    // A vmess link's name is its record's: no second read for it.
    const QString named = config && isVmess(link_.trimmed()) ? config->remark : remarkFromUri(link_);
    if (named != name_) setName(named);
    config_ = std::move(config);
    preview_ = link_;
    if (config_) remark_ = config_->remark;
    if (!config_ && !looksLikeJson(link_) && !ConfigParser::parse(link_.trimmed()))
        status_ = strings_.t("cfgParseFailed");
    else
        status_.reset();
    if (!jsonDirty_) setJson(composeJson());
    followConfig();
    Q_EMIT changed();
    return true;
}

// Texts that are not links come back from withRemark unchanged, so for a .conf the new name lives
// in remark_ and the record, where save finds it.
bool AdvancedConfigEditorState::editName(const QString& text) {
    if (tab_ != linkTab) return false;
    setName(text);
    setLink(withRemark(link_, text));
    remark_ = text.trimmed();
    if (config_) config_->remark = remark_;
    preview_ = link_;
    status_.reset();
    Q_EMIT changed();
    return true;
}

// An unchanged link leaves the form alone, and so does one that gives no record.
void AdvancedConfigEditorState::reseedForm() {
    if (link_ == formUri_) return;
    auto config = ManualConfig::fromUri(link_);
    if (!config) return;
    config_ = std::move(config);
    formUri_ = link_;
    remark_ = config_->remark;
    reloadForm(*config_);
}

// Gives false with link_ and config_ untouched if there is no form or it cannot produce a link. On
// success formUri_ follows link_, so coming back to the form does not reseed it with its own
// output.
bool AdvancedConfigEditorState::flushForm() {
    if (!form_) return false;
    const AdvancedConfigFormState::Flushed flushed = form_->flush();
    if (!flushed.link) return false;
    const QString link = *flushed.link;
    remark_ = form_->currentRemark();
    config_ = form_->config();
    setLink(link);
    formUri_ = link;
    setName(remarkFromUri(link));
    preview_ = link;
    if (!jsonDirty_) setJson(composeJson());
    return true;
}

// On failure only jsonError_ changes, and jsonDirty_ stays set so the draft survives. silent drops
// just the toast; errors are recorded either way.
bool AdvancedConfigEditorState::applyJson(bool silent) {
    const QString text = json_.trimmed();
    if (text.isEmpty()) {
        jsonError_ = strings_.t("cfgEmpty");
        return false;
    }
    Json value;
    try {
        value = Json::parse(text.toStdString());
    } catch (const Json::parse_error& e) {
        // The reader's own words, without its exception tag.
        QString message = QString::fromUtf8(e.what());
        static const QRegularExpression& tag =
            *new QRegularExpression(QStringLiteral("^\\[json\\.exception\\.[a-z_]+\\.\\d+\\]\\s*"));
        message.remove(tag);
        jsonError_ = strings_.t("cfgJsonInvalid") + QStringLiteral(": ") + message;
        return false;
    }
    if (!value.is_object()) {
        jsonError_ = strings_.t("cfgJsonShape");
        return false;
    }
    // Without a record the JSON document is itself the configuration, so its indented text becomes
    // the link.
    if (!config_) {
        const QString written = indented(value);
        setLink(written);
        preview_ = written;
        jsonError_.reset();
        jsonDirty_ = false;
        if (!silent) Q_EMIT toast(strings_.t("cfgJsonApplied"));
        return true;
    }
    // Both conversions run on locals, because either may throw; the members are assigned only
    // after a link has been written.
    std::optional<ManualConfig> config;
    QString link;
    try {
        config = ManualConfig::fromJson(value);
        link = config->toShareUri();
    } catch (const config_builder::ConfigFormatException& e) {
        jsonError_ = strings_.t(e.key());
        return false;
    }
    config_ = std::move(config);
    remark_ = config_->remark;
    setLink(link);
    formUri_ = link;
    setName(remarkFromUri(link));
    preview_ = link;
    jsonError_.reset();
    jsonDirty_ = false;
    reloadForm(*config_);
    if (!silent) Q_EMIT toast(strings_.t("cfgJsonApplied"));
    return true;
}

bool AdvancedConfigEditorState::editJson(const QString& text) {
    if (tab_ != jsonTab || previewMode()) return false;
    setJson(text);
    jsonDirty_ = true;
    jsonError_.reset();
    Q_EMIT changed();
    return true;
}

// True means the button was on screen, not that the JSON was accepted; a refusal shows in
// jsonError_.
bool AdvancedConfigEditorState::apply() {
    if (tab_ != jsonTab || previewMode()) return false;
    applyJson(false);
    Q_EMIT changed();
    return true;
}

// Goes back to config_, or to the link text without one, and so drops only edits made since the
// last successful apply.
bool AdvancedConfigEditorState::revert() {
    if (tab_ != jsonTab || previewMode()) return false;
    setJson(composeJson());
    jsonDirty_ = false;
    jsonError_.reset();
    Q_EMIT changed();
    Q_EMIT toast(strings_.t("cfgReverted"));
    return true;
}

// View 0 is the editable document and 1 the engine's. A dirty draft is applied before the switch
// because engineText builds from link_, not from json_.
bool AdvancedConfigEditorState::setJsonView(int view) {
    if (tab_ != jsonTab || !config_ || view < 0 || view > 1) return false;
    // A failed apply keeps the old link and leaves its error for the config view.
    if (view == 1 && jsonDirty_) applyJson(true);
    jsonView_ = view;
    Q_EMIT changed();
    return true;
}

// Leaves the raw notice for an empty form that keeps the known name. link_ still holds the old
// text until the form is flushed.
bool AdvancedConfigEditorState::startBlank() {
    if (tab_ != formTab || config_) return false;
    ManualConfig blank;
    blank.remark = remark_;
    config_ = blank;
    jsonDirty_ = false;
    setJson(composeJson());
    reloadForm(blank);
    Q_EMIT changed();
    return true;
}

// Runs on the form's edited signal. Only the record and the bar follow each edit; link_ waits for
// flushForm.
void AdvancedConfigEditorState::refreshPreview() {
    if (!form_) return;
    config_ = form_->currentConfig();
    try {
        preview_ = config_->toShareUri();
        status_.reset();
    } catch (const config_builder::ConfigFormatException&) {
        // The bar keeps the last link that could be written.
    }
    Q_EMIT changed();
}

// Returns true even when it refuses, since the result only says that the control exists; the
// reason is in status_. Edits of the open tab are written back first. A non-blank text that gives
// no record can still be saved.
bool AdvancedConfigEditorState::save() {
    // The raw notice has no form: its text goes as the Link tab's does.
    if (tab_ == formTab && form_ && !flushForm()) {
        status_ = strings_.t("cfgFixFields");
        Q_EMIT changed();
        return true;
    }
    if (tab_ == jsonTab && jsonDirty_ && !applyJson(true)) {
        status_ = strings_.t("cfgFixJson");
        Q_EMIT changed();
        return true;
    }
    const QString link = link_.trimmed();
    if (link.isEmpty()) {
        status_ = strings_.t("cfgEmpty");
        Q_EMIT changed();
        return true;
    }
    QString remark = remarkFromUri(link);
    // The link's own name comes first, then remark_, then the name field, so a text without a
    // fragment is still handed over with a name if one is known.
    if (remark.isEmpty()) remark = !remark_.trimmed().isEmpty() ? remark_.trimmed() : name_.trimmed();
    // Stored before the signal: saved() closes the sheet, and the waiting caller then reads the
    // result from lastSaved().
    saved_ = Saved{link, remark};
    Q_EMIT changed();
    Q_EMIT saved(link, remark);
    return true;
}

bool AdvancedConfigEditorState::copy(const QString& what) {
    QString text;
    if (what == QLatin1String("link")) {
        if (tab_ != linkTab) return false;
        text = link_;
    } else if (what == QLatin1String("preview")) {
        text = preview_;
    } else if (what == QLatin1String("json")) {
        if (tab_ != jsonTab) return false;
        text = previewMode() ? engineText() : json_;
    } else {
        return false;
    }
    // The clipboard needs a GUI application; under a plain QCoreApplication that step is skipped
    // and the toast still goes out.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setText(text);
    Q_EMIT toast(strings_.t("copied"));
    return true;
}

bool AdvancedConfigEditorState::openQr(QQuickItem* context) {
    if (preview_.trimmed().isEmpty()) return false;
    // Not awaited: a QCoro task starts when called and runs on after its handle is dropped, so
    // true means the QR sheet was requested, not that it was shown.
    auto showing = showConfigQr(QPointer<QQuickItem>(context), preview_, remark_, strings_);
    (void)showing;
    return true;
}

}  // namespace harlix
