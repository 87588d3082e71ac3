/*
 * Spells out each member's text by hand, so an added member needs its own case.
 */
#include "design/shell/shell_input.h"

namespace harlix {

QString shellInputText(ShellInput input) {
    switch (input) {
        case ShellInput::pointer:
            return QStringLiteral("ShellInput.pointer");
        case ShellInput::touch:
            return QStringLiteral("ShellInput.touch");
        case ShellInput::remote:
            return QStringLiteral("ShellInput.remote");
    }
    // Reached by a value cast from outside the enumeration.
    return {};
}

}  // namespace harlix
