/*
 * Turns the log buffer's entries into the filtered list the view shows, and carries out the
 * screen's actions on that list. A change of the buffer, the filter or the pause goes through
 * `_rebuild`, which works out `listed_` and hands it to the lines model; copy and save then read
 * the same `listed_`. The engine's stream feeds the buffer rather than the list, so its lines come
 * back by way of the buffer's change signal. Saving and reconnecting are coroutines that may
 * outlive the state, so they look at a guarded pointer after each wait before touching it.
 */
#include "features/logs/screen/logs_screen_state.h"

#include "core/l10n/app_locale.h"
#include "core/l10n/strings.h"
#include "core/providers/app_scope.h"
#include "features/logs/log_buffer.h"
#include "features/logs/screen/log_filter.h"
#include "features/settings/settings_controller.h"

#include <exception>

namespace harlix {

LogsScreenState::LogsScreenState(QObject* parent) : QObject(parent) {}

LogsScreenState::LogsScreenState(LogsScreenParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
    _wire();
}

LogsScreenState::~LogsScreenState() {
    // QObject's own destructor would cut these connections only after the members are destroyed;
    // cutting them first keeps a handler from running on members already gone.
    for (const auto& w : wires_) disconnect(w);
    coreSub_.reset();
}

void LogsScreenState::componentComplete() {
    // A buffer here means the parts came through the constructor, which has wired them; going on
    // would connect every signal twice.
    if (parts_.buffer) return;
    if (ProviderContainer* c = AppScope::container()) parts_ = *c->get(logsScreenPartsProvider);
    _wire();
    // QML may have set `active` before the parts were there, when `_syncCore` had no buffer to
    // attach to, so the attachment is tried again now.
    _syncCore();
    Q_EMIT localeChanged();
    Q_EMIT changed();
}

void LogsScreenState::_wire() {
    if (!parts_.buffer) return;
    wires_.push_back(connect(parts_.buffer.get(), &NotifierBase::changed, this, [this] { _rebuild(false); }));
    if (parts_.settings)
        wires_.push_back(connect(parts_.settings.get(), &NotifierBase::changed, this, [this] {
            Q_EMIT localeChanged();
            Q_EMIT changed();
        }));
    if (parts_.connectionChanges)
        wires_.push_back(connect(parts_.connectionChanges.get(), &NotifierBase::changed, this,
                                 [this] { _connectionChanged(); }));
    // Taken before any change is announced, so that the first announcement is compared with the
    // real status and a drop is recognised.
    wasConnected_ = parts_.connected && parts_.connected();
    _rebuild(true);
}

// While frozen the source is the copy, so the buffer's publications still arrive here but list the
// same entries again. A change of `showSource` needs a reset because it alters how rows already
// listed are drawn, and `follow` is not told of it.
void LogsScreenState::_rebuild(bool reset) {
    if (!parts_.buffer) return;
    const QList<LogEntry>& source = frozen_ ? *frozen_ : *parts_.buffer->state();
    listed_ = listedEntries(source, source_, level_);
    if (reset || lines_.showSource() != showSource())
        lines_.reset(listed_, showSource());
    else
        lines_.follow(listed_);
    Q_EMIT changed();
}

void LogsScreenState::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    _syncCore();
    Q_EMIT changed();
}

// Brings the attachment in line with `active_` and may be called at any time: it detaches when the
// view is inactive or a part is absent, and attaches when nothing is attached yet.
void LogsScreenState::_syncCore() {
    if (!active_ || !parts_.buffer || !parts_.coreLogs) {
        coreSub_.reset();
        return;
    }
    // An attached stream is left alone, since attaching again would start another replay.
    if (coreSub_) return;
    // The stream starts by repeating the engine's recent lines; the buffer drops those it holds.
    parts_.buffer->beginCoreReplay();
    // The listener does not keep the buffer alive; a line that arrives after the buffer has gone
    // is dropped.
    std::weak_ptr<LogBuffer> buffer = parts_.buffer;
    coreSub_ = parts_.coreLogs(this, [buffer](const QString& line) {
        if (auto b = buffer.lock()) b->addCore(line);
    });
}

void LogsScreenState::_connectionChanged() {
    const bool now = parts_.connected && parts_.connected();
    // A connection that drops by itself makes the hint pointless, as the next connect picks the
    // setting up anyway. During a reconnect started here the drop is expected, and `_reconnecting`
    // clears the hint when it ends.
    if (wasConnected_ && !now && reconnectHint_ && !reconnecting_) reconnectHint_ = false;
    wasConnected_ = now;
    Q_EMIT changed();
}

// A name set from outside wins over the settings' language; setting it to empty gives the choice
// back to the settings, or to English when there are none.
QString LogsScreenState::localeName() const {
    if (!locale_.isEmpty()) return locale_;
    const AppLanguage language = parts_.settings ? parts_.settings->state()->language : AppLanguage::en;
    return resolveLocale(language).name();
}

void LogsScreenState::setLocaleName(const QString& name) {
    if (locale_ == name) return;
    locale_ = name;
    Q_EMIT localeChanged();
    Q_EMIT changed();
}

bool LogsScreenState::rightToLeft() const { return columnOf(QLocale(localeName())) == text_tables::fa; }

QString LogsScreenState::_t(const char* key) const { return Strings(QLocale(localeName())).t(key); }

QString LogsScreenState::sourceName() const {
    if (!source_) return QStringLiteral("all");
    return *source_ == LogSource::app ? QStringLiteral("app") : QStringLiteral("core");
}

