/*
 * Joins several groups' row models into one list, in the order setModels gives them, and drops a
 * model by itself when that model announces its destruction.
 */
#include "features/vpn/connect/group_rows_model_chain.h"

#include "features/vpn/connect/group_rows_model.h"

#include <algorithm>

namespace harlix {

GroupRowsChain::GroupRowsChain(QObject* parent) : QConcatenateTablesProxyModel(parent) {}

QVariantList GroupRowsChain::models() const {
    QVariantList out;
    for (const QPointer<GroupRowsModel>& m : chained_)
        if (m) out.append(QVariant::fromValue(static_cast<QObject*>(m.data())));
    return out;
}

void GroupRowsChain::setModels(const QVariantList& models) {
    std::vector<QPointer<GroupRowsModel>> next;
    // Nulls, objects of other types and repeats drop out: [a, null, a, b] chains as a, b.
    for (const QVariant& v : models)
        if (auto* m = qobject_cast<GroupRowsModel*>(v.value<QObject*>());
            m && std::find(next.begin(), next.end(), m) == next.end())
            next.emplace_back(m);
    if (next == chained_) return;
    // Rows follow the order of adding, so even swapping two models takes all out and adds them
    // anew.
    for (const QPointer<GroupRowsModel>& m : chained_)
        if (m) {
            disconnect(m, &GroupRowsModel::retiring, this, nullptr);
            removeSourceModel(m);
        }
    chained_ = std::move(next);
    for (const QPointer<GroupRowsModel>& m : chained_) {
        addSourceModel(m);
        connect(m, &GroupRowsModel::retiring, this, [this, raw = m.data()] {
            // Removal reads the model's row count, so it must happen before the model is gone.
            removeSourceModel(raw);
            std::erase(chained_, raw);
            Q_EMIT modelsChanged();
        });
    }
    Q_EMIT modelsChanged();
}

QHash<int, QByteArray> GroupRowsChain::roleNames() const {
    // Every source names the same roles; an empty chain still tells a view their names.
    return GroupRowsModel::roles();
}

}  // namespace harlix
