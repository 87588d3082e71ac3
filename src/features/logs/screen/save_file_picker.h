#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace harlix {

// What a save dialog answered: a path, a cancel (neither), or why it could not ask.
struct SavePick {
    std::optional<QString> path;
    QString error;
};

// The platform's save dialog, handed to the logs screen; tests and the tool answer it themselves.
class SaveFilePicker {
public:
    virtual ~SaveFilePicker() = default;
    virtual QCoro::Task<SavePick> pickSavePath(QString suggestedName) = 0;
};

}  // namespace harlix
