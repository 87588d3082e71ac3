/*
 * Keeps the state behind the landscape column and hands it to QML through read-only properties.
 * The setters bring in the connection, the choice, the lists and the window's condition, and most
 * getters then read the cached ColumnShape, so a property read computes little. Four signals
 * divide the changes by pace: shapeChanged for the cached shape, statsChanged for the rates and
 * totals, tickChanged for the clock, and seriesChanged for a new list of samples, which
 * TrafficPainter listens to. The clock, the texts and the connection's recorded start come through
 * functions in ControlColumnParts, and begin() follows the first frame.
 */
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "app/column/column_layout.h"
#include "app/column/column_pick.h"
#include "app/column/column_quota.h"
#include "app/column/column_texts.h"
#include "app/column/traffic_chart.h"
#include "core/l10n/strings.h"
#include "design/shell/shell_chrome.h"
#include "features/configs/configs_state.h"
#include "features/connect/selected_connect.h"
#include "features/vpn/blocks/line_note_timers.h"
#include "features/vpn/vpn_runtime.h"
#include "vpn_core/runtime/proxy_mode_info.h"
#include "vpn_core/runtime/vpn_status.h"

namespace harlix {

// What the column takes from outside: its timer and clock, where the connection's start is
// recorded, and the texts.
struct ControlColumnParts {
    std::shared_ptr<LineNoteTimers> timers;  // the sampling timer runs on it
    std::function<QDateTime()> now;
    // An empty optional means that no start is recorded; setSessionStart takes the same type, so
    // it can also clear the record.
    std::function<std::optional<QDateTime>()> sessionStart;
    std::function<void(std::optional<QDateTime>)> setSessionStart;
    // text() calls this on every lookup instead of keeping a copy, so it must be set: calling an
    // empty std::function throws std::bad_function_call.
    std::function<Strings()> strings;
};

// Everything the column shows apart from the per-second counters, the chart and the clock: a
// change of it rebuilds the column.
struct ColumnShape {
    QString wordKey;
    QString word;
    NamedColor color;
    std::optional<QString> label;  // none: "panelNoSelection" is shown
    QString labelKey;              // "label" for a server's own label
    QString labelText;
    QString protocol;  // empty: none
    std::optional<int> ping;
    // Without a message, messageText() gives an empty string and messageColor() an invalid QColor,
    // so QML has no null to handle.
    std::optional<ColumnMessage> message;
    QString captionKey;
    QString caption;
    std::optional<QString> hintKey;
    QString hint;
    bool showTraffic = false;
    ColumnLayout layout;
    QString host;  // "-" without one
    bool modeRow = false;
    // QML receives this as a plain int through modeIndex(), so renumbering ConnectionMode's
    // enumerators changes what the bindings see.
    ConnectionMode mode = ConnectionMode::tun;
    std::optional<QString> address;  // the running proxy's HOST:PORT
    std::optional<ColumnQuota> quota;
    bool sessionShown = false;
    // The defaulted comparison covers every member, so a field added here joins it without further
    // code, provided that its type has an == of its own. A value that changes each second would
    // make two shapes differ each second and belongs outside this struct.
    bool operator==(const ColumnShape&) const = default;
};

// The landscape column's state: the per-second traffic samples of a connection (taken on the
// handed-in timer, published only while the window is visible), the connection's start, and what
// the column shows for the connection, the choice and the lists.
class ControlColumnState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the column's host")
    Q_PROPERTY(QString word READ word NOTIFY shapeChanged)
    Q_PROPERTY(QColor wordColor READ wordColor NOTIFY shapeChanged)
    Q_PROPERTY(bool sessionShown READ sessionShown NOTIFY shapeChanged)
    Q_PROPERTY(QString clock READ clock NOTIFY tickChanged)
    Q_PROPERTY(bool hasLabel READ hasLabel NOTIFY shapeChanged)
    Q_PROPERTY(QString labelText READ labelText NOTIFY shapeChanged)
    Q_PROPERTY(QString protocol READ protocol NOTIFY shapeChanged)
    Q_PROPERTY(QString pingText READ pingText NOTIFY shapeChanged)
    Q_PROPERTY(QColor pingColor READ pingColorOf NOTIFY shapeChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY shapeChanged)
    Q_PROPERTY(QColor messageColor READ messageColor NOTIFY shapeChanged)
    Q_PROPERTY(int status READ status NOTIFY shapeChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY shapeChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY shapeChanged)
    Q_PROPERTY(bool showTraffic READ showTraffic NOTIFY shapeChanged)
    Q_PROPERTY(qreal orbSize READ orbSize NOTIFY shapeChanged)
    Q_PROPERTY(bool chartShown READ chartShown NOTIFY shapeChanged)
    Q_PROPERTY(qreal chartHeight READ chartHeight NOTIFY shapeChanged)
    Q_PROPERTY(QStringList sections READ sections NOTIFY shapeChanged)
    Q_PROPERTY(QString host READ host NOTIFY shapeChanged)
    Q_PROPERTY(bool modeRow READ modeRow NOTIFY shapeChanged)
    Q_PROPERTY(int mode READ modeIndex NOTIFY shapeChanged)
    Q_PROPERTY(QString proxyAddress READ proxyAddress NOTIFY shapeChanged)
    Q_PROPERTY(bool hasQuota READ hasQuota NOTIFY shapeChanged)
    Q_PROPERTY(QString quotaName READ quotaName NOTIFY shapeChanged)
    Q_PROPERTY(qreal quotaFill READ quotaFill NOTIFY shapeChanged)
    Q_PROPERTY(QColor quotaColor READ quotaColor NOTIFY shapeChanged)
    Q_PROPERTY(QString quotaEnded READ quotaEnded NOTIFY shapeChanged)
    Q_PROPERTY(QString quotaLeft READ quotaLeft NOTIFY shapeChanged)
    Q_PROPERTY(QString quotaSubtitle READ quotaSubtitle NOTIFY shapeChanged)
    Q_PROPERTY(QString downRate READ downRate NOTIFY statsChanged)
    Q_PROPERTY(QString downTotal READ downTotal NOTIFY statsChanged)
    Q_PROPERTY(QString upRate READ upRate NOTIFY statsChanged)
    Q_PROPERTY(QString upTotal READ upTotal NOTIFY statsChanged)

public:
    // Matches TrafficSample, which counts the bytes of one second: another period would make a
    // sample's bytes differ from its bytes per second. With kTrafficCapacity at 60, a full chart
    // stands for 60 × 1000 ms, one minute.
    static constexpr std::chrono::milliseconds kSamplePeriod{1000};

