#pragma once

#include "core/l10n/strings.h"
#include "features/vpn/add/add_sheet_state.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>
#include <optional>

namespace harlix {

class OpenVpnCredentialStore;

// What a prompt in QML answered; its `answered` signal lands here before the prompt goes.
class AddPromptReply : public QObject {
    Q_OBJECT

public:
    std::optional<QString> text;

public Q_SLOTS:
    void take(const QString& answer) { text = answer; }
};

// The add sheet's presenter in the app: the naming prompt, the credentials sheet and the toasts
// over the window of `context`, the picture picker handed in. With `context` gone or in no window
// a prompt answers nothing and a toast is dropped.
class QuickAddPresenter final : public AddPresenter {
public:
    using PickImage = std::function<QCoro::Task<std::optional<QString>>(QString title)>;

    QuickAddPresenter(QPointer<QQuickItem> context, std::shared_ptr<OpenVpnCredentialStore> credentials,
                      std::function<Strings()> strings, PickImage pickImage);

    QCoro::Task<std::optional<QString>> promptName(QString initial) override;
    QCoro::Task<void> askCredentials(QString link) override;
    void snack(QString key, QString text) override;
    QCoro::Task<std::optional<QString>> pickImageFile() override;

private:
    QPointer<QQuickItem> context_;
    std::shared_ptr<OpenVpnCredentialStore> credentials_;
    std::function<Strings()> strings_;
    PickImage pickImage_;
};

}  // namespace harlix
