#include "features/vpn/add/image_file_dialog.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace harlix {

QCoro::Task<std::optional<QString>> pickImageFileWithDialog(QString title) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title, pictures);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The name filter only narrows the list; the file is read as a picture whatever it is called.
    dialog->setNameFilters(
        {QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"), QStringLiteral("All files (*)")});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("addImageDialog"));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
    co_return dialog->selectedFiles().first();
}

}  // namespace harlix
