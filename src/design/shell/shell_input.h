#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace harlix {

// The kind of input a desktop view is used with. QML reads it as ShellInput.ShellInput.touch:
// Qt 6.4 looks up an enumeration's lower-case members only through the enumeration's scope.
namespace ShellInputKind {
Q_NAMESPACE
QML_NAMED_ELEMENT(ShellInput)

enum class ShellInput {
    pointer,  // mouse and keyboard: the ordinary desktop window
    touch,    // finger
    remote,   // TV remote or gamepad
};
Q_ENUM_NS(ShellInput)
}  // namespace ShellInputKind

using ShellInput = ShellInputKind::ShellInput;

// "ShellInput." followed by the member's name.
QString shellInputText(ShellInput input);

}  // namespace harlix
