#pragma once

#include "core/l10n/strings.h"
#include "features/configs/config_entry.h"
#include "features/configs/config_group.h"
#include "features/vpn/connect/auto_choice.h"
#include "features/vpn/connect/held_order.h"
#include "features/vpn/connect/protocol_sections.h"
#include "vpn_core/runtime/vpn_status.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace harlix {

// What the screen state knows that a group's rows depend on; read on every update.
struct GroupRowsInputs {
    QString selectedKey = {};  // a link or "auto:" + a group id; empty for none
    VpnState status = VpnState::disconnected;
    bool reconnecting = false;
    std::optional<bool> internetOk = {};
    std::optional<ConfigEntry> autoPick = {};  // the member the engine uses now
    QMap<QString, QString> stalled = {};       // the list's stalled links
    bool groupByProtocol = false;
    bool holding = false;                  // a pointer is down on the page or its list scrolls
    QSet<QString> collapsedSections = {};  // section keys
    bool selecting = false;                // a multi-selection runs on this group's tab
    QSet<QString> checkedUris = {};        // this group's ticked links while selecting
    // Lead with the group's own header, as the desktop list does; the group's id in
    // collapsedSections then folds the whole group under it.
    bool groupHeader = false;
};

enum class GroupRowKind { groupHeader, autoChoice, info, sectionHeader, server };

// One line of the list a form draws: the automatic row, an information row, a section header or
// a server row.
struct GroupRowItem {
    GroupRowKind kind = GroupRowKind::server;
    quint64 id = 0;       // the item's identity from update to update, a number for speed
    QString keyPrefix;    // a row key's prefix; the whole key of a header or the automatic row
    int occurrence = -1;  // a row key's n; -1 when keyPrefix is the whole key
    QString title;        // the visible text: remark, section label or the automatic row's title
    QString uri;
    std::optional<int> ping;
    bool pinging = false;
    bool active = false;    // the row is the current choice
    bool checked = false;   // ticked in the multi-selection
    bool selected = false;  // what a screen reader is told: ticked while selecting, else active
    QString sectionKey;     // the protocol section a row or header belongs to; empty when flat
    int count = 0;          // a header's row count
    bool collapsed = false;
    AutoLine line = AutoLine::autoSub;  // the automatic row's second line
    QString lineText;
    QString actionText;  // the tappable tail of the no-internet line
    QString flag;        // the pick's leading flag
    bool swipe = false;  // a server row outside a multi-selection: a sideways pull measures it
    bool mark = false;   // a server row while selecting shows its tick mark
    // A screen reader is offered the swipe's "Ping" on the row, even where the page leaves
    // sideways drags to the pager: a reader cannot pull a row.
    bool readerPing = false;

    // Stable across updates: the row key, the section's "|head" key, ...
    QString key() const;
    // Texts are mostly shared with the last update's, so their addresses usually settle it.
    bool operator==(const GroupRowItem& other) const;
};

