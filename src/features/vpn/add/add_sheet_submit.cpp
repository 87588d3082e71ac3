// The add sheet's adds: configurations and DNS entries into the imported list, a subscription
// through the connect list's live add, and one built by hand.
#include "features/vpn/add/add_sheet_state.h"

#include "core/l10n/text_format.h"
#include "features/configs/display_names.h"
#include "features/configs/imported_configs_controller.h"
#include "features/logs/log_buffer.h"
#include "features/vpn/editor/advanced_config_form_state.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QSet>

#include <exception>

namespace harlix {

namespace {

// Thrown inside an add step when a store's save failed, so that one path handles every failure.
struct SaveFailed : std::exception {
    const char* what() const noexcept override { return "a store could not save"; }
};

// The sheet waits for the listing of a live add, or for its failure before it.
struct Listing {
    // Shared by the waiting sheet and the running add, either of which may outlive the other; the
    // last holder of the shared pointer frees it.
    QPromise<void> promise;
    // Set before done() is called, so that whoever the future wakes already sees it.
    bool failed = false;
    void done() {
        // On a normal add this runs twice, from the listed callback and again when the add ends;
        // the second call finds the future finished and does nothing.
        if (!promise.future().isFinished()) promise.finish();
    }
};

// A free function holding its arguments by value, so that the download can go on after the sheet
// object has been destroyed. No exception leaves it: a failure goes to `listing` or to the log.
QCoro::Task<void> runLiveAdd(
    std::function<QCoro::Task<void>(QString, QString, bool, std::function<void()>)> add, QString name,
    QString url, bool adoptTitle, std::shared_ptr<Listing> listing) {
    std::function<void()> listed = [listing] { listing->done(); };
    try {
        auto adding = add(name, url, adoptTitle, listed);
        co_await std::move(adding);
    } catch (...) {
        // Before the listing the sheet reports it; after it the sheet is gone and only the log hears.
        if (!listing->promise.future().isFinished())
            listing->failed = true;
        else
            appLog(LogLevel::error, QStringLiteral("add sheet: the subscription add failed"));
    }
    // Also releases the waiter when the add threw, or returned without ever calling `listed`;
    // otherwise _addSubscription would wait forever.
    listing->done();
}

}  // namespace

void AddSheetState::_failed(const char* step) {
    // Never the text: it may carry passwords and tokens.
    appLog(LogLevel::error, QStringLiteral("add sheet: %1 failed").arg(QLatin1String(step)));
    if (!mounted_) return;
    _busy = false;
    _showMsg(QStringLiteral("addFailed"), t("addFailed"));
}

void AddSheetState::_submitDetached() {
    // The coroutine starts at the call and keeps running when its task object is dropped, so
    // nobody has to hold it.
    auto running = _submit();
    Q_UNUSED(running);
}

void AddSheetState::enter() {
    if (canAdd()) submit();
}

QCoro::Task<void> AddSheetState::_submit() {
    QPointer<AddSheetState> self(this);
    // _busy keeps a second tap from starting a second add. While detecting_ is set, _detected may
    // still describe an earlier text, so nothing is added on its strength.
    if (!mounted_ || _busy || !filled() || _detected.kind == AddKind::none || detecting_) co_return;
    if (options_.asDialog && duplicate()) co_return;
    _busy = true;
    _msgKey.reset();
    _msgText.clear();
    Q_EMIT changed();
    // A copy, because an edit during the wait may replace _detected. The input text is likewise
    // read into the argument before the called coroutine first suspends.
    const AddVerdict verdict = _detected;
    const char* step = "the import";
    bool failed = false;
    try {
        switch (verdict.kind) {
            case AddKind::subLink: {
                step = "the subscription add";
                const QString url = verdict.url.isEmpty() ? _input.trimmed() : verdict.url;
                co_await _addSubscription(url);
                break;
            }
            case AddKind::dns:
                co_await _importText(verdict.dnsUri);
                break;
            case AddKind::configs:
                co_await _importText(_input.trimmed());
                break;
            case AddKind::none:
                break;
        }
    } catch (...) {
        // Only noted here: the sheet may have been destroyed during the wait, so `self` is checked
        // before _failed touches a member.
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        self->_failed(step);
        co_return;
    }
    // An import that added nothing has already cleared _busy and set its message; this covers the
    // other ways out.
    if (self->mounted_ && self->_busy) {
        self->_busy = false;
        Q_EMIT self->changed();
    }
}

// Creates the group first when one is wanted, imports into it, and takes it away again if nothing
// went in. A store that cannot save throws to _submit, which reports it.
QCoro::Task<void> AddSheetState::_importText(QString text) {
    QPointer<AddSheetState> self(this);
    auto imported = parts_.imported;
    const std::optional<QString> sheetGroup = options_.groupId;  // read before any wait
    // Read before the first wait, like the name. Three configurations with saving as a group on
    // and the name "Work" make a new group; a single one is not groupable and goes to the sheet's
    // own group.
    const bool asGroup = groupable() && _saveAsGroup;
    const QString groupName = tidyName(_groupName);
    // The ids known beforehand: should createGroup return a group that was already listed, an
    // empty import must not remove it.
    QSet<QString> before;
    for (const ImportGroup& g : imported->state()->groups) before.insert(g.id);
    std::optional<ImportGroup> group;
    if (asGroup && !groupName.isEmpty()) {
        group = co_await imported->createGroup(groupName);
        if (!group) throw SaveFailed();
    }
    // A group made here wins over the one the sheet was opened for; with neither, no target is
    // passed.
    const std::optional<QString> target = group ? std::optional<QString>(group->id) : sheetGroup;
    const std::optional<ImportOutcome> outcome = co_await imported->importDetailed(text, target);
    if (!outcome) throw SaveFailed();
    // Comes before the check of `self`, so that the empty group is removed even if the sheet
    // closed meanwhile.
    if (outcome->added == 0 && group && !before.contains(group->id))
        co_await imported->removeGroup(group->id);
    if (!self || !self->mounted_) co_return;
    // The sheet stays open with a message. Two links that are both known give added 0 and
    // duplicates 2, hence "alreadyAdded"; with duplicates 0 nothing in the text was usable.
    if (outcome->added == 0) {
        self->_busy = false;
        if (outcome->duplicates == 0)
            self->_showMsg(QStringLiteral("noValidConfigFound"), self->t("noValidConfigFound"));
        else
            self->_showMsg(QStringLiteral("alreadyAdded"), self->t("alreadyAdded"));
        co_return;
    }
    if (group && parts_.presenter)
        parts_.presenter->snack(QStringLiteral("addedToGroup"),
                                fmt(t("addedToGroup"), outcome->added, group->name));
    co_await _finishImport(*outcome);
}

// The configurations are stored by now, so cancelling a prompt loses none of them. The prompts
// open on top of the sheet, which is why it closes last.
QCoro::Task<void> AddSheetState::_finishImport(ImportOutcome outcome) {
    QPointer<AddSheetState> self(this);
    auto presenter = parts_.presenter;
    auto imported = parts_.imported;
    if (outcome.singleId && presenter) {
        const std::optional<QString> answer = co_await presenter->promptName(outcome.singleName);
        if (!self || !self->mounted_) co_return;
        // Cancelling and a blank answer both end up empty here, and the imported name stays.
        const QString name = answer.value_or(QString()).trimmed();
        if (!name.isEmpty()) {
            const bool saved = co_await imported->rename(*outcome.singleId, name);
            if (!saved) throw SaveFailed();
            if (!self || !self->mounted_) co_return;
        }
    }
    // Asked for exactly one link; an import with two or more that need credentials opens no
    // prompt.
    if (outcome.needsCredentials.size() == 1 && presenter) {
        co_await presenter->askCredentials(outcome.needsCredentials.first());
        if (!self) co_return;
    }
    self->_close();
}

QCoro::Task<bool> AddSheetState::_addSubscription(QString url) {
    QPointer<AddSheetState> self(this);
    QString name = tidyName(_subName);
    // Must be worked out before the default name is filled in. An untouched empty name, or one
    // taken from the host, gives true; a name the user touched, or one that came from elsewhere,
    // gives false.
    const bool adoptTitle = !(_subNameTouched || (!_subNameFromHost && !name.isEmpty()));
    if (name.isEmpty()) name = t("subscriptionDefault");
    // After the default is chosen, so that the default name is made unique as well.
    name = _uniqueName(name);
    // The sheet closes once the pending group is listed, so that whoever opened it finds the new
    // id; the download and the measuring go on without it.
    auto listing = std::make_shared<Listing>();
    listing->promise.start();
    QFuture<void> listed = listing->promise.future();
    // `listed` may be called before this returns; the future is then already finished and the wait
    // below goes straight on.
    auto adding = runLiveAdd(parts_.addSubscriptionLive, name, url, adoptTitle, listing);
    Q_UNUSED(adding);
    co_await listed;
    if (listing->failed) throw SaveFailed();
    if (!self) co_return false;
    self->_close();
    co_return true;
}

void AddSheetState::_saveManualDetached() {
    auto running = _saveManualFromForm();
    Q_UNUSED(running);
}

QCoro::Task<void> AddSheetState::_saveManualFromForm() {
    if (!mounted_ || _busy || !_form) co_return;
    // Without a link the form's entries make no configuration, and the sheet stays as it was, not
    // busy.
    const AdvancedConfigFormState::Flushed flushed = _form->flush();
    if (!flushed.link) co_return;
    // Taken before the wait, during which the form may go away.
    _manualCfg = _form->config();
    QPointer<AddSheetState> self(this);
    _busy = true;
    Q_EMIT changed();
    bool failed = false;
    try {
        co_await _saveManual(*flushed.link);
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        self->_failed("the save of a built configuration");
        co_return;
    }
    if (self->mounted_ && self->_busy) {
        self->_busy = false;
        Q_EMIT self->changed();
    }
}

// Unlike _importText it makes no group and asks for neither name nor credentials: the link goes to
// the sheet's group, if there is one, and the sheet closes.
QCoro::Task<void> AddSheetState::_saveManual(QString link) {
    QPointer<AddSheetState> self(this);
    const std::optional<ImportOutcome> outcome =
        co_await parts_.imported->importDetailed(link, options_.groupId);
    if (!outcome) throw SaveFailed();
    if (!self || !self->mounted_) co_return;
    if (outcome->added == 0) {
        self->_busy = false;
        if (outcome->duplicates == 0)
            self->_showMsg(QStringLiteral("noValidConfigFound"), self->t("noValidConfigFound"));
        else
            self->_showMsg(QStringLiteral("alreadyAdded"), self->t("alreadyAdded"));
        co_return;
    }
    self->_close();
}

}  // namespace harlix
