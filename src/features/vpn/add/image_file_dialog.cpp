#include "features/vpn/add/image_file_dialog.h"

#include "platform/dialog_folder.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace harlix {

QCoro::Task<std::optional<QString>> pickImageFileWithDialog(QString title) {
    QPointer<QFileDialog> dialog =
        new QFileDialog(nullptr, title, dialogStartFolder(QStandardPaths::PicturesLocation));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The name filter only narrows the list; the file is read as a picture whatever it is called.
    dialog->setNameFilters(
        {QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"), QStringLiteral("All files (*)")});
    dialog->setObjectName(QStringLiteral("addImageDialog"));
    // Deleted here, not on close: a dialog deleted as it closes took the wait for its end with it,
    // and the pick never came back.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    co_return files.first();
}

}  // namespace harlix
