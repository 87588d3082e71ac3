/*
 * Holds the add sheet's state: it takes text from the field, the clipboard or a prefill,
 * classifies it and derives the names, notes and permissions the view shows. Input goes through
 * _detect(), which judges short texts at once and long ones on a pool thread; both ways end in
 * _applyVerdict(), which seeds the names and signals the change. A generation counter discards
 * answers to older input. After dispose() the setters do nothing and pending reads drop their
 * results. The file also plugs the sheet and its paste and drop readers into the screen.
 */
#include "features/vpn/add/add_sheet_state.h"

#include "features/vpn/add/add_sheet_view.h"
#include "features/vpn/add/desktop_intake.h"
#include "features/vpn/add/system_clipboard.h"
#include "features/vpn/connect/desktop/desktop_list.h"

#include "core/l10n/text_format.h"
#include "core/off_loop.h"
#include "features/configs/display_names.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/vpn/editor/advanced_config_form_state.h"

#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

namespace harlix {

// Plugged beside the type the room's QML module registers, so every program with the module shows
// the sheet; a file of its own would be left out of a program that names nothing in it.
[[maybe_unused]] const bool addSheetPlugged = (plugAddSheetShow(&showAddSheetFromScreen), true);

namespace {

QCoro::Task<QString> readSystemPasteForAdd() {
    // Lives in the coroutine's frame, so it lasts until the awaited read has finished.
    SystemClipboard clipboard;
    auto reading = readPasteForAdd(clipboard);
    co_return co_await reading;
}

// Both parameters are taken by value, since a coroutine can outlive the caller's arguments.
QCoro::Task<std::optional<QString>> readDroppedForAdd(QList<QUrl> urls, QString text) {
    DropInput drop = dropInputOf(urls, text);
    auto reading = readDropOrWhy(std::move(drop));
    co_return co_await reading;
}

}  // namespace

// The desktop list's paste and drop read through the same intake as the sheet.
[[maybe_unused]] const bool desktopIntakePlugged =
    (plugDesktopIntake({&readSystemPasteForAdd, &readDroppedForAdd, &usableForAdd}), true);

// Decides whether text found on the clipboard may be offered unasked. It is stricter than the
// classifier: a subscription link must also look like one, by a telling word or a long last
// segment, as ordinary web links are copied all the time.
bool clipboardOfferAccepted(const QString& text, const AddVerdict& verdict) {
    switch (verdict.kind) {
        case AddKind::none:
            return false;
        case AddKind::configs:
            return true;
        case AddKind::dns:
            // A bare address is more likely an unrelated copy than a resolver to add.
            return text.contains(QStringLiteral("://"));
        case AddKind::subLink: {
            const QUrl url(verdict.url, QUrl::StrictMode);
            if (!url.isValid()) return false;
            // Allocated once and never deleted, so the expression still exists while other statics
            // are destroyed at exit.
            static const QRegularExpression& words = *new QRegularExpression(
                QStringLiteral("sub|token|key"), QRegularExpression::CaseInsensitiveOption);
            // The host is left out on purpose: a telling word in the domain alone doesn't count,
            // one in the path or query does.
            const QString pathAndQuery = url.path() + QLatin1Char('?') + url.query();
            if (words.match(pathAndQuery).hasMatch()) return true;
            const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (segments.isEmpty()) return false;
            static const QRegularExpression& token =
                *new QRegularExpression(QStringLiteral("^[A-Za-z0-9_\\-=]{16,}$"));
            // Asks for at least 16 characters of the token alphabet. A path "/files/report" fails,
            // as "report" has 6; a last segment of 20 letters and digits passes. Empty segments
            // were skipped, so a trailing slash changes nothing.
            return token.match(segments.last()).hasMatch();
        }
    }
    return false;
}

namespace {

// Not a coroutine: the callable stays out of coroutine frames (GCC 12 mishandles them there).
QCoro::Task<AddVerdict> classifyOffLoop(QString text) {
    return runOffLoop(*QThreadPool::globalInstance(), [text] { return classifyAddInput(text); });
}

}  // namespace

AddSheetState::AddSheetState(AddSheetParts parts, AddSheetOptions options, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), options_(std::move(options)) {
    _manual = options_.manual;
    // With a target group given, the configs go there, so making a new group starts switched off.
    _saveAsGroup = !options_.groupId.has_value();
    if (_manual) _setManual(true);
}

AddSheetState::~AddSheetState() { dispose(); }

QString AddSheetState::t(const char* key) const { return parts_.strings().t(QLatin1String(key)); }

QString AddSheetState::text(const QString& key) const {
    const Strings strings = parts_.strings();
    // Keys that start with "shell" live in the TvStrings table, the others in Strings.
    if (key.startsWith(QLatin1String("shell"))) return TvStrings(strings.locale()).tvT(key);
    return strings.t(key);
}

void AddSheetState::start() {
    if (started_) return;
    started_ = true;
    if (options_.prefill) {
        // After the first frame, as the field is built by then.
        QTimer::singleShot(0, this, [this] {
            // The timer is tied to this object and dies with it; this test covers a sheet that was
            // disposed but not yet deleted.
            if (!mounted_) return;
            setInput(*options_.prefill);
        });
        return;
    }
    // Only the sheet form looks at the clipboard by itself; the dialog waits for its paste button.
    if (!options_.asDialog) {
        auto reading = _readClipboard();
        Q_UNUSED(reading);
    }
}

void AddSheetState::dispose() {
    if (!mounted_) return;
    // Cleared before the form is dropped. Later calls to dispose(), the destructor's included,
    // return at the test above.
    mounted_ = false;
    _dropForm();
}

void AddSheetState::_close() {
    if (!mounted_ || closed_) return;
    // Set before the signal, so a handler that leads back here can't request the close twice.
    closed_ = true;
    Q_EMIT closeRequested();
}

void AddSheetState::setInput(const QString& text) {
    if (!mounted_) return;
    _input = text;
    _detect();
}

void AddSheetState::clear() {
    if (!mounted_) return;
    _input.clear();
    _subName.clear();
    _groupName.clear();
    // With both marks reset, the next verdict may suggest names again.
    _subNameTouched = false;
    _groupNameTouched = false;
    _fromClipboard = false;
    _detect();
}

void AddSheetState::setSubName(const QString& text) {
    if (!mounted_) return;
    _subName = text;
    // From now on _seedName() leaves the name alone, so a later verdict can't overwrite what the
    // user typed.
    _subNameTouched = true;
    Q_EMIT changed();
}

void AddSheetState::setGroupName(const QString& text) {
    if (!mounted_) return;
    _groupName = text;
    _groupNameTouched = true;
    Q_EMIT changed();
}

void AddSheetState::setSaveAsGroup(bool on) {
    if (!mounted_) return;
    _saveAsGroup = on;
    Q_EMIT changed();
}

void AddSheetState::_detect() {
    // Raised on every path, the immediate ones included, so an off-loop answer still on its way is
    // recognised as old.
    const quint64 generation = ++generation_;
    const QString text = _input;
    // Measured in UTF-16 units first, so a huge text is not converted on the loop to learn it.
    if (text.size() > kAddReadCap || (text.size() * 3 > kAddReadCap && text.toUtf8().size() > kAddReadCap)) {
        detecting_ = false;
        _applyVerdict(AddVerdict::nothing());
        return;
    }
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so 1,000 units are at most 3,000 bytes. If
    // that bound fits, the text needn't be converted; only otherwise is the exact size measured.
    if (text.size() * 3 <= kAddClassifyOnLoop || text.toUtf8().size() <= kAddClassifyOnLoop) {
        detecting_ = false;
        _applyVerdict(classifyAddInput(text));
        return;
    }
    detecting_ = true;
    // _detected still holds the previous verdict here. The signal lets the view see that canAdd()
    // is false until the new one arrives.
    Q_EMIT changed();
    auto running = _detectOffLoop(text, generation);
    Q_UNUSED(running);
}

QCoro::Task<void> AddSheetState::_detectOffLoop(QString text, quint64 generation) {
    QPointer<AddSheetState> self(this);
    auto classifying = classifyOffLoop(text);
    AddVerdict verdict = co_await std::move(classifying);
    // Only the newest edit's answer counts.
    if (!self || !self->mounted_ || generation != self->generation_) co_return;
    self->detecting_ = false;
    self->_applyVerdict(std::move(verdict));
}

void AddSheetState::_applyVerdict(AddVerdict verdict) {
    _detected = std::move(verdict);
    // A message belongs to the text it was shown for, so a new verdict removes it.
    _msgKey.reset();
    _msgText.clear();
    // Names are seeded before the signals, so listeners read the verdict and its names together.
    if (_detected.kind == AddKind::subLink) _seedName(_detected);
    if (_detected.kind == AddKind::configs && _detected.count > 1) _seedGroupName(_detected);
    Q_EMIT changed();
    Q_EMIT detectedChanged();
}

void AddSheetState::_seedName(const AddVerdict& verdict) {
    if (_subNameTouched) return;
    QString name = verdict.linkName;
    // Noted before the fallbacks fill the name, as afterwards its origin couldn't be told.
    _subNameFromHost = name.isEmpty();
    if (name.isEmpty()) name = verdict.hostName;
    if (name.isEmpty()) name = t("subscriptionDefault");
    const QString unique = _uniqueName(name);
    if (_subName != unique) _subName = unique;
}

void AddSheetState::_seedGroupName(const AddVerdict& verdict) {
    if (_groupNameTouched) return;
    QString name = groupNameFromImport(verdict.names, verdict.firstServer);
    if (name.isEmpty()) {
        const int groups = parts_.imported ? int(parts_.imported->state()->groups.size()) : 0;
        // Numbered one past the existing groups: with two groups the default name carries 3,
        // without an imported store 1.
        name = fmt(t("groupDefaultName"), QString::number(groups + 1));
    }
    if (_groupName != name) _groupName = name;
}

QString AddSheetState::_uniqueName(const QString& name) const {
    QSet<QString> taken;
    if (parts_.subscriptions)
        for (const Subscription& s : *parts_.subscriptions->state()) taken.insert(s.name.trimmed().toLower());
    // Compared without regard to case. With "Home" and "home 2" taken, "Home" becomes "Home 3". If
    // the numbers 2 to 99 are all taken, the name comes back unchanged, so uniqueness isn't
    // guaranteed.
    if (!taken.contains(name.toLower())) return name;
    for (int n = 2; n <= 99; ++n) {
        const QString candidate = name + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate.toLower())) return candidate;
    }
    return name;
}