    explicit ControlColumnState(ControlColumnParts parts, QObject* parent = nullptr);
    ~ControlColumnState() override;

    // Inputs.
    void setRuntime(const VpnRuntime& runtime);
    void setSelection(const std::optional<SelectedConnect>& selection);
    void setConfigs(const ConfigsState& configs);
    void setVisible(bool visible);
    void setChrome(const ShellChrome& chrome);
    void setHeight(double height);
    void setConnectionMode(ConnectionMode mode);
    // An empty optional stands for no running proxy.
    void setProxy(const std::optional<ProxyModeInfo>& proxy);
    // The recorded start changed outside the column.
    void sessionStartChanged();
    // The look changed: the colours are read again.
    void lookChanged() { _rebuild(); }
    // After the column's first frame: the first sync of the session and the timer.
    void begin();
    // A text of the column's own, by key.
    Q_INVOKABLE QString text(const QString& key) const { return columnText(parts_.strings(), key); }

    // Outputs.
    const ColumnShape& shape() const { return shape_; }
    const ShellPick& pick() const { return pick_; }
    const VpnRuntime& runtime() const { return runtime_; }
    // The published samples (an unmodifiable copy) and the samples held.
    std::shared_ptr<const TrafficSeries> series() const { return series_; }
    // Refers to the live member, so its contents can change with later samples; a caller that
    // needs a fixed list should hold series() instead.
    const TrafficSeries& held() const { return samples_; }
    int tick() const { return tick_; }
    // The pointer itself is the running state, with no separate flag, so code that stops the
    // sampling has to clear timer_ as well.
    bool timerRunning() const { return timer_ != nullptr; }
    int rebuilds() const { return rebuilds_; }
    std::optional<QDateTime> sessionStart() const;

