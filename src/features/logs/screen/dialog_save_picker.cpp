#include "features/logs/screen/dialog_save_picker.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace harlix {

QCoro::Task<SavePick> DialogSavePicker::pickSavePath(QString suggestedName) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QPointer<QFileDialog> dialog =
        new QFileDialog(nullptr, QString(), QDir(documents).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("logsSaveDialog"));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    SavePick pick;
    if (!dialog) co_return pick;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        pick.path = dialog->selectedFiles().first();
    co_return pick;
}

}  // namespace harlix
