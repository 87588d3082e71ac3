#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/telemetry/announcement_service.h"

namespace harlix {

// A link a notice's button may hand to the browser: absolute https with a host and no user part.
bool noticeLinkOpenable(const QString& link);

// The announcement dialog's state: which controls it has, in what words, and the ways it may be
// closed. The view draws it and reports the user's requests; the notice step acts on them.
class AnnouncementDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the notice queue")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(bool dismissible READ dismissible CONSTANT)
    Q_PROPERTY(bool hasAction READ hasAction CONSTANT)
    Q_PROPERTY(QString actionLabel READ actionLabel CONSTANT)
    Q_PROPERTY(bool hasPlainButton READ hasPlainButton CONSTANT)
    Q_PROPERTY(QString plainWord READ plainWord CONSTANT)
    Q_PROPERTY(QString closeWord READ closeWord CONSTANT)
    Q_PROPERTY(bool rightToLeft READ rightToLeft CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)

public:
    // rightToLeft picks the fixed button words ("OK", "Close" or their Persian forms).
    AnnouncementDialog(Announcement announcement, bool rightToLeft, QObject* parent = nullptr);

    QString title() const { return a_.title; }
    QString body() const { return a_.body; }
    QString link() const { return a_.buttonUrl; }
    bool dismissible() const { return a_.dismissible; }
    // The action button: a label and a link the browser may be given.
    bool hasAction() const { return hasAction_; }
    QString actionLabel() const { return hasAction_ ? a_.buttonLabel : QString(); }
    // The button that only closes: for a dismissible notice, or when there is no action.
    bool hasPlainButton() const { return a_.dismissible || !hasAction_; }
    QString plainWord() const { return hasAction_ ? closeWord() : okWord(); }
    QString okWord() const;
    QString closeWord() const;
    bool rightToLeft() const { return rtl_; }
    // The buttons' texts in order.
    QStringList buttons() const;
    // Of "icon", "button", "barrier", "back", "action", in that order.
    QStringList closeWays() const;

    bool busy() const { return busy_; }
    bool closed() const { return !closedBy_.isEmpty(); }
    QString closedBy() const { return closedBy_; }

    // The view's close request: closes, and is true, only for a way the dialog allows
    // ("icon", "button", "barrier", "back"; the action closes through its own step).
    Q_INVOKABLE bool close(const QString& way);
    // The action button was pressed; ignored without an action or while one runs.
    Q_INVOKABLE void act();

    // Used by the action's step.
    void setBusy(bool busy);
    void closeByAction();

Q_SIGNALS:
    void actionRequested();
    void busyChanged();
    void closedChanged();

private:
    void _closeAs(const QString& way);

    Announcement a_;
    bool rtl_;
    bool hasAction_;
    bool busy_ = false;
    QString closedBy_;
};

}  // namespace harlix
