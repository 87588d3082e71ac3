#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace harlix {

// The monospace face of the log lines: the platform's fixed font.
class LogFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fixedFamily READ fixedFamily CONSTANT)

public:
    explicit LogFonts(QObject* parent = nullptr) : QObject(parent) {}
    static QString fixedFamily();
};

}  // namespace harlix
