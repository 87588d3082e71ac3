#pragma once

#include <QUrl>

namespace harlix {

// Opens a link outside the app (the browser); false when nothing took it.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// The desktop's handler of the link's scheme.
class DesktopLinkOpener final : public LinkOpener {
public:
    bool open(const QUrl& url) override;
};

}  // namespace harlix
