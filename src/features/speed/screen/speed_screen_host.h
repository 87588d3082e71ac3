#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>

#include <memory>

#include "features/speed/screen/speed_screen_state.h"

namespace harlix {

class ProviderContainer;

// The screen's parts over the container's controller, connection and speed-test mode, the sweep
// poll on real timers.
SpeedScreenParts speedScreenParts(ProviderContainer& container);

// The speed screen's state on the app's controller, connection and speed-test mode.
class SpeedScreenHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(harlix::SpeedScreenState* screen READ screen NOTIFY screenChanged)

public:
    explicit SpeedScreenHost(QObject* parent = nullptr);
    ~SpeedScreenHost() override;

    void classBegin() override {}
    void componentComplete() override;

    SpeedScreenState* screen() const { return screen_.get(); }

Q_SIGNALS:
    void screenChanged();

private:
    std::unique_ptr<SpeedScreenState> screen_;
};

}  // namespace harlix
