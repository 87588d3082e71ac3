#pragma once

#include "features/logs/screen/save_file_picker.h"

namespace harlix {

// A QFileDialog in save mode over the Documents folder with the suggested name: the platform
// theme's dialog where there is one, else Qt's own. Opened with open() and awaited, never exec.
class DialogSavePicker final : public SaveFilePicker {
public:
    QCoro::Task<SavePick> pickSavePath(QString suggestedName) override;
};

}  // namespace harlix
