#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

#include "core/l10n/strings.h"
#include "features/tv/send_to_tv_parts.h"

namespace harlix {

// The sending side of pairing: one stored subscription picked, the six digits the TV shows
// typed, and the link handed to the backend for that TV. Nothing is stored; QML only draws.
class SendToTvPanelState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString initialUrl READ initialUrl WRITE setInitialUrl NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString picked READ picked NOTIFY changed)
    Q_PROPERTY(QString field READ field NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString sent READ sent NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString lead READ lead NOTIFY changed)
    Q_PROPERTY(QString pickLabel READ pickLabel NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString sendText READ sendText NOTIFY changed)

public:
    explicit SendToTvPanelState(QObject* parent = nullptr);  // parts from the app's container
    SendToTvPanelState(SendToTvParts parts, QString initialUrl, QObject* parent = nullptr);
    ~SendToTvPanelState() override;

    void classBegin() override {}
    void componentComplete() override;
    void start();  // follows the subscriptions from now on; once

    const QString& initialUrl() const { return initialUrl_; }
    void setInitialUrl(const QString& url);

    // One map per subscription in list order: name, meta, url, picked.
    QVariantList rows() const;
    QString picked() const { return picked_.value_or(QString()); }
    const QString& field() const { return field_; }
    bool enabled() const;
    bool sending() const { return sending_; }
    const QString& sent() const { return sent_; }
    const QString& error() const { return error_; }
    QString emptyText() const;  // the no-subscription text, empty when there are some
    QString title() const { return tvT("sendTvTitle"); }
    QString lead() const { return tvT("sendTvLead"); }
    QString pickLabel() const { return tvT("sendTvPick"); }
    QString hint() const { return tvT("sendTvCodeHint"); }
    QString sendText() const { return tvT(sending_ ? "sendTvSending" : "sendTvSend"); }

    // The subscription to send when none is picked yet or the picked one is gone.
    static std::optional<QString> _defaultPick(const SubscriptionList& subs, const QString& initialUrl,
                                               const std::optional<SelectedConnect>& selected);
    static QString _meta(const Subscription& s, const QString& serversText);

    Q_INVOKABLE void pick(const QString& url);
    // The field after an edit: digits only, Latin, at most six. Returns what the field now holds.
    Q_INVOKABLE QString edit(const QString& text);
    // Send (or Enter): sends when enabled; nothing otherwise.
    Q_INVOKABLE void send();

    QString tvT(const char* key) const { return TvStrings(parts_.locale).tvT(key); }
    // How a failure reads.
    QString _errorText(const ApiException& e) const;

Q_SIGNALS:
    void changed();
    void finished();  // a send ended, sent or failed

private:
    void _follow();
    QCoro::Task<void> _sendTo(QString code);

    SendToTvParts parts_;
    QString initialUrl_;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SubscriptionList subs_;
    std::optional<QString> picked_;
    QString field_;
    bool sending_ = false;
    QString sent_;
    QString error_;
};

}  // namespace harlix
