#pragma once

#include <QtQml/qqmlregistration.h>
#include <QConcatenateTablesProxyModel>
#include <QPointer>
#include <QVariantList>

#include <vector>

namespace harlix {

class GroupRowsModel;

// Several groups' rows as one list, for a tab that scrolls over all of its groups in one column:
// one view then makes delegates only for what is on screen, however many groups and rows.
class GroupRowsChain : public QConcatenateTablesProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList models READ models WRITE setModels NOTIFY modelsChanged)

public:
    explicit GroupRowsChain(QObject* parent = nullptr);

    QVariantList models() const;
    // Entries that are not group row models are skipped.
    void setModels(const QVariantList& models);

    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void modelsChanged();

private:
    std::vector<QPointer<GroupRowsModel>> chained_;
};

}  // namespace harlix
