#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace harlix {

// How a notice's view closed, told once: by the view as it closes, or as gone when the view was
// destroyed first (its screen or window went).
class NoticeViewResult : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the notice presenter")

public:
    static constexpr int gone = -1;

    using QObject::QObject;

    Q_INVOKABLE void finish(int code);
    bool done() const { return done_; }
    int code() const { return code_; }

Q_SIGNALS:
    void finished();

private:
    bool done_ = false;
    int code_ = gone;
};

}  // namespace harlix
