#pragma once

#include "features/links/link_surface.h"

#include <QPointer>
#include <QQuickItem>

#include <functional>

namespace harlix {

// The link intake's questions and toasts over the dashboard's view, in the app's language; it
// counts as unmounted once the view is gone or out of its window.
class ScreenLinkSurface final : public LinkSurface {
public:
    ScreenLinkSurface(QPointer<QQuickItem> screen, std::function<QLocale()> locale)
        : screen_(std::move(screen)), locale_(std::move(locale)) {}

    bool mounted() const override { return screen_ && screen_->window(); }
    QLocale locale() const override;
    void toast(LinkToast toast) override;
    // The question with "Cancel" and the add button; false also when the view goes first.
    QCoro::Task<bool> ask(QString question, QString addLabel) override;

private:
    QPointer<QQuickItem> screen_;
    std::function<QLocale()> locale_;
};

}  // namespace harlix
