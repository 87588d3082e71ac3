#pragma once

#include "features/vpn/add/desktop_intake.h"

namespace harlix {

// The desktop's clipboard through the application's QClipboard (a QGuiApplication must exist).
class SystemClipboard final : public AddClipboard {
public:
    std::optional<QString> text() override;
    QByteArray image() override;
    bool secret() override;
};

// Fixed contents: the inspect tool's --clipboard and --clipboard-image.
class FixedClipboard final : public AddClipboard {
public:
    FixedClipboard(std::optional<QString> text, QByteArray image)
        : text_(std::move(text)), image_(std::move(image)) {}
    std::optional<QString> text() override { return text_; }
    QByteArray image() override { return image_; }
    bool secret() override { return false; }

private:
    std::optional<QString> text_;
    QByteArray image_;
};

}  // namespace harlix
