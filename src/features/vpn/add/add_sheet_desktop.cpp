// The desktop dialog's half of the add sheet: the preview, the paste and picture buttons and the
// refresh of a subscription that is there already.
#include "features/vpn/add/add_sheet_state.h"

#include "core/off_loop.h"
#include "design/qr/qr_image_decoder.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"

#include <QThreadPool>

namespace harlix {

namespace {

// Keeps three outcomes apart: not readable, readable without a code (text unset), and readable
// with the decoded text. _qrFromImage() answers the first two with different messages.
struct PictureRead {
    std::optional<QString> text;
    bool readable = false;
};

// The picked file is read as a picture whatever its name says. Not a coroutine: the callable
// stays out of coroutine frames.
QCoro::Task<PictureRead> readPictureOffLoop(QString file) {
    // The path is captured by value because the work runs on a pool thread and can outlast this
    // call.
    return runOffLoop(*QThreadPool::globalInstance(), [file] {
        BoundedRead r = readBoundedFile(file);
        if (!r.bytes) return PictureRead{std::nullopt, false};
        return PictureRead{decodeQrImage(*r.bytes), true};
    });
}

}  // namespace

AddPreview AddSheetState::preview() const {
    static const std::vector<Subscription> none;
    // Without an imported store the null state empties the cached set, so no link counts as
    // imported.
    const QSet<QString>& links =
        parts_.imported ? importedLinks_.of(parts_.imported->state()) : importedLinks_.of(nullptr);
    const std::vector<Subscription>& subs = parts_.subscriptions ? *parts_.subscriptions->state() : none;
    return previewFor(_detected, links, subs, parts_.strings());
}

QString AddSheetState::previewTone() const {
    if (!filled()) return {};
    const AddPreview p = preview();
    // An unrecognised text is settled first; the two later tones apply only to something that
    // could be added.
    if (p.kind == AddKind::none) return QStringLiteral("bad");
    // Tests whether the optional is set, not whether its string has content, so the empty string
    // that marks imported configs gives a warning too.
    if (p.duplicateOf) return QStringLiteral("warning");
    return QStringLiteral("good");
}

QStringList AddSheetState::previewNoteKeys() const {
    QStringList keys;
    if (!filled()) {
        keys.append(QStringLiteral("shellAddFormats"));
        return keys;
    }
    const AddPreview p = preview();
    if (p.kind == AddKind::dns) keys.append(QStringLiteral("dnsOnlyWarning"));
    // An empty id means that the parsed links are all imported, a filled one that a subscription
    // with this URL is stored. The note says which.
    if (p.duplicateOf)
        keys.append(p.duplicateOf->isEmpty() ? QStringLiteral("shellAddDupConfigs")
                                             : QStringLiteral("shellAddDupSub"));
    return keys;
}

QStringList AddSheetState::previewNoteTexts() const {
    QStringList out;
    const TvStrings shell(parts_.strings().locale());
    for (const QString& k : previewNoteKeys()) out.append(shell.tvT(k));
    return out;
}

bool AddSheetState::offersRefresh() const {
    if (!filled()) return false;
    const AddPreview p = preview();
    // Only a stored subscription has an id to refresh; duplicate configs carry an empty one and
    // offer nothing.
    return p.duplicateOf && !p.duplicateOf->isEmpty();
}

QString AddSheetState::previewText() const {
    if (!filled()) return {};
    const AddPreview p = preview();
    return p.detailText.isEmpty() ? p.headline : p.headline + QStringLiteral("  ") + p.detailText;
}

void AddSheetState::refreshIt() {
    if (!mounted_ || !offersRefresh()) return;
    // offersRefresh() has just confirmed that the optional is set and not empty, which makes this
    // dereference valid. The id is copied, as the preview is a temporary.
    const QString id = *preview().duplicateOf;
    // Group ids carry a prefix that subscription ids lack: id "7" is refreshed as group "sub_7".
    // The sheet closes without waiting for the refresh.
    if (parts_.refreshGroup) parts_.refreshGroup(QStringLiteral("sub_") + id);
    _close();
}

void AddSheetState::_pasteIntoDetached() {
    // The coroutine runs on after its task object is dropped, so a button can start it without
    // waiting.
    auto running = _pasteInto();
    Q_UNUSED(running);
}

void AddSheetState::_qrFromImageDetached() {
    auto running = _qrFromImage();
    Q_UNUSED(running);
}

QCoro::Task<void> AddSheetState::_pasteInto() {
    // Taken before the first suspension: the sheet may be deleted while the read is pending, and
    // then `this` can no longer be used.
    QPointer<AddSheetState> self(this);
    if (!mounted_ || _busy || !parts_.clipboard) co_return;
    // The local copy keeps the clipboard reachable even if the sheet and its parts go during the
    // read.
    auto clipboard = parts_.clipboard;
    auto reading = readPasteForAdd(*clipboard);
    const QString text = co_await std::move(reading);
    // `self` must be tested before mounted_, which is a member of an object that may be gone. A
    // disposed sheet that still exists is caught by the second test.
    if (!self || !self->mounted_) co_return;
    if (text.isEmpty()) {
        self->_showMsg(QStringLiteral("shellPasteNothing"),
                       TvStrings(parts_.strings().locale()).tvT(QStringLiteral("shellPasteNothing")));
        co_return;
    }
    // Goes through setInput(), so pasted text is classified just as typed text is.
    self->setInput(text);
}

QCoro::Task<void> AddSheetState::_qrFromImage() {
    QPointer<AddSheetState> self(this);
    if (!mounted_ || _busy || !parts_.presenter) co_return;
    auto presenter = parts_.presenter;
    auto picking = presenter->pickImageFile();
    const std::optional<QString> path = co_await std::move(picking);
    // An unset or empty path means nothing was picked, so the sheet stays as it was and shows no
    // message.
    if (!self || !self->mounted_ || !path || path->isEmpty()) co_return;
    auto reading = readPictureOffLoop(*path);
    PictureRead read = co_await std::move(reading);
    // Tested again because reading and decoding is a second suspension, during which the sheet can
    // also go.
    if (!self || !self->mounted_) co_return;
    if (!read.readable) {
        self->_showMsg(QStringLiteral("fileReadFailed"), self->t("fileReadFailed"));
        co_return;
    }
    if (!read.text) {
        self->_showMsg(QStringLiteral("shellQrNone"),
                       TvStrings(parts_.strings().locale()).tvT(QStringLiteral("shellQrNone")));
        co_return;
    }
    self->setInput(*read.text);
}

}  // namespace harlix