QCoro::Task<void> AddSheetState::_readClipboard() {
    QPointer<AddSheetState> self(this);
    if (!parts_.clipboard) co_return;
    // A password manager's secret is never read without being asked.
    if (parts_.clipboard->secret()) co_return;
    const std::optional<QString> read = parts_.clipboard->text();
    // The length is tested before trimming and converting, which spares that work on a huge text.
    // Units never outnumber UTF-8 bytes, so this refuses nothing that would fit untrimmed.
    if (!read || read->size() > kAddReadCap) co_return;
    QString text = read->trimmed();
    if (text.isEmpty() || text.toUtf8().size() > kAddReadCap) co_return;
    AddVerdict verdict;
    if (text.size() * 3 <= kAddClassifyOnLoop) {
        verdict = classifyAddInput(text);
    } else {
        auto classifying = classifyOffLoop(text);
        verdict = co_await std::move(classifying);
    }
    // If the user has typed or pasted something meanwhile, the offer is dropped rather than
    // replacing it.
    if (!self || !self->mounted_ || !self->_input.isEmpty()) co_return;
    // Judged before it shows: a rejected text never appears in the field.
    if (!clipboardOfferAccepted(text, verdict)) co_return;
    self->_input = text;
    // The verdict is made already, so _detect() is bypassed and the counter is raised here to
    // retire any pending detection.
    ++self->generation_;
    self->detecting_ = false;
    self->_fromClipboard = true;
    self->_applyVerdict(std::move(verdict));
}

