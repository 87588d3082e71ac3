#pragma once

#include "core/providers/provider_container.h"
#include "features/onboarding/onboarding_steps.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace harlix {

class SettingsController;

// The page the wizard is on, within its list of steps; kept outside the view, so that a wizard
// made again in the same run resumes where the user was.
extern StateProvider<int> _onbPageProvider;
// Whether the notifications page is part of the wizard; nothing in the app sets it.
extern StateProvider<bool> _onbAskNotificationsProvider;

// Everything the wizard reads and drives; `onboardingPartsOf` builds the app's from a container,
// a test or a tool hands in its own.
struct OnboardingParts {
    // The page, the notifications flag and the add-sheet request live here; must outlive the state.
    ProviderContainer* container = nullptr;
    std::shared_ptr<SettingsController> settings;
    // The one change of the connection mode.
    std::function<void(ConnectionMode)> changeMode;
    // Asks the platform for notifications; its answer is not used, a failure is ignored.
    std::function<QCoro::Task<bool>()> requestNotifications;
};

OnboardingParts onboardingPartsOf(ProviderContainer& container);
extern ObjectProvider<const OnboardingParts> onboardingPartsProvider;

// The first-run wizard's state: the steps and the current one, each step's buttons, the language,
// look, accent and mode pages applied at once through the settings, and the one finish, which
// marks onboarding done and then announces `done` once (not when the state has gone by then).
class OnboardingState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString step READ stepName NOTIFY pageChanged)
    Q_PROPERTY(int index READ index NOTIFY pageChanged)
    Q_PROPERTY(QStringList steps READ stepNames NOTIFY stepsChanged)
    Q_PROPERTY(bool skipShown READ skipShown NOTIFY pageChanged)
    Q_PROPERTY(QString secondaryKey READ secondaryKey NOTIFY pageChanged)
    Q_PROPERTY(QString primaryKey READ primaryKey NOTIFY pageChanged)
    Q_PROPERTY(QString locale READ localeName NOTIFY settingsChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY settingsChanged)
    Q_PROPERTY(QString language READ languageName NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList languages READ languages NOTIFY settingsChanged)
    Q_PROPERTY(QString look READ lookName NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList looks READ looks NOTIFY settingsChanged)
    Q_PROPERTY(int accent READ accentIndex NOTIFY settingsChanged)
    Q_PROPERTY(QString mode READ modeName NOTIFY settingsChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)

public:
    // For QML: the parts come from AppScope's container when the component is complete.
    explicit OnboardingState(QObject* parent = nullptr);
    OnboardingState(OnboardingParts parts, QObject* parent = nullptr);
    ~OnboardingState() override;

    void classBegin() override {}
    void componentComplete() override;

    std::vector<onboarding::Step> steps() const;
    onboarding::Step step() const;
    int index() const;
    onboarding::StepButtons buttons() const { return onboarding::buttonsOf(step()); }

    QString stepName() const { return onboarding::memberName(step()); }
    QStringList stepNames() const;
    bool skipShown() const { return buttons().skip; }
    QString secondaryKey() const;
    QString primaryKey() const { return QString::fromLatin1(buttons().primary.key); }
    QString localeName() const;
    bool rightToLeft() const;
    QString languageName() const;
    QVariantList languages() const;
    QString lookName() const;
    QVariantList looks() const;
    int accentIndex() const;
    QString modeName() const;
    bool finished() const { return finished_; }
    // Settings writes started here and not yet ended, with the finish's own.
    int pendingWrites() const { return pending_; }

    // A tap on the button with that text key, when the current step shows one; false otherwise.
    Q_INVOKABLE bool tap(const QString& key);
    Q_INVOKABLE void goTo(int index);
    Q_INVOKABLE void next() { goTo(index() + 1); }
    Q_INVOKABLE void back() { goTo(index() - 1); }
    // The pages' controls; an unknown name does nothing.
    Q_INVOKABLE void pickLanguage(const QString& value);
    Q_INVOKABLE void pickLook(const QString& look);
    Q_INVOKABLE void pickAccent(int accent);
    Q_INVOKABLE void pickMode(const QString& mode);

Q_SIGNALS:
    // Apart, so that a page change does not make the pages or their lists anew.
    void stepsChanged();
    void pageChanged();
    void settingsChanged();
    void finishedChanged();
    // Onboarding is stored as done; at most once.
    void done();

private:
    void _wire();
    void _settingsPublished();
    void _run(onboarding::Action action);
    void _finish(bool openAdd);
    void _track(QCoro::Task<bool> write);
    static QCoro::Task<void> _settle(QPointer<OnboardingState> self, QCoro::Task<bool> write);
    static QCoro::Task<void> _finishing(QPointer<OnboardingState> self,
                                        std::shared_ptr<SettingsController> settings);
    static QCoro::Task<void> _requestNotifications(QPointer<OnboardingState> self,
                                                   std::function<QCoro::Task<bool>()> request);

    OnboardingParts parts_;
    bool finished_ = false;
    bool asking_ = false;
    int pending_ = 0;
    // What the pages show of the settings, to tell their change from another field's.
    QStringList shown_;
    std::vector<QMetaObject::Connection> wires_;
};

}  // namespace harlix
