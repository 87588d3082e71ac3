#pragma once

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QString>

namespace harlix {

// A toast by its text key, with the text as shown.
struct LinkToast {
    QString key;
    QString text;
    bool error = false;  // the error icon
};

// The dashboard as the link intake sees it: where its texts and toasts go and where it asks the
// user. The root view provides it; it is unmounted once the dashboard is gone.
class LinkSurface {
public:
    virtual ~LinkSurface() = default;
    virtual bool mounted() const = 0;
    virtual QLocale locale() const = 0;
    virtual void toast(LinkToast toast) = 0;
    // A sheet with the question and one button of that label: true for the button, false when
    // the user dismisses it.
    virtual QCoro::Task<bool> ask(QString question, QString addLabel) = 0;
};

}  // namespace harlix
