#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

#include "core/l10n/strings.h"
#include "features/tv/stop_wait.h"
#include "features/tv/tv_pair_parts.h"
#include "features/tv/tv_pair_texts.h"

namespace harlix {

// The TV side of pairing: creates a pairing session, shows its code and QR, long-polls it until
// a sender submits a link, offers that link and adds it only when the user says so. QML only
// draws what this publishes. Made when the pane is entered; destroying it cancels the poll.
class TvPairPanelState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY changed)
    Q_PROPERTY(QString square READ square NOTIFY changed)
    Q_PROPERTY(QString squareKey READ squareKey NOTIFY changed)
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY changed)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString shortUrl READ shortUrl NOTIFY changed)
    Q_PROPERTY(QString left READ left NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString lead READ lead NOTIFY changed)
    Q_PROPERTY(QString orCodeText READ orCodeText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString nameShown READ nameShown NOTIFY changed)
    Q_PROPERTY(QString from READ from NOTIFY changed)
    Q_PROPERTY(QStringList buttons READ buttons NOTIFY changed)
    Q_PROPERTY(qreal paneWidth READ paneWidth WRITE setPaneWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal paneHeight READ paneHeight WRITE setPaneHeight NOTIFY layoutChanged)
    Q_PROPERTY(qreal scale READ scale NOTIFY layoutChanged)
    Q_PROPERTY(bool sideBySide READ sideBySide NOTIFY layoutChanged)

public:
    // opening: a session is being created; waiting: one is shown and polled; confirm: a link
    // arrived and waits for the user's answer; adding: it is being checked or added; done: added,
    // or already here; error: no session could be created, retrying.
    enum class Phase { opening, waiting, confirm, adding, done, error };
    Q_ENUM(Phase)

    static constexpr std::chrono::milliseconds kFloor{2'000};
    static constexpr std::chrono::milliseconds kLongestRetry{30'000};

    explicit TvPairPanelState(QObject* parent = nullptr);  // parts from the app's container
    explicit TvPairPanelState(TvPairParts parts, QObject* parent = nullptr);
    ~TvPairPanelState() override;

    void classBegin() override {}
    void componentComplete() override;
    // Starts the countdown and the loop; once.
    void start();

    Phase phase() const { return phase_; }
    static QString phaseName(Phase phase);
    QString phaseName() const { return phaseName(phase_); }
    // What the square holds: "check", "offer", "spinner" or "qr".
    QString square() const;
    // Changes whenever the square's content should cross-fade: the phase and the session id.
    QString squareKey() const;
    QString qrText() const;  // the pair URL while the square shows the QR, else empty
    QString sessionId() const { return session_ ? session_->id : QString(); }
    bool hasSession() const { return session_.has_value(); }
    QString code() const { return session_ ? tvCodeShown(session_->code) : QString(); }
    QString shortUrl() const;
    QString left() const;
    QString title() const;
    QString lead() const;        // empty in done and confirm
    QString orCodeText() const;  // with a session, outside done and confirm
    bool busy() const { return phase_ == Phase::opening || phase_ == Phase::adding; }
    // The status line; in done the line under the name; empty in confirm.
    QString status() const;
    QString name() const;  // done: the added name; confirm: the offered one
    QString nameShown() const;
    QString from() const;  // confirm only: "From host"
    QStringList buttons() const;

    qreal paneWidth() const { return paneWidth_; }
    void setPaneWidth(qreal w);
    qreal paneHeight() const { return paneHeight_; }
    void setPaneHeight(qreal h);
    static qreal scaleFor(qreal height);
    static bool sideBySideAt(qreal width);
    qreal scale() const { return scaleFor(paneHeight_); }
    bool sideBySide() const { return sideBySideAt(paneWidth_); }

    // The buttons: done's "Go to connect" and "Add another", confirm's "Add" and "Don't add".
    Q_INVOKABLE void goConnect();
    Q_INVOKABLE void again();
    Q_INVOKABLE void acceptOffer();
    Q_INVOKABLE void declineOffer();
    // The countdown's tick: a change while waiting, so the time left moves.
    Q_INVOKABLE void tick();

    QString tvT(const char* key) const { return TvStrings(parts_.locale).tvT(key); }

    // How many of the panel's steps are running or suspended; none once the panel is gone, as
    // its destructor ends them all before it returns.
    std::shared_ptr<const int> steps() const { return steps_; }

Q_SIGNALS:
    void changed();
    void layoutChanged();
    void goConnectRequested();
    // After the next frame the view moves focus to the first button of done or confirm.
    void focusPrimaryRequested();

private:
    struct Offer {
        QString url;
        QString name;  // tidied; may be empty
    };

    QCoro::Task<void> _run();
    QCoro::Task<void> _retryLater(std::chrono::milliseconds delay);
    QCoro::Task<void> _import(TvPairResult result);
    QCoro::Task<void> _addOffer();
    // Sleeps until `floor` after `last`, when that is still ahead.
    QCoro::Task<void> _spaceAfter(std::optional<QDateTime> last);
    void _startRun();
    void _focusPrimarySoon() { Q_EMIT focusPrimaryRequested(); }

    TvPairParts parts_;
    bool started_ = false;
    // Shared with every running step: false once the panel is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Fired by the destructor: every wait of every step ends at once, so none outlives the panel.
    HttpCancel stop_;
    std::shared_ptr<int> steps_ = std::make_shared<int>(0);
    std::optional<TvPairSession> session_;
    Phase phase_ = Phase::opening;
    QString message_;
    QString addedName_;
    std::optional<Offer> offer_;
    std::optional<HttpCancel> cancel_;
    std::optional<QDateTime> lastCreate_;
    std::optional<QDateTime> lastWait_;
    quint64 runs_ = 0;  // the loop started last; an older one stops
    QTimer countdown_;
    qreal paneWidth_ = 0;
    qreal paneHeight_ = 540;
};

}  // namespace harlix
