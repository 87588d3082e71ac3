#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <memory>

#include "core/desktop/boot_gate.h"

class QJSEngine;
class QQmlEngine;

namespace harlix {

// The boot gate of the process's container for QML: which view the gate shows, and the wizard's
// completion callback. The decision is BootGate's; QML maps each view to a screen.
class BootGateModel : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Gate)
    QML_SINGLETON
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    // While the wizard shows, the dashboard comes next: its files are compiled meanwhile. Not on
    // the splash, where compiling it would hold up the first screen's own files.
    Q_PROPERTY(bool dashboardAhead READ dashboardAhead NOTIFY viewChanged)

public:
    enum View { Splash, Onboarding, Dashboard };
    Q_ENUM(View)

    // Over `container`'s gate; without a container the gate stays on the splash.
    explicit BootGateModel(ProviderContainer* container, QObject* parent = nullptr);
    static BootGateModel* create(QQmlEngine*, QJSEngine*);

    View view() const;
    bool dashboardAhead() const { return view() == Onboarding; }
    // The onboarding wizard finished: the gate moves on to the dashboard.
    Q_INVOKABLE void onboardingDone();

Q_SIGNALS:
    void viewChanged();

private:
    std::shared_ptr<BootGate> gate_;
};

}  // namespace harlix