    QString word() const { return shape_.word; }
    QColor wordColor() const { return shape_.color.color; }
    bool sessionShown() const { return shape_.sessionShown; }
    // Its property is notified by tickChanged alone, so a moving clock does not make QML read the
    // whole shape again.
    QString clock() const;
    bool hasLabel() const { return shape_.label.has_value(); }
    QString labelText() const { return shape_.labelText; }
    QString protocol() const { return shape_.protocol; }
    QString pingText() const;
    QColor pingColorOf() const;
    QString messageText() const { return shape_.message ? shape_.message->text : QString(); }
    QColor messageColor() const { return shape_.message ? shape_.message->color.color : QColor(); }
    // Read from runtime_ and not from shape_, while its property is notified by shapeChanged.
    int status() const { return static_cast<int>(runtime_.status); }
    QString caption() const { return shape_.caption; }
    QString hint() const { return shape_.hint; }
    bool showTraffic() const { return shape_.showTraffic; }
    qreal orbSize() const { return shape_.layout.orbSize; }
    bool chartShown() const { return shape_.layout.chartHeight.has_value(); }
    // A missing height reads as 0 so that bindings always get a number; chartShown() tells a chart
    // that is left out from one with no height.
    qreal chartHeight() const { return shape_.layout.chartHeight.value_or(0); }
    QStringList sections() const { return shape_.layout.sections; }
    QString host() const { return shape_.host; }
    bool modeRow() const { return shape_.modeRow; }
    int modeIndex() const { return static_cast<int>(shape_.mode); }
    QString proxyAddress() const { return shape_.address.value_or(QString()); }
    bool hasQuota() const { return shape_.quota.has_value(); }
    QString quotaName() const { return shape_.quota ? shape_.quota->name : QString(); }
    qreal quotaFill() const { return shape_.quota ? shape_.quota->fill : 0; }
    QColor quotaColor() const { return shape_.quota ? shape_.quota->color.color : QColor(); }
    // Two optionals collapse here: no quota and a quota without this text both give an empty
    // string, and only hasQuota() tells them apart.
    QString quotaEnded() const { return shape_.quota ? shape_.quota->ended.value_or(QString()) : QString(); }
    QString quotaLeft() const { return shape_.quota ? shape_.quota->left.value_or(QString()) : QString(); }
    QString quotaSubtitle() const {
        return shape_.quota ? shape_.quota->subtitle.value_or(QString()) : QString();
    }
    QString downRate() const;
    QString downTotal() const;
    QString upRate() const;
    QString upTotal() const;

Q_SIGNALS:
    void shapeChanged();
    void statsChanged();
    // Backs no property. A listener has to fetch the new list with series(), as TrafficPainter
    // does.
    void seriesChanged();
    void tickChanged();

private:
    void _syncSession();
    void _syncTimer();
    void _armTimer();
    void _sample();
    // Takes the list by value, so what is published stays independent of later changes to
    // samples_.
    void _publish(TrafficSeries samples);
    void _rebuild();

    ControlColumnParts parts_;
    VpnRuntime runtime_;
    std::optional<SelectedConnect> selection_;
    ConfigsState configs_;
    bool visible_ = true;
    ShellChrome chrome_;
    // Stands in until setHeight() brings the real height.
    double height_ = 700;
    ConnectionMode mode_ = ConnectionMode::tun;
    std::optional<ProxyModeInfo> proxy_;
    bool begun_ = false;

    TrafficSeries samples_;
    // Shared and const: a reader that keeps the pointer keeps that list alive and unchanged when a
    // newer one takes its place. TrafficPainter treats a null pointer as an empty list.
    std::shared_ptr<const TrafficSeries> series_;
    int tick_ = 0;
    // Null while no sampling timer runs, which is what timerRunning() reports.
    std::unique_ptr<LineNoteTimer> timer_;
    std::unique_ptr<LineNoteTimer> spent_;
    ShellPick pick_;
    ColumnShape shape_;
    int rebuilds_ = 0;
};

}  // namespace harlix