void AddSheetState::_setManual(bool on) {
    _manual = on;
    _msgKey.reset();
    _msgText.clear();
    // An existing form is kept, so switching manual entry on twice doesn't lose its fields.
    if (on && !_form) {
        _form =
            new AdvancedConfigFormState(_manualCfg, QString(), parts_.credentials, parts_.strings(), this);
        _form->setOffersOpenVpn(true);
        // An OpenVPN profile goes in as its text through the paste view.
        connect(_form, &AdvancedConfigFormState::pickOpenVpn, this, [this] {
            if (mounted_) _setManual(false);
        });
    } else if (!on) {
        _dropForm();
    }
    if (mounted_) Q_EMIT changed();
}

void AddSheetState::_dropForm() {
    if (!_form) return;
    // What the form last wrote stays; unsaved field edits go with the form.
    _manualCfg = _form->config();
    AdvancedConfigFormState* form = _form;
    // Cleared first, so form() gives null at once although the object lives on a little. Deletion
    // is deferred because this can run inside the form's own pickOpenVpn signal, where deleting it
    // directly would destroy the sender during its emission.
    _form.clear();
    form->deleteLater();
}

AdvancedConfigFormState* AddSheetState::form() const { return _form; }
QObject* AddSheetState::formObject() const { return _form; }

