/*
 * Serves a sub-form's rows to QML and works out the parts of them that depend on error messages.
 * Each new set of rows passes through setRows, which settles messages, section flags and open
 * states before it either resets the model or reports changed data. The error lookup is asked only
 * during that settling, so a message that changes elsewhere appears after the next setRows or
 * refreshErrors.
 */
#include "features/vpn/editor/sub_form_model.h"

#include <QVariantMap>

#include <algorithm>

namespace harlix {

SubFormModel::SubFormModel(Strings strings, QObject* parent)
    : QAbstractListModel(parent), strings_(std::move(strings)) {}

int SubFormModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SubFormModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[std::size_t(index.row())];
    switch (role) {
        case kindRole:
            return r.kind;
        case nameRole:
            return r.name;
        case sectionRole:
            return r.section;
        case labelRole:
            return r.label;
        case hintRole:
            return r.hint;
        case textRole:
            return r.text;
        case errorRole:
            return r.error;
        case numberRole:
            return r.number;
        case monoRole:
            return r.mono;
        case pasteRole:
            return r.paste;
        case lineRole:
            return r.line;
        case shareRole:
            return r.share;
        case pillsRole: {
            QVariantList pills;
            for (const Pill& p : r.pills)
                pills.append(QVariantMap{{"label", p.label}, {"value", p.value}, {"selected", p.selected}});
            return pills;
        }
        case summaryRole:
            return r.summary;
        case openRole:
            return r.open;
        case dangerRole:
            return r.danger;
        case iconRole:
            return r.icon;
        case actionRole:
            return r.action;
        default:
            return {};
    }
}

QHash<int, QByteArray> SubFormModel::roleNames() const {
    return {{kindRole, "kind"},   {nameRole, "name"},       {sectionRole, "section"}, {labelRole, "label"},
            {hintRole, "hint"},   {textRole, "text"},       {errorRole, "error"},     {numberRole, "number"},
            {monoRole, "mono"},   {pasteRole, "paste"},     {lineRole, "line"},       {shareRole, "share"},
            {pillsRole, "pills"}, {summaryRole, "summary"}, {openRole, "open"},       {dangerRole, "danger"},
            {iconRole, "icon"},   {actionRole, "action"}};
}

// The first row with the name wins. The pointer leads into rows_ and must not be kept across a
// setRows call.
const SubFormModel::Row* SubFormModel::row(const QString& name) const {
    const auto at = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == name; });
    return at == rows_.end() ? nullptr : &*at;
}

// A section header counts even when its section is closed. A row outside any section counts
// through its open flag, which is true by default and which settle leaves alone.
bool SubFormModel::onScreen(const QString& name) const {
    const Row* r = row(name);
    return r && (r->kind == QLatin1String("section") || r->open);
}

// Rows built before there was a lookup carry no messages, so they are settled again at once.
void SubFormModel::setErrorLookup(ErrorLookup lookup) {
    lookup_ = std::move(lookup);
    refreshErrors();
}

QString SubFormModel::shownError(const QString& key) const {
    if (key.isEmpty() || !lookup_) return {};
    return lookup_(key);
}

// The order matters: a section's danger flag comes from its rows' messages, its open state from
// that flag, and the body rows then take over the open state. A section with expanded false and
// one message inside ends up flagged and open.
void SubFormModel::settle(std::vector<Row>& rows) const {
    for (Row& r : rows) r.error = shownError(r.errorKey);
    for (Row& section : rows) {
        if (section.kind != QLatin1String("section")) continue;
        section.danger = std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
            return r.section == section.name && !r.error.isEmpty();
        });
        section.open = section.expanded || section.danger;
        section.hint = strings_.t(section.open ? "cfgSectionOpen" : "cfgSectionClosed");
        for (Row& r : rows)
            if (r.section == section.name) r.open = section.open;
    }
}

// The argument is taken by value, so setRows settles a copy and can then replace rows_ with it.
void SubFormModel::refreshErrors() { setRows(rows_); }

void SubFormModel::setRows(std::vector<Row> rows) {
    settle(rows);
    // The sizes are compared first because std::equal reads as many elements from rows_ as rows
    // has. Kind and name alone make the shape; a changed text or flag does not cause a reset.
    const bool sameShape =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const Row& a, const Row& b) { return a.kind == b.kind && a.name == b.name; });
    if (!sameShape) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    // Same rows: tell the views what changed, so a field being typed in keeps its delegate.
    rows_ = std::move(rows);
    // Without a role list the signal covers all roles. An empty model has no first and last index
    // to report.
    if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

}  // namespace harlix
