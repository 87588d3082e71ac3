#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace harlix {

// What an icon button shows for its state; the QML control sets the inputs and draws the
// outputs. Every property announces `changed`, also when the look in force changes.
class ShellIconButtonLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active MEMBER active_ NOTIFY changed)
    Q_PROPERTY(bool fillActive MEMBER fillActive_ NOTIFY changed)
    Q_PROPERTY(bool hovered MEMBER hovered_ NOTIFY changed)
    Q_PROPERTY(bool focused MEMBER focused_ NOTIFY changed)
    // The caller's icon colour; an invalid colour (the default) means none.
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)

public:
    explicit ShellIconButtonLook(QObject* parent = nullptr);

    QColor iconColor() const;
    QColor background() const;
    QColor borderColor() const;

Q_SIGNALS:
    void changed();

private:
    bool active_ = false;
    bool fillActive_ = false;
    bool hovered_ = false;
    bool focused_ = false;
    QColor color_;
};

// What one segment of a segmented control shows for its state.
class ShellSegmentLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool selected MEMBER selected_ NOTIFY changed)
    Q_PROPERTY(bool hovered MEMBER hovered_ NOTIFY changed)
    Q_PROPERTY(bool focused MEMBER focused_ NOTIFY changed)
    Q_PROPERTY(QColor thumbColor MEMBER thumbColor_ NOTIFY changed)
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)

public:
    explicit ShellSegmentLook(QObject* parent = nullptr);

    QColor labelColor() const;
    QColor background() const;
    QColor borderColor() const;

Q_SIGNALS:
    void changed();

private:
    bool selected_ = false;
    bool hovered_ = false;
    bool focused_ = false;
    QColor thumbColor_;
};

}  // namespace harlix