void AddSheetState::_showMsg(const QString& key, const QString& text) {
    if (!mounted_) return;
    _msgKey = key;
    _msgText = text;
    Q_EMIT changed();
}

QString AddSheetState::verdictKey() const {
    if (!filled()) return {};
    switch (_detected.kind) {
        case AddKind::none:
            return QStringLiteral("detectedUnknown");
        case AddKind::configs:
            // A count of 2 or more selects the plural text, whose placeholder verdictText() fills
            // with the count.
            return _detected.count >= 2 ? QStringLiteral("detectedManyConfigs")
                                        : QStringLiteral("detectedOneConfig");
        case AddKind::subLink:
            return QStringLiteral("detectedSubLink");
        case AddKind::dns:
            return QStringLiteral("dnsServer");
    }
    return {};
}

QString AddSheetState::verdictText() const {
    const QString key = verdictKey();
    if (key.isEmpty()) return {};
    const QString text = parts_.strings().t(key);
    return key == QLatin1String("detectedManyConfigs") ? fmt(text, _detected.count) : text;
}

QStringList AddSheetState::noteKeys() const {
    QStringList keys;
    if (!filled()) return keys;
    if (_detected.kind == AddKind::dns) keys.append(QStringLiteral("dnsOnlyWarning"));
    // Tells the user that the sheet found the text itself.
    if (_fromClipboard) keys.append(QStringLiteral("fromClipboard"));
    return keys;
}

QStringList AddSheetState::noteTexts() const {
    QStringList out;
    const Strings s = parts_.strings();
    for (const QString& k : noteKeys()) out.append(s.t(k));
    return out;
}

QString AddSheetState::groupHint() const {
    return groupable() ? fmt(t("saveAsGroupHint"), _detected.count) : QString();
}

bool AddSheetState::showsSubName() const {
    // In the dialog a duplicate hides the name field; the sheet form keeps showing it.
    return _detected.kind == AddKind::subLink && !(options_.asDialog && duplicate());
}

bool AddSheetState::canAdd() const {
    // detecting_ has to block adding, because the verdict at hand then belongs to an earlier text.
    if (!filled() || _busy || detecting_ || _detected.kind == AddKind::none) return false;
    return !duplicate();
}

}  // namespace harlix
