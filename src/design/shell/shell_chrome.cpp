#include "design/shell/shell_chrome.h"

namespace harlix {

const ShellChrome ShellChrome::pointer{ShellInput::pointer};
const ShellChrome ShellChrome::touch{ShellInput::touch};
const ShellChrome ShellChrome::remote{ShellInput::remote};

qreal ShellChrome::controlHeight() const {
    // By the enumeration's index, as the later kinds of input need larger targets.
    switch (static_cast<int>(input_)) {
        case 2:
            return 46;
        case 1:
            return 38;
        default:
            return 30;
    }
}

}  // namespace harlix
