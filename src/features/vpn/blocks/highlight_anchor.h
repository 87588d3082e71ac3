#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

namespace harlix {

class HighlightScope;

// The selectable row of a group inside a HighlightScope. While `active` it holds the group's
// selection fill: it draws the fill itself (`fills`) unless the scope is sliding it over.
class HighlightAnchor : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool fills READ fills NOTIFY fillsChanged)

public:
    explicit HighlightAnchor(QQuickItem* parent = nullptr);
    ~HighlightAnchor() override;

    bool active() const { return active_; }
    void setActive(bool on);
    bool fills() const { return fills_; }
    bool laidOut() const { return laidOut_; }
    HighlightScope* scope() const { return scope_; }

Q_SIGNALS:
    void activeChanged();
    void fillsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void componentComplete() override;

private:
    void attach();
    void _sync();
    void refreshFills();

    bool active_ = false;
    bool fills_ = false;
    bool laidOut_ = false;
    QPointer<HighlightScope> scope_;
};

}  // namespace harlix