bool LogsScreenState::clearEnabled() const { return parts_.buffer && !parts_.buffer->state()->isEmpty(); }

bool LogsScreenState::verbose() const { return parts_.settings && parts_.settings->state()->verboseLogs; }

// A reconnect may take the connection down for a while; `reconnecting_` keeps the hint on the
// screen through that gap.
bool LogsScreenState::reconnectShown() const {
    const bool connected = parts_.connected && parts_.connected();
    return reconnectHint_ && (connected || reconnecting_);
}

void LogsScreenState::setSource(const QString& name) {
    std::optional<LogSource> source;
    if (name == QLatin1String("app"))
        source = LogSource::app;
    else if (name == QLatin1String("core"))
        source = LogSource::core;
    else if (name != QLatin1String("all"))
        return;
    // Choosing the source already in force returns before the reset, so the view keeps its place.
    if (source == source_) return;
    source_ = source;
    _rebuild(true);
}

void LogsScreenState::setLevel(const QString& name) {
    for (LogLevel level : {LogLevel::error, LogLevel::warn, LogLevel::info}) {
        if (memberName(level) != name) continue;
        if (level == level_) return;
        level_ = level;
        _rebuild(true);
        return;
    }
}

void LogsScreenState::togglePause() {
    if (frozen_)
        frozen_.reset();
    else if (parts_.buffer)
        frozen_ = *parts_.buffer->state();
    _rebuild(true);
}

void LogsScreenState::clear() {
    if (!parts_.buffer) return;
    // The pause ends first; otherwise `_rebuild` would go on listing the frozen copy after the
    // buffer was emptied.
    frozen_.reset();
    parts_.buffer->clear();
    _rebuild(true);
}

void LogsScreenState::copy() {
    if (listed_.isEmpty() || !parts_.copyText) return;
    parts_.copyText(LogBuffer::exportText(listed_));
    Q_EMIT toast(QStringLiteral("logsCopied"), _t("logsCopied"), false);
}

void LogsScreenState::copyLine(int row) {
    // The row comes from the view and the list may have changed since, so it is checked against
    // the present size: with 3 lines listed, 0 to 2 are copied and 3 is ignored.
    if (row < 0 || row >= listed_.size() || !parts_.copyText) return;
    parts_.copyText(listed_[row].format());
    Q_EMIT toast(QStringLiteral("copied"), _t("copied"), false);
}

void LogsScreenState::save() {
    if (listed_.isEmpty() || !parts_.picker) return;
    // The text is fixed before the dialog opens, so lines that arrive or filters that change while
    // it is up do not alter the file.
    const QString text = LogBuffer::exportText(listed_) + QLatin1Char('\n');
    const QString suggested = logFileName(parts_.now());
    ++busy_;
    Q_EMIT saveAsked(suggested);
    _saving(QPointer(this), parts_.picker, text, suggested);
}

// Picker, text and name are taken by value, so they live in the coroutine while the dialog is
// open, whatever happens to the state. A state gone by then ends it before anything is written.
QCoro::Task<void> LogsScreenState::_saving(QPointer<LogsScreenState> self,
                                           std::shared_ptr<SaveFilePicker> picker, QString text,
                                           QString suggested) {
    const SavePick pick = co_await picker->pickSavePath(suggested);
    if (!self) co_return;
    --self->busy_;
    if (!pick.error.isEmpty()) {
        Q_EMIT self->toast(QString(), pick.error, true);
        co_return;
    }
    // Neither an error nor a path is a cancel: `busy_` is already lowered and no toast is shown.
    if (!pick.path) co_return;
    if (const auto why = writeLogFile(*pick.path, text)) {
        Q_EMIT self->toast(QString(), *why, true);
        co_return;
    }
    Q_EMIT self->wrote(*pick.path);
    Q_EMIT self->toast(QStringLiteral("logsSaved"), self->_t("logsSaved"), false);
}

void LogsScreenState::setVerbose(bool on) {
    if (!parts_.settings) return;
    parts_.settings->setVerboseLogs(on);
    // Either way it takes effect at the next connect.
    if (parts_.connected && parts_.connected()) reconnectHint_ = true;
    Q_EMIT changed();
}

void LogsScreenState::reconnectNow() {
    if (reconnecting_ || !parts_.reconnectNow) return;
    // Set before the coroutine is called, because a QCoro task runs at once up to its first wait
    // and may even finish inside the call; its resets must come after these.
    reconnecting_ = true;
    ++busy_;
    Q_EMIT changed();
    _reconnecting(QPointer(this), parts_.reconnectNow);
}

// A false answer and a standard exception both become a text for the log, written even when the
// state has gone. The flags are reset on success and failure alike, so the hint leaves and the
// button is enabled again.
QCoro::Task<void> LogsScreenState::_reconnecting(QPointer<LogsScreenState> self,
                                                 std::function<QCoro::Task<bool>()> reconnect) {
    QString failure;
    try {
        if (!co_await reconnect()) failure = QStringLiteral("the tunnel did not come back");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The view does not show a failure; the log keeps it.
    if (!failure.isEmpty())
        appLog(LogLevel::warn, QStringLiteral("reconnect from the logs screen failed: ") + failure);
    if (!self) co_return;
    --self->busy_;
    self->reconnecting_ = false;
    self->reconnectHint_ = false;
    Q_EMIT self->changed();
}

}  // namespace harlix
