#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>

#include <memory>
#include <vector>

#include "app/column/control_column_state.h"
#include "design/shell/shell_chrome.h"
#include "vpn_core/measure/speed_test.h"
#include "vpn_core/runtime/proxy_mode_info.h"

namespace harlix {

class ProviderContainer;

// The column's state on the app's providers: the connection, the choice, the lists, the stored
// mode, the proxy's address and the window's visibility flow in; the orb and the mode row act
// through the app's one connect-or-disconnect and mode-change actions.
class ControlColumnHost : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(harlix::ControlColumnState* column READ column NOTIFY columnChanged)
    Q_PROPERTY(harlix::ShellChrome chrome READ chrome WRITE setChrome NOTIFY chromeChanged)
    Q_PROPERTY(qreal columnHeight READ columnHeight WRITE setColumnHeight NOTIFY columnHeightChanged)
    // The line note's inputs: the connection, a sweep of the lists, the speed test.
    Q_PROPERTY(QString lineStatus READ lineStatus NOTIFY lineInputsChanged)
    Q_PROPERTY(bool lineReconnecting READ lineReconnecting NOTIFY lineInputsChanged)
    Q_PROPERTY(bool lineSweep READ lineSweep NOTIFY lineInputsChanged)
    Q_PROPERTY(QString lineSpeedPhase READ lineSpeedPhase NOTIFY lineInputsChanged)

public:
    explicit ControlColumnHost(QObject* parent = nullptr);
    ~ControlColumnHost() override;

    void classBegin() override {}
    void componentComplete() override;

    ControlColumnState* column() const { return column_.get(); }
    ShellChrome chrome() const { return chrome_; }
    void setChrome(const ShellChrome& chrome);
    qreal columnHeight() const { return height_; }
    void setColumnHeight(qreal height);

    QString lineStatus() const { return vpnStateName(lineRuntime_.status); }
    bool lineReconnecting() const { return lineRuntime_.reconnecting; }
    bool lineSweep() const { return lineSweep_; }
    QString lineSpeedPhase() const;

    Q_INVOKABLE void tapOrb();
    Q_INVOKABLE void pickMode(int mode);
    // After the column's first frame.
    Q_INVOKABLE void begin();

Q_SIGNALS:
    void columnChanged();
    void chromeChanged();
    void columnHeightChanged();
    void lineInputsChanged();

private:
    ProviderContainer* container_ = nullptr;
    std::unique_ptr<ControlColumnState> column_;
    ShellChrome chrome_;
    qreal height_ = 700;
    VpnRuntime lineRuntime_;
    bool lineSweep_ = false;
    SpeedPhase lineSpeed_ = SpeedPhase::idle;
    std::vector<QMetaObject::Connection> links_;
    Broadcast<std::optional<ProxyModeInfo>>::Subscription proxyListen_;
};

}  // namespace harlix
