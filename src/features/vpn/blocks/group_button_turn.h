#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "features/vpn/blocks/group_button_spin.h"

class QVariantAnimation;

namespace harlix {

// The turning refresh icon of a group button, as a value 0..1 of a turn: the round ping button
// (`round`) completes the turn it is in when busy ends, the update pill stops at once and does
// not turn while motion is off. Also the buttons' texts in the app's language.
class GroupButtonTurn : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(bool round READ round WRITE setRound NOTIFY roundChanged)
    Q_PROPERTY(qreal turn READ turn NOTIFY turnChanged)
    Q_PROPERTY(bool turning READ turning NOTIFY turningChanged)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString updateText READ updateText CONSTANT)
    Q_PROPERTY(QString pingTestText READ pingTestText CONSTANT)
    Q_PROPERTY(QString pingText READ pingText CONSTANT)

public:
    explicit GroupButtonTurn(QObject* parent = nullptr);

    bool busy() const { return busy_; }
    void setBusy(bool on);
    bool round() const { return round_; }
    void setRound(bool on);
    qreal turn() const { return turn_; }
    bool turning() const;
    static QString cancelText();
    static QString updateText();
    static QString pingTestText();
    static QString pingText();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void busyChanged();
    void roundChanged();
    void turnChanged();
    void turningChanged();

private:
    void sync();
    void act(SpinAction action);
    void setTurn(qreal t);

    bool busy_ = false;
    bool round_ = true;
    bool complete_ = false;
    bool wasTurning_ = false;
    qreal turn_ = 0.0;
    GroupPingSpin spin_;
    QVariantAnimation* anim_ = nullptr;  // made on first use
};

}  // namespace harlix