// The rows of one group as the group card and the desktop list draw them. The screen state owns
// one per group and updates it on every rebuild; an update that changes nothing signals nothing,
// and one that only reorders moves the rows instead of resetting the view.
class GroupRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the connect screen's state")
    Q_PROPERTY(QString groupId READ groupId NOTIFY published)
    Q_PROPERTY(bool autoShown READ autoShown NOTIFY published)
    Q_PROPERTY(int epoch READ epoch NOTIFY published)
    Q_PROPERTY(bool sectioned READ sectioned NOTIFY published)
    Q_PROPERTY(int count READ rowCount NOTIFY published)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,  // "group", "auto", "info", "header", "server"
        KeyRole,
        TitleRole,
        UriRole,
        LatencyRole,  // milliseconds, -1 without
        PingingRole,
        ActiveRole,
        CheckedRole,
        SelectedRole,
        SectionRole,
        CountRole,
        CollapsedRole,
        LineRole,  // the line's text key: "noInternetPass", "statusConnecting", "autoRowSub", "liveNow"
        LineTextRole,
        ActionTextRole,
        FlagRole,
        GroupRole,       // the group's id
        DragRole,        // a row's place among the movable rows of its list; -1: none (group rows never move)
        SwipeRole,       // a sideways pull measures the row
        MenuRole,        // the line has a menu
        MarkRole,        // the row's selection mark is open
        ReaderPingRole,  // a screen reader is offered "Ping" on the row
        // The group's reorder count on the lines that slide to their new places when it rises
        // (server rows and section headers), 0 on the others.
        FlipRole,
    };
    Q_ENUM(Role)

    // What one update did: held is true when a held order was shown instead of the new one (the
    // state then releases it once nobody holds).
    struct Update {
        bool held = false;
        bool changed = false;
        int epoch = 0;
    };

    explicit GroupRowsModel(QObject* parent = nullptr);
    ~GroupRowsModel() override;

    Update update(const ConfigGroup& group, const GroupRowsInputs& inputs, const Strings& texts);

    QString groupId() const { return groupId_; }
    // What each of the group's links is, as the last update asked it.
    RowLinkFacts& linkFacts() { return facts_; }
    bool autoShown() const { return autoRow_.shown; }
    const AutoRowView& autoRow() const { return autoRow_; }
    const std::vector<PingedConfig>& infoRows() const { return info_; }
    bool sectioned() const { return sections_.has_value(); }
    // None while the rows are flat. Made when asked for: updates do not spell out every key.
    const std::optional<std::vector<ShownSection>>& sections() const;
    // The flat row keys; none while the rows are in sections.
    const std::optional<QStringList>& flatRowKeys() const;
    int epoch() const { return memory_.epoch; }
    bool lastHeld() const { return lastHeld_; }
    const std::vector<GroupRowItem>& items() const { return items_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    static QHash<int, QByteArray> roles();

Q_SIGNALS:
    void published();
    // From the destructor, while the rows can still be asked for: a chain drops the model.
    void retiring();

private:
    void publish(std::vector<GroupRowItem> next);
    // Tells the shown lines the new reorder count while they still stand at their old places.
    void noteResort();

    QString groupId_;
    OrderMemory memory_;
    RowLinkFacts facts_;
    AutoRowView autoRow_;
    std::vector<PingedConfig> info_;
    // What sections() and flatRowKeys() are made from: per section its key, label, order and rows.
    struct RowRef {
        size_t at = 0;  // the row's place in the rows last given, whose link it spells
        int occurrence = 0;
        quint64 id = 0;
        bool operator==(const RowRef& o) const { return id == o.id; }
    };
    struct SectionShape {
        QString key;
        QString label;
        int order = 99;
        std::vector<RowRef> rows;
        bool operator==(const SectionShape& o) const {
            return order == o.order && label == o.label && rows == o.rows;
        }
    };
    std::optional<std::vector<SectionShape>> shapes_;  // none while flat
    std::vector<RowRef> flat_;
    mutable bool spelled_ = false;
    mutable std::optional<std::vector<ShownSection>> sections_;
    mutable std::optional<QStringList> flatKeys_;
    // Per section label its number and its keys, kept so that rows carry the very same key texts
    // from update to update (set and compared by their address).
    struct LabelNames {
        quint32 id = 0;
        QString groupId;  // the keys are this group's
        QString key;
        QString head;
    };
    QHash<QString, LabelNames> labels_;
    // What the last update was given, as far as the rows read it: the same again changes nothing
    // and is answered at once.
    struct Given {
        QString id;
        QString name;
        std::optional<QString> endedReason;
        std::vector<PingedConfig> rows;
        GroupRowsInputs inputs;
        text_tables::Column column{};
    };
    std::optional<Given> given_;
    bool sameAsGiven(const ConfigGroup& group, const GroupRowsInputs& inputs, const Strings& texts) const;
    std::vector<GroupRowItem> items_;
    // The items an update replaced, written over by the next: their texts are mostly the ones it
    // makes again, so a row costs no copies of them.
    std::vector<GroupRowItem> spare_;
    bool lastHeld_ = false;
};

}  // namespace harlix
