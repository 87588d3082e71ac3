#pragma once

#include "core/l10n/strings.h"
#include "features/configs/add_input.h"
#include "features/configs/custom_config.h"
#include "features/configs/subscription.h"
#include "features/vpn/add/add_preview.h"
#include "features/vpn/add/desktop_intake.h"
#include "vpn_core/config_builder/manual_config.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace harlix {

class AdvancedConfigFormState;
class ImportedConfigsController;
class OpenVpnCredentialStore;
class SubscriptionsController;

// What the sheet opens on top of itself and hands to the platform; the app's shows sheets and
// toasts, a test answers itself.
class AddPresenter {
public:
    virtual ~AddPresenter() = default;
    // The naming prompt, starting with `initial` all selected: the answer, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> promptName(QString initial) = 0;
    // The OpenVPN credentials sheet for one link; ends when it closes.
    virtual QCoro::Task<void> askCredentials(QString link) = 0;
    virtual void snack(QString key, QString text) = 0;
    // The open-file dialog for images: the chosen path, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickImageFile() = 0;
};

struct AddSheetParts {
    std::shared_ptr<ImportedConfigsController> imported;
    std::shared_ptr<SubscriptionsController> subscriptions;
    // The connect list's live add; `listed` runs once its pending group is listed.
    std::function<QCoro::Task<void>(QString name, QString url, bool adoptTitle, std::function<void()> listed)>
        addSubscriptionLive;
    // The connect list's update of one group, not waited for.
    std::function<void(QString groupId)> refreshGroup;
    // For the OpenVPN sub-form of manual entry; may be null.
    std::shared_ptr<OpenVpnCredentialStore> credentials;
    std::function<Strings()> strings;
    std::shared_ptr<AddClipboard> clipboard;
    std::shared_ptr<AddPresenter> presenter;
};

// How the sheet is opened.
struct AddSheetOptions {
    bool manual = false;
    std::optional<QString> groupId = std::nullopt;  // the import group that receives configurations
    bool asDialog = false;                          // the desktop dialog with its preview
    std::optional<QString> prefill = std::nullopt;
};

