#pragma once

#include "core/providers/provider_container.h"
#include "features/logs/log_entry.h"
#include "features/logs/screen/log_lines_model.h"
#include "features/logs/screen/save_file_picker.h"
#include "vpn_core/runtime/vpn_core.h"

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harlix {

class LogBuffer;
class NotifierBase;
class SettingsController;

// Everything the logs screen reads and drives; `logsScreenPartsOf` builds the app's from a
// container, a test or the tool hands in its own.
struct LogsScreenParts {
    std::shared_ptr<LogBuffer> buffer;
    std::shared_ptr<SettingsController> settings;
    // The connection: whether it is up, an announcement of its changes, and the reconnect.
    std::function<bool()> connected;
    std::shared_ptr<NotifierBase> connectionChanges;
    std::function<QCoro::Task<bool>()> reconnectNow;
    // The engine's log stream, held while attached.
    std::function<std::unique_ptr<CoreLogListening>(QObject*, std::function<void(const QString&)>)> coreLogs;
    std::function<void(const QString&)> copyText;
    std::shared_ptr<SaveFilePicker> picker;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

LogsScreenParts logsScreenPartsOf(ProviderContainer& container);
extern ObjectProvider<const LogsScreenParts> logsScreenPartsProvider;

// The logs screen's state: the buffer's entries filtered by source and level, live or frozen,
// the action buttons, the verbose switch with its reconnect hint, and the engine's log attached
// only while the view is active. Toasts and the copy go out through signals and the parts.
class LogsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    // Apart from `changed`, which every publication of the log raises: the labels read the
    // locale and are not worked out again four times a second.
    Q_PROPERTY(QString locale READ localeName WRITE setLocaleName NOTIFY localeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY localeChanged)
    Q_PROPERTY(QString source READ sourceName NOTIFY changed)
    Q_PROPERTY(QString level READ levelName NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool showSource READ showSource NOTIFY changed)
    Q_PROPERTY(bool frozen READ frozen NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool copyEnabled READ copyEnabled NOTIFY changed)
    Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY changed)
    Q_PROPERTY(bool verbose READ verbose NOTIFY changed)
    Q_PROPERTY(bool reconnectShown READ reconnectShown NOTIFY changed)
    Q_PROPERTY(bool reconnectEnabled READ reconnectEnabled NOTIFY changed)
    Q_PROPERTY(bool attached READ attached NOTIFY changed)
    Q_PROPERTY(harlix::LogLinesModel* lines READ lines CONSTANT)

public:
    explicit LogsScreenState(QObject* parent = nullptr);
    LogsScreenState(LogsScreenParts parts, QObject* parent = nullptr);
    ~LogsScreenState() override;

    void classBegin() override {}
    void componentComplete() override;

    bool active() const { return active_; }
    void setActive(bool active);
    QString localeName() const;
    void setLocaleName(const QString& name);
    bool rightToLeft() const;
    QString sourceName() const;
    QString levelName() const { return memberName(level_); }
    int count() const { return static_cast<int>(listed_.size()); }
    bool showSource() const { return !source_.has_value(); }
    bool frozen() const { return frozen_.has_value(); }
    bool empty() const { return listed_.isEmpty(); }
    bool copyEnabled() const { return !listed_.isEmpty(); }
    bool clearEnabled() const;
    bool verbose() const;
    bool reconnectShown() const;
    bool reconnectEnabled() const { return !reconnecting_; }
    bool attached() const { return coreSub_ != nullptr; }
    LogLinesModel* lines() { return &lines_; }
    const QList<LogEntry>& listed() const { return listed_; }
    bool busy() const { return busy_ > 0; }

    // "all", "app" or "core"; "error", "warn" or "info". Others do nothing.
    Q_INVOKABLE void setSource(const QString& name);
    Q_INVOKABLE void setLevel(const QString& name);
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void save();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void setVerbose(bool on);
    Q_INVOKABLE void reconnectNow();
    // A long press on a listed line copies its format.
    Q_INVOKABLE void copyLine(int row);

Q_SIGNALS:
    void changed();
    void localeChanged();
    // A toast to show: its text key (empty for a failure's own text), its text, an error icon.
    void toast(const QString& key, const QString& text, bool error);
    // The save dialog is asked with this name; the file was written.
    void saveAsked(const QString& suggested);
    void wrote(const QString& path);

private:
    void _wire();
    void _rebuild(bool reset);
    void _syncCore();
    void _connectionChanged();
    QString _t(const char* key) const;
    static QCoro::Task<void> _saving(QPointer<LogsScreenState> self, std::shared_ptr<SaveFilePicker> picker,
                                     QString text, QString suggested);
    static QCoro::Task<void> _reconnecting(QPointer<LogsScreenState> self,
                                           std::function<QCoro::Task<bool>()> reconnect);

    LogsScreenParts parts_;
    bool active_ = false;
    QString locale_;
    std::optional<LogSource> source_;
    LogLevel level_ = LogLevel::info;
    std::optional<QList<LogEntry>> frozen_;
    bool reconnectHint_ = false;
    bool reconnecting_ = false;
    bool wasConnected_ = false;
    int busy_ = 0;
    std::unique_ptr<CoreLogListening> coreSub_;
    QList<LogEntry> listed_;
    LogLinesModel lines_;
    std::vector<QMetaObject::Connection> wires_;
};

}  // namespace harlix
