#include "features/logs/screen/dialog_save_picker.h"

#include "platform/dialog_folder.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace harlix {

QCoro::Task<SavePick> DialogSavePicker::pickSavePath(QString suggestedName) {
    // A missing documents folder would leave its name typed before the file's, and Save would fail.
    const QString folder = dialogStartFolder(QStandardPaths::DocumentsLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QString(), QDir(folder).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setObjectName(QStringLiteral("logsSaveDialog"));
    // Deleted here, not on close: a dialog deleted as it closes took the wait for its end with it,
    // and the pick never came back.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    SavePick pick;
    if (!dialog) co_return pick;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        pick.path = dialog->selectedFiles().first();
    dialog->deleteLater();
    co_return pick;
}

}  // namespace harlix
