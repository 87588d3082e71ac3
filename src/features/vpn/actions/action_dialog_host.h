#pragma once

#include "features/vpn/connect/action_dialogs.h"
#include "features/vpn/connect/sort_sheet_model.h"
#include "vpn_core/measure/ping_cancel_token.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>

#include <map>
#include <memory>

namespace harlix {

// The actions' dialogs as the screen's QML shows them: each open dialog is a request with an id
// that the QML answers once. A host that goes dismisses whatever is still open.
class ActionDialogHost : public QObject, public ActionDialogs {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ActionDialogHost(QObject* parent = nullptr);
    ~ActionDialogHost() override;

    QCoro::Task<std::optional<QString>> pick(QString title, std::vector<PickerItem> items) override;
    QCoro::Task<std::optional<QString>> prompt(QString title, QString initial, QString label, bool multiline,
                                               std::function<bool(const QString&)> accept) override;
    QCoro::Task<bool> confirm(QString title, QString body, QString confirmLabel) override;
    QCoro::Task<void> editor(QString title, QString link, QString name, EditorSave save) override;
    void showQr(QString link, QString remark) override;
    QCoro::Task<std::optional<int>> actionSheet(QString title, QString meta, QString hint,
                                                std::vector<RowAction> actions) override;
    QCoro::Task<void> sortSheet(std::shared_ptr<SortSheetModel> model) override;
    QCoro::Task<std::optional<int>> pointerMenu(QPointF at, std::vector<RowAction> actions) override;

    // Answers; an undefined or null value dismisses.
    Q_INVOKABLE void answerPick(int id, const QVariant& value);
    Q_INVOKABLE void answerPrompt(int id, const QVariant& text);
    Q_INVOKABLE void answerConfirm(int id, bool yes);
    Q_INVOKABLE void saveEditor(int id, const QString& link, const QString& name);
    Q_INVOKABLE void dismissEditor(int id);
    Q_INVOKABLE void answerSheet(int id, int index);
    // A negative index dismisses.
    Q_INVOKABLE void answerMenu(int id, int index);
    Q_INVOKABLE void closeSort(int id);
    // Ids of the dialogs still open, oldest first.
    Q_INVOKABLE QList<int> openIds() const;

Q_SIGNALS:
    // items: {value, label, icon}
    void pickRequested(int id, const QString& title, const QVariantList& items);
    void promptRequested(int id, const QString& title, const QString& initial, const QString& label,
                         bool multiline);
    void confirmRequested(int id, const QString& title, const QString& body, const QString& confirmLabel);
    void editorRequested(int id, const QString& title, const QString& link, const QString& name);
    void qrRequested(const QString& link, const QString& remark);
    // actions: {key, label, icon, danger}
    void sheetRequested(int id, const QString& title, const QString& meta, const QString& hint,
                        const QVariantList& actions);
    void sortRequested(int id, harlix::SortSheetModel* model);
    // at: in window coordinates; entries: {key, label, icon, danger}
    void menuRequested(int id, QPointF at, const QVariantList& entries);
    // The dialog with this id is over (answered, refused for good or dismissed).
    void closed(int id);

private:
    struct Open {
        CompletionSignal done;
        QVariant answer;
        std::function<bool(const QString&)> accept;
        EditorSave save;
        std::shared_ptr<SortSheetModel> model;
    };
    std::shared_ptr<Open> _open(int& id);
    void _finish(int id, QVariant answer);

    int nextId_ = 1;
    std::map<int, std::shared_ptr<Open>> open_;
};

}  // namespace harlix
