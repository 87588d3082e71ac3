#pragma once

#include "app/shells/shell_presenter.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace harlix {

// The shells' presenter in the app: the sheets open over `context`, on the app's stores.
class SheetPresenter : public QObject, public ShellPresenter {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY contextChanged)

public:
    explicit SheetPresenter(QObject* parent = nullptr) : QObject(parent) {}

    QQuickItem* context() const { return context_; }
    void setContext(QQuickItem* item);

    QCoro::Task<bool> askCredentials(QString uri) override;

Q_SIGNALS:
    void contextChanged();

private:
    QPointer<QQuickItem> context_;
};

}  // namespace harlix
