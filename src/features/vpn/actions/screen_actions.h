#pragma once

#include "core/providers/provider_container.h"
#include "features/vpn/connect/action_dialogs.h"
#include "features/vpn/connect/connect_actions.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

#include <memory>

namespace harlix {

class ActionDialogHost;
class ConnectScreenState;
class OpenVpnCredentialStore;
class SheetDialogs;

// The actions' parts of the app (the dialogs still to be handed in); tests put in their own.
extern ObjectProvider<const ActionParts> screenActionPartsProvider;

// The connect screen's row, group and batch actions as its forms call them. Set `screen` (and
// `sheetItem`, the item the editor and QR sheets open over); the dialogs are `dialogs`, which an
// ActionDialogsLayer shows. Parts come from the app's container, or from the constructor.
class ScreenActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harlix::ConnectScreenState* screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QQuickItem* sheetItem READ sheetItem WRITE setSheetItem NOTIFY screenChanged)
    Q_PROPERTY(harlix::ActionDialogHost* dialogs READ dialogs CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY screenChanged)
    // {count, text, buttons: [{key, label, danger}]}; empty while not selecting.
    Q_PROPERTY(QVariantMap bar READ bar NOTIFY barChanged)

public:
    explicit ScreenActions(QObject* parent = nullptr);
    // A test's or a tool's parts; their dialogs are replaced by this object's.
    ScreenActions(ActionParts parts, QObject* parent = nullptr);
    ~ScreenActions() override;

    ConnectScreenState* screen() const { return screen_; }
    void setScreen(ConnectScreenState* screen);
    QQuickItem* sheetItem() const { return sheetItem_; }
    void setSheetItem(QQuickItem* item);
    ActionDialogHost* dialogs() const { return host_; }
    bool ready() const { return actions_.context != nullptr; }
    QVariantMap bar() const { return bar_; }
    const ConnectActions& actions() const { return actions_; }

    // Rows: `groupId` "free", "imported" or a group's id. `at` in window coordinates.
    Q_INVOKABLE void openRowSheet(const QString& groupId, const QString& uri, bool free, bool imported);
    Q_INVOKABLE void openRowMenu(QPointF at, const QString& groupId, const QString& uri, bool free,
                                 bool imported);
    // Subscription groups.
    Q_INVOKABLE void openSubSheet(const QString& groupId);
    Q_INVOKABLE void openSubMenu(QPointF at, const QString& groupId);
    Q_INVOKABLE void subPill(int index);
    Q_INVOKABLE void updateNow(const QString& groupId);
    Q_INVOKABLE void cancelUpdate(const QString& groupId);
    // {busy, key, text, again}
    Q_INVOKABLE QVariantMap updateLine(const QString& groupId) const;
    Q_INVOKABLE void sortSubscriptions();
    // Import groups: choice "rename", "remove" or "removeAll".
    Q_INVOKABLE void importGroupAction(const QString& groupId, const QString& choice);
    Q_INVOKABLE void sortImportGroups();
    // The selection bar's buttons, "clearSelection" and "manage" included.
    Q_INVOKABLE void barButton(const QString& key);

Q_SIGNALS:
    void screenChanged();
    void barChanged();
    // An update started, ended, or its result stopped showing.
    void updatesChanged();
    // Send to TV for this subscription link: the shell shows the sending page.
    void sendToTvRequested(const QString& link);

private:
    void _build();
    void _refreshBar();
    std::optional<PingedConfig> _row(const QString& groupId, const QString& uri) const;
    std::optional<ConfigGroup> _group(const QString& groupId) const;

    std::optional<ActionParts> parts_;
    ActionDialogHost* host_ = nullptr;
    std::shared_ptr<SheetDialogs> sheets_;
    std::shared_ptr<OpenVpnCredentialStore> credentials_;
    QPointer<ConnectScreenState> screen_;
    QPointer<QQuickItem> sheetItem_;
    ConnectActions actions_;
    QVariantMap bar_;
    QMetaObject::Connection screenWire_;
};

}  // namespace harlix
