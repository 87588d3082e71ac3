#pragma once

#include "core/l10n/strings.h"
#include "features/configs/config_entry.h"
#include "features/configs/custom_config.h"
#include "features/vpn/connect/imported_page_model.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace harlix {

// What the screen state knows that the imported rows depend on.
struct ImportedRowsInputs {
    QString selectedKey = {};  // a link; an automatic choice never matches one
    QSet<QString> collapsedSections = {};
    bool selecting = false;          // a multi-selection runs on the imported tab
    QSet<QString> checkedUris = {};  // ticked links while selecting
    bool sweeping = false;           // the lists measure everything
};

// One line of the imported page: a section's header, a row, or the note of an empty group.
struct ImportedRowItem {
    // "header", "server", "infoRow" (a subscription's information entry kept here: a full row
    // that is neither chosen nor measured) or "info" (the note), as the row delegate reads it.
    QString kind;
    QString key;
    QString title;
    QString uri;
    std::optional<int> ping;
    bool pinging = false;
    bool active = false;
    bool checked = false;
    bool selected = false;
    QString sectionKey;
    int count = 0;
    bool collapsed = false;
    int dragIndex = -1;       // its place among the section's movable rows; -1: no handle
    bool swipe = false;       // a sideways pull measures it
    bool mark = false;        // its selection mark is open: a multi-selection runs here
    bool readerPing = false;  // a screen reader is offered "Ping" on it
    bool menu = false;        // it has a menu: a row's actions, an import group's edits
    QString groupId;          // a header's import group; empty for the ungrouped rows
    bool operator==(const ImportedRowItem&) const = default;
};

// The imported page's rows in the roles the group pages' rows have, so the same row delegate
// draws them: sections by import group (headers only when groups exist), rows in the lists'
// order, the note of an empty group. The screen state owns one and updates it on every rebuild;
// an update that changes nothing signals nothing, one that keeps the lines only refreshes them,
// and one that only reorders them moves the rows instead of resetting the view.
class ImportedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the connect screen's state")
    Q_PROPERTY(QString groupId READ groupId CONSTANT)
    Q_PROPERTY(int count READ rowCount NOTIFY published)
    Q_PROPERTY(bool empty READ empty NOTIFY published)
    // The page's "Ping test": measuring while the lists sweep or any imported row is measured.
    Q_PROPERTY(bool pingBusy READ pingBusy NOTIFY published)
    Q_PROPERTY(QString pingText READ pingText NOTIFY published)

public:
    explicit ImportedRowsModel(QObject* parent = nullptr);

    // True when anything shown changed.
    bool update(const std::vector<PingedConfig>& rows, const ImportedState& store,
                const ImportedRowsInputs& inputs, const Strings& texts);

    static QString groupId() { return QStringLiteral("imported"); }
    bool empty() const { return page_.empty; }
    bool pingBusy() const { return pingBusy_; }
    QString pingText() const { return pingText_; }
    const ImportedPage& page() const { return page_; }
    const std::vector<ImportedRowItem>& items() const { return items_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void published();

private:
    // Takes the new lines: contents in place, a new order as row moves; a reset only when lines
    // came or went. True when anything changed.
    bool publish(std::vector<ImportedRowItem> next);
    void _relayout(const std::vector<int>& places);

    ImportedPage page_;
    bool pingBusy_ = false;
    QString pingText_;
    std::vector<ImportedRowItem> items_;
};

}  // namespace harlix
