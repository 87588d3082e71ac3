#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace harlix {

class ConnectScreenState;

// What the portrait form's looks draw, read from the screen's state after each of its rebuilds:
// the pages with their keys and swipe flags, the section strip, the status line and the counters.
// Tones are token names; `toneColor` gives their colour in the look in force. The pages and the
// strip announce themselves only when they changed: a new page list re-creates every page.
class ConnectPortraitLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/vpn/connect/connect_screen_state.h")
    Q_PROPERTY(harlix::ConnectScreenState* screen READ screen WRITE setScreen NOTIFY screenChanged)
    // {id, key, label, rows, swipe}: the page's scroll key is "sub:" + id.
    Q_PROPERTY(QVariantList pages READ pages NOTIFY pagesChanged)
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY changed)
    Q_PROPERTY(QString stripKey READ stripKey NOTIFY stripChanged)
    Q_PROPERTY(QStringList stripLabels READ stripLabels NOTIFY stripChanged)
    // Per page a number (the glyphs' width) or null.
    Q_PROPERTY(QVariantList stripLeadWidths READ stripLeadWidths NOTIFY stripChanged)
    // Per page a list of glyph kinds (their numbers) or an empty list.
    Q_PROPERTY(QVariantList stripLeadKinds READ stripLeadKinds NOTIFY stripChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(QString pillLabel READ pillLabel NOTIFY changed)
    Q_PROPERTY(QString remark READ remark NOTIFY changed)
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(bool warning READ warning NOTIFY changed)
    Q_PROPERTY(bool countersShown READ countersShown NOTIFY changed)
    Q_PROPERTY(QString downTotal READ downTotal NOTIFY changed)
    Q_PROPERTY(QString downRate READ downRate NOTIFY changed)
    Q_PROPERTY(QString upTotal READ upTotal NOTIFY changed)
    Q_PROPERTY(QString upRate READ upRate NOTIFY changed)
    Q_PROPERTY(QString downLabel READ downLabel NOTIFY changed)
    Q_PROPERTY(QString upLabel READ upLabel NOTIFY changed)
    Q_PROPERTY(QString addLabel READ addLabel NOTIFY changed)
    Q_PROPERTY(QString addSubscriptionLabel READ addSubscriptionLabel NOTIFY changed)

public:
    explicit ConnectPortraitLooks(QObject* parent = nullptr);

    ConnectScreenState* screen() const { return screen_; }
    void setScreen(ConnectScreenState* screen);

    QVariantList pages() const { return pages_; }
    int pageIndex() const { return pageIndex_; }
    QString stripKey() const { return stripKey_; }
    QStringList stripLabels() const { return stripLabels_; }
    QVariantList stripLeadWidths() const { return leadWidths_; }
    QVariantList stripLeadKinds() const { return leadKinds_; }
    QString statusText() const { return statusText_; }
    QString statusTone() const { return statusTone_; }
    QString pillLabel() const { return pillLabel_; }
    QString remark() const { return remark_; }
    int status() const { return status_; }
    bool warning() const { return warning_; }
    bool countersShown() const { return countersShown_; }
    QString downTotal() const { return downTotal_; }
    QString downRate() const { return downRate_; }
    QString upTotal() const { return upTotal_; }
    QString upRate() const { return upRate_; }
    QString downLabel() const { return downLabel_; }
    QString upLabel() const { return upLabel_; }
    QString addLabel() const { return addLabel_; }
    QString addSubscriptionLabel() const { return addSubLabel_; }
    // A subscription page's card header: {title, count, metaKey, metaText, metaTone, fraction
    // (-1 without a bar), barTone}; empty for a group not in the lists.
    Q_INVOKABLE QVariantMap card(const QString& groupId) const;
    // The imported page's empty state: {text, actionText}.
    Q_INVOKABLE QVariantMap importedEmpty() const;
    // A counter's accessible name: its label and both values.
    Q_INVOKABLE QString counterName(bool down) const;

    // A tone's colour; `revision` only ties a binding to the look's changes.
    Q_INVOKABLE QColor toneColor(const QString& tone, int revision = 0) const;
    // The swipe flag of a page: a subscription page's rows leave horizontal drags to the pager
    // unless nothing follows it.
    static QList<bool> swipeFlags(const QStringList& ids);

Q_SIGNALS:
    void screenChanged();
    void changed();
    void pagesChanged();
    void stripChanged();

private:
    void _read();

    QPointer<ConnectScreenState> screen_;
    QMetaObject::Connection wire_;
    QVariantList pages_;
    QStringList pageIds_;
    std::vector<QObject*> pageRows_;
    QList<bool> pageSwipe_;
    int pageIndex_ = 0;
    QString stripKey_;
    QStringList stripLabels_;
    QVariantList leadWidths_;
    QVariantList leadKinds_;
    QString statusText_;
    QString statusTone_;
    QString pillLabel_;
    QString remark_;
    int status_ = 0;
    bool warning_ = false;
    bool countersShown_ = false;
    QString downTotal_, downRate_, upTotal_, upRate_, downLabel_, upLabel_;
    QString addLabel_, addSubLabel_;
};

}  // namespace harlix
