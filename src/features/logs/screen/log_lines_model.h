#pragma once

#include "features/logs/log_entry.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>

namespace harlix {

// The listed lines for the view. A new list of the same filter is followed by entry: rows that
// left the front are removed and new ones appended, so the view keeps its delegates and its
// place; only a new filter, a pause, a follow or a clear resets it.
class LogLinesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the logs screen's state")

public:
    // PrefixRole is the clock and the tag as the line shows them before its text, in one string
    // so that a line made for a new row sets one text there instead of joining two. BodyRole is
    // the text again, for a delegate that is itself a Text.
    enum Role {
        ClockRole = Qt::UserRole + 1,
        TagRole,
        TextRole,
        LevelRole,
        FormatRole,
        ShownRole,
        PrefixRole,
        BodyRole
    };

    explicit LogLinesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Follows a newer list of the same filter; falls back to removing and inserting all.
    void follow(const QList<LogEntry>& listed);
    void reset(const QList<LogEntry>& listed, bool showSource);

    const QList<LogEntry>& rows() const { return rows_; }
    bool showSource() const { return showSource_; }
    // How often each kind of change happened, for the benchmark.
    int resets() const { return resets_; }
    int updates() const { return updates_; }

private:
    QString tagOf(const LogEntry& e) const;

    QList<LogEntry> rows_;
    bool showSource_ = true;
    int resets_ = 0;
    int updates_ = 0;
};

}  // namespace harlix
