#include "platform/key_state.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace harlix {

namespace {
class GuiKeyState final : public KeyState {
public:
    Qt::KeyboardModifiers modifiersNow() const override {
        // queryKeyboardModifiers needs the platform plugin a QGuiApplication loads.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
        return QGuiApplication::queryKeyboardModifiers();
    }
};
}  // namespace

const KeyState& systemKeyState() {
    static const GuiKeyState state;
    return state;
}

}  // namespace harlix
