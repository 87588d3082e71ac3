#pragma once

#include "features/vpn/connect/action_dialogs.h"
#include "features/vpn/connect/desktop/desktop_list.h"
#include "features/vpn/connect/selection_bar_place.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariantList>

#include <memory>
#include <vector>

namespace harlix {

class ScreenActions;
struct ImportGroup;

// What the connect screen's forms ask for, sent to its actions: rows' sheets and menus, the
// ping button, pills, group menus, and the selection bar with where it shows. The desktop list
// is handed the actions so that its menus and Delete run (and confirm) themselves.
class ActionRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/vpn/actions/screen_actions.h")
    Q_PROPERTY(harlix::ScreenActions* actions READ actions WRITE setActions NOTIFY wiringChanged)
    Q_PROPERTY(harlix::DesktopList* desk READ desk WRITE setDesk NOTIFY wiringChanged)
    // The bar shows when the selection is in the shown tab.
    Q_PROPERTY(bool barShown READ barShown NOTIFY barChanged)
    Q_PROPERTY(QString barText READ barText NOTIFY barChanged)
    // {key, label, danger}, the close button first.
    Q_PROPERTY(QVariantList barButtons READ barButtons NOTIFY barChanged)
    // The portrait page whose toolbar keeps the bar's place; empty for none.
    Q_PROPERTY(QString toolbarKey READ toolbarKey NOTIFY placeChanged)
    // The sticky band shows the bar (over the toolbar's place, if any, scrolled under the header).
    Q_PROPERTY(bool barSticky READ barSticky NOTIFY placeChanged)

public:
    explicit ActionRouter(QObject* parent = nullptr);
    ~ActionRouter() override;

    ScreenActions* actions() const { return actions_; }
    void setActions(ScreenActions* actions);
    DesktopList* desk() const { return desk_; }
    void setDesk(DesktopList* desk);
    bool barShown() const { return barShown_; }
    QString barText() const { return barText_; }
    QVariantList barButtons() const { return barButtons_; }
    QString toolbarKey() const { return toolbarKey_; }
    bool barSticky() const { return stickyWanted_; }

    // `at` in window coordinates; a negative point asks for the sheet.
    Q_INVOKABLE void rowSheet(const QString& groupId, const QString& uri, bool free, bool imported);
    Q_INVOKABLE void rowMenu(QPointF at, const QString& groupId, const QString& uri, bool free,
                             bool imported);
    Q_INVOKABLE void ping(const QString& groupId, const QString& uri);
    Q_INVOKABLE void subPill(int index);
    // A subscription's menu, or an import group's: its rename and removals.
    Q_INVOKABLE void headerMenu(QPointF at, const QString& groupId);
    Q_INVOKABLE void barButton(const QString& key);

    // An import group's menu entries, each running its choice.
    std::vector<RowAction> importGroupMenu(const ImportGroup& group, int index) const;
    QCoro::Task<void> _importGroupMenu(QPointF at, QString groupId);

Q_SIGNALS:
    void wiringChanged();
    void barChanged();
    void placeChanged();

private:
    void _wireDesk();
    void _wireScreen();
    void _syncBar();
    void _syncPlace();
    SelectionBarInputs _barInputs() const;

    QPointer<ScreenActions> actions_;
    QPointer<DesktopList> desk_;
    QMetaObject::Connection barWire_;
    QMetaObject::Connection screenWire_;
    QMetaObject::Connection headerWire_;
    bool stickyWanted_ = false;
    QString toolbarKey_;
    bool barShown_ = false;
    QString barText_;
    QVariantList barButtons_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace harlix