// The add sheet's one state, shared by the bottom sheet and the desktop dialog: the input and
// what it was classified as, the proposed names, the adds through the stores' controllers, manual
// entry and the dialog's preview, paste and picture reading. After every wait it checks that it
// is still shown; a closed sheet changes nothing.
class AddSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the connect screen")
    Q_PROPERTY(bool asDialog READ asDialog CONSTANT)
    Q_PROPERTY(QString input READ input NOTIFY changed)
    Q_PROPERTY(QString subName READ subName NOTIFY changed)
    Q_PROPERTY(QString groupName READ groupName NOTIFY changed)
    Q_PROPERTY(bool manual READ manual NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool fromClipboard READ fromClipboard NOTIFY changed)
    Q_PROPERTY(QString kind READ kindName NOTIFY changed)
    Q_PROPERTY(QString verdictKey READ verdictKey NOTIFY changed)
    Q_PROPERTY(QString verdictText READ verdictText NOTIFY changed)
    Q_PROPERTY(QStringList noteTexts READ noteTexts NOTIFY changed)
    Q_PROPERTY(bool groupable READ groupable NOTIFY changed)
    Q_PROPERTY(bool saveAsGroup READ saveAsGroup NOTIFY changed)
    Q_PROPERTY(QString groupHint READ groupHint NOTIFY changed)
    Q_PROPERTY(bool showsSubName READ showsSubName NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    Q_PROPERTY(QString previewHeadline READ previewHeadline NOTIFY changed)
    Q_PROPERTY(QString previewDetail READ previewDetail NOTIFY changed)
    Q_PROPERTY(QString previewTone READ previewTone NOTIFY changed)
    Q_PROPERTY(QStringList previewNotes READ previewNoteTexts NOTIFY changed)
    Q_PROPERTY(bool offersRefresh READ offersRefresh NOTIFY changed)
    Q_PROPERTY(QObject* form READ formObject NOTIFY changed)

public:
    AddSheetState(AddSheetParts parts, AddSheetOptions options, QObject* parent = nullptr);
    ~AddSheetState() override;

    // The sheet is on screen: a prefill goes in after this turn, else the sheet (not the dialog)
    // offers the clipboard.
    void start();
    // The sheet went away; nothing it started touches it any more.
    void dispose();
    bool mounted() const { return mounted_; }
    // The sheet asked to close (an add finished); the host closes it.
    bool closed() const { return closed_; }

    // The user's actions.
    Q_INVOKABLE void setInput(const QString& text);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void setSubName(const QString& text);
    Q_INVOKABLE void setGroupName(const QString& text);
    Q_INVOKABLE void setSaveAsGroup(bool on);
    Q_INVOKABLE void submit() { _submitDetached(); }
    // Enter in the dialog's field: adds only when adding is allowed.
    Q_INVOKABLE void enter();
    Q_INVOKABLE void setManual(bool on) { _setManual(on); }
    Q_INVOKABLE void saveManual() { _saveManualDetached(); }
    Q_INVOKABLE void pasteInto() { _pasteIntoDetached(); }
    Q_INVOKABLE void qrFromImage() { _qrFromImageDetached(); }
    Q_INVOKABLE void refreshIt();
    // A text of the sheet's language: the shell table for keys beginning with "shell".
    Q_INVOKABLE QString text(const QString& key) const;

    QCoro::Task<void> _submit();
    QCoro::Task<void> _saveManualFromForm();
    QCoro::Task<void> _pasteInto();
    QCoro::Task<void> _qrFromImage();
    QCoro::Task<void> _readClipboard();
    void _setManual(bool on);
    void _showMsg(const QString& key, const QString& text);

    // Reads.
    bool asDialog() const { return options_.asDialog; }
    const AddSheetOptions& options() const { return options_; }
    QString input() const { return _input; }
    QString subName() const { return _subName; }
    QString groupName() const { return _groupName; }
    bool manual() const { return _manual; }
    bool busy() const { return _busy; }
    bool fromClipboard() const { return _fromClipboard; }
    bool subNameTouched() const { return _subNameTouched; }
    bool subNameFromHost() const { return _subNameFromHost; }
    bool groupNameTouched() const { return _groupNameTouched; }
    const AddVerdict& detected() const { return _detected; }
    // A classification is still running off the event loop.
    bool detecting() const { return detecting_; }
    const std::optional<QString>& msgKey() const { return _msgKey; }
    QString messageText() const { return _msgKey ? _msgText : QString(); }
    const config_builder::ManualConfig& manualConfig() const { return _manualCfg; }
    AdvancedConfigFormState* form() const;
    QObject* formObject() const;

    QString kindName() const { return addKindName(_detected.kind); }
    bool filled() const { return !_input.trimmed().isEmpty(); }
    // The verdict line's text key and text; empty while the input is empty.
    QString verdictKey() const;
    QString verdictText() const;
    // The notes under it: the DNS warning, the clipboard note.
    QStringList noteKeys() const;
    QStringList noteTexts() const;
    bool groupable() const { return _detected.kind == AddKind::configs && _detected.count >= 2; }
    bool saveAsGroup() const { return _saveAsGroup; }
    QString groupHint() const;
    bool showsSubName() const;
    bool canAdd() const;

    // The dialog's preview, from the stores as they are now.
    AddPreview preview() const;
    bool duplicate() const { return options_.asDialog && preview().duplicateOf.has_value(); }
    QString previewHeadline() const { return filled() ? preview().headline : QString(); }
    QString previewDetail() const { return filled() ? preview().detailText : QString(); }
    // "bad", "warning" or "good"; empty while the input is empty.
    QString previewTone() const;
    QStringList previewNoteKeys() const;
    QStringList previewNoteTexts() const;
    bool offersRefresh() const;
    // The line as drawn: headline, two spaces and the detail when there is one.
    QString previewText() const;

    QString _uniqueName(const QString& name) const;

Q_SIGNALS:
    void changed();
    void closeRequested();
    // A classification's result is in (for those that wait on one off the event loop).
    void detectedChanged();

private:
    QString t(const char* key) const;
    void _detect();
    void _applyVerdict(AddVerdict verdict);
    void _seedName(const AddVerdict& verdict);
    void _seedGroupName(const AddVerdict& verdict);
    QCoro::Task<void> _detectOffLoop(QString text, quint64 generation);
    QCoro::Task<void> _importText(QString text);
    QCoro::Task<void> _finishImport(ImportOutcome outcome);
    QCoro::Task<bool> _addSubscription(QString url);
    QCoro::Task<void> _saveManual(QString link);
    void _close();
    void _failed(const char* step);
    void _submitDetached();
    void _saveManualDetached();
    void _pasteIntoDetached();
    void _qrFromImageDetached();
    void _dropForm();

    AddSheetParts parts_;
    AddSheetOptions options_;
    bool mounted_ = true;
    bool closed_ = false;
    bool started_ = false;

    QString _input;
    QString _subName;
    bool _subNameTouched = false;
    bool _subNameFromHost = false;
    bool _fromClipboard = false;
    bool _manual = false;
    bool _busy = false;
    std::optional<QString> _msgKey;
    QString _msgText;
    bool _saveAsGroup = true;
    QString _groupName;
    bool _groupNameTouched = false;
    AddVerdict _detected;
    config_builder::ManualConfig _manualCfg;
    QPointer<AdvancedConfigFormState> _form;  // while manual entry is shown

    quint64 generation_ = 0;  // of the newest edit; older off-loop results are dropped
    bool detecting_ = false;
    mutable ImportedLinkSet importedLinks_;
};

// Texts over this many bytes of UTF-8 are classified off the event loop.
inline constexpr qsizetype kAddClassifyOnLoop = 16 * 1024;

// Whether a clipboard text the sheet read unasked may fill its field.
bool clipboardOfferAccepted(const QString& text, const AddVerdict& verdict);

}  // namespace harlix
