/*
 * Serves the listed log entries as a flat list model. For a growing log, follow compares the new
 * list with the rows held, removes those that fell off the front and appends the new ones, so rows
 * in both stay in place. reset replaces everything and is the one way to switch the source tag,
 * which alters the text of existing rows.
 */
#include "features/logs/screen/log_lines_model.h"

#include "features/logs/screen/log_filter.h"

namespace harlix {

static bool sameEntry(const LogEntry& a, const LogEntry& b) {
    return a.msecsSinceEpoch == b.msecsSinceEpoch && a.source == b.source && a.level == b.level &&
           a.text == b.text;
}

int LogLinesModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QString LogLinesModel::tagOf(const LogEntry& e) const {
    if (!showSource_) return QString();
    return e.source == LogSource::app ? QStringLiteral("app  ") : QStringLiteral("core ");
}

QVariant LogLinesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
    const LogEntry& e = rows_[index.row()];
    switch (role) {
        case ClockRole:
            return e.clock();
        case TagRole:
            return tagOf(e);
        case PrefixRole:
            // Prefix and body joined give the same text as shownLine.
            return e.clock() + QLatin1Char(' ') + tagOf(e);
        case TextRole:
        case BodyRole:
            return e.text;
        case LevelRole:
            return memberName(e.level);
        case FormatRole:
            return e.format();
        case ShownRole:
            return shownLine(e, showSource_);
        default:
            return {};
    }
}

QHash<int, QByteArray> LogLinesModel::roleNames() const {
    return {{ClockRole, "clock"},   {TagRole, "tag"},     {TextRole, "text"},     {LevelRole, "level"},
            {FormatRole, "format"}, {ShownRole, "shown"}, {PrefixRole, "prefix"}, {BodyRole, "body"}};
}

void LogLinesModel::follow(const QList<LogEntry>& listed) {
    const qsizetype n = rows_.size();
    const qsizetype m = listed.size();
    // The first kept row that starts the new list, with every row after it matching in order.
    qsizetype from = n;
    if (m > 0) {
        // The smallest matching k keeps the most rows. Rows A B C against B C D match at k = 1: A
        // is removed and D is inserted at row 2. With no match, or an empty new list, from stays n
        // and all old rows go.
        for (qsizetype k = 0; k < n; ++k) {
            if (!sameEntry(rows_[k], listed[0])) continue;
            const qsizetype overlap = n - k;
            // The kept rows must all fit in the new list.
            if (overlap > m) continue;
            bool all = true;
            for (qsizetype i = 1; i < overlap && all; ++i) all = sameEntry(rows_[k + i], listed[i]);
            if (all) {
                from = k;
                break;
            }
        }
    }
    const qsizetype kept = n - from;
    if (kept == n && m == n) return;  // nothing new
    ++updates_;
    if (from > 0) {
        // The last row is inclusive, hence from - 1.
        beginRemoveRows({}, 0, static_cast<int>(from - 1));
        rows_.remove(0, from);
        endRemoveRows();
    }
    if (m > kept) {
        // After the removal exactly kept rows remain, so the insertion starts right at the end.
        beginInsertRows({}, static_cast<int>(kept), static_cast<int>(m - 1));
        rows_.append(listed.mid(kept));
        endInsertRows();
    }
}

void LogLinesModel::reset(const QList<LogEntry>& listed, bool showSource) {
    ++resets_;
    beginResetModel();
    rows_ = listed;
    showSource_ = showSource;
    endResetModel();
}

}  // namespace harlix
