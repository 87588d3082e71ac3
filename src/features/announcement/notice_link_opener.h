#pragma once

#include <QUrl>

namespace harlix {

// Hands a link to the desktop's browser. True when the desktop took it.
class NoticeLinkOpener {
public:
    virtual ~NoticeLinkOpener() = default;
    virtual bool open(const QUrl& link) = 0;
};

// QDesktopServices::openUrl (xdg-open on Linux).
class DesktopNoticeLinkOpener final : public NoticeLinkOpener {
public:
    bool open(const QUrl& link) override;
};

}  // namespace harlix
