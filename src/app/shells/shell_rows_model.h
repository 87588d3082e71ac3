#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace harlix {

// A short list of records for a Repeater or an Instantiator. A new list keeps the rows whose keys
// it shares with the old one at both ends and changes only what differs, so a view keeps its
// delegates (and the focus in them) over a change.
class ShellRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

protected:
    ShellRowsModel(QList<QByteArray> roles, QObject* parent);

    virtual int size() const = 0;
    // The value of the row's field in role order (0 for the first role).
    virtual QVariant field(int row, int field) const = 0;

    // Makes `held` equal to `next` by removing and inserting the rows between the keys both
    // share at the start and at the end, then updating rows whose fields changed.
    template <class Row>
    void replaceRows(std::vector<Row>& held, std::vector<Row> next) {
        const int before = static_cast<int>(held.size());
        size_t head = 0;
        while (head < held.size() && head < next.size() && held[head].key() == next[head].key()) ++head;
        size_t tail = 0;
        while (tail < held.size() - head && tail < next.size() - head &&
               held[held.size() - 1 - tail].key() == next[next.size() - 1 - tail].key())
            ++tail;
        const auto first = static_cast<int>(head);
        const auto gone = static_cast<int>(held.size() - head - tail);
        const auto come = static_cast<int>(next.size() - head - tail);
        if (gone > 0) {
            beginRemoveRows(QModelIndex(), first, first + gone - 1);
            held.erase(held.begin() + first, held.begin() + first + gone);
            endRemoveRows();
        }
        if (come > 0) {
            beginInsertRows(QModelIndex(), first, first + come - 1);
            held.insert(held.begin() + first, next.begin() + first, next.begin() + first + come);
            endInsertRows();
        }
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i] == next[i]) continue;
            held[i] = std::move(next[i]);
            const QModelIndex at = index(static_cast<int>(i));
            Q_EMIT dataChanged(at, at);
        }
        if (before != static_cast<int>(held.size())) Q_EMIT countChanged();
    }

private:
    QList<QByteArray> roles_;
};

// A key in force and what it does.
struct ShellShortcutRow {
    QString keySequence;  // QKeySequence's portable text
    QString action;       // toggleSettings, toggleLogs, goConnect
    const QString& key() const { return keySequence; }
    bool operator==(const ShellShortcutRow&) const = default;
};

class ShellShortcutsModel : public ShellRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The landscape shell's state holds the keys")

public:
    explicit ShellShortcutsModel(QObject* parent = nullptr);
    void setRows(std::vector<ShellShortcutRow> rows) { replaceRows(rows_, std::move(rows)); }
    const std::vector<ShellShortcutRow>& rows() const { return rows_; }

protected:
    int size() const override { return static_cast<int>(rows_.size()); }
    QVariant field(int row, int field) const override;

private:
    std::vector<ShellShortcutRow> rows_;
};

// A destination button of the column header.
struct ShellHeaderButtonRow {
    QString dest;
    QString tooltipText;   // in the labels' language
    QString iconName;      // qr, speed, receipt, settings
    bool current = false;  // its destination is shown
    const QString& key() const { return dest; }
    bool operator==(const ShellHeaderButtonRow&) const = default;
};

class ShellHeaderButtonsModel : public ShellRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The landscape shell's state holds the buttons")

public:
    explicit ShellHeaderButtonsModel(QObject* parent = nullptr);
    void setRows(std::vector<ShellHeaderButtonRow> rows) { replaceRows(rows_, std::move(rows)); }
    const std::vector<ShellHeaderButtonRow>& rows() const { return rows_; }

protected:
    int size() const override { return static_cast<int>(rows_.size()); }
    QVariant field(int row, int field) const override;

private:
    std::vector<ShellHeaderButtonRow> rows_;
};

// One pane of the right side, in stack order.
struct ShellPaneRow {
    QString dest;
    QString title;       // none for the server list
    qreal maxWidth = 0;  // of the content; 0: no limit
    bool live = false;   // made at all
    const QString& key() const { return dest; }
    bool operator==(const ShellPaneRow&) const = default;
};

class ShellPanesModel : public ShellRowsModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The landscape shell's state holds the panes")

public:
    explicit ShellPanesModel(QObject* parent = nullptr);
    void setRows(std::vector<ShellPaneRow> rows) { replaceRows(rows_, std::move(rows)); }
    const std::vector<ShellPaneRow>& rows() const { return rows_; }

protected:
    int size() const override { return static_cast<int>(rows_.size()); }
    QVariant field(int row, int field) const override;

private:
    std::vector<ShellPaneRow> rows_;
};

}  // namespace harlix
