pragma Singleton
import QtQuick
import Harlix.Design

// The one toast of the app: show() replaces the toast on screen at once, without its exit.
QtObject {
    id: toasts

    property Item current: null
    readonly property Component view: Component { ToastView {} }

    // options: actionLabel, duration (ms, 1700), icon, onAction. Silently nothing when `context`
    // is in no window.
    function show(context, message, options) {
        const overlay = Surfaces.rootOverlayOf(context)
        if (!overlay) return
        if (current) {
            current.destroy()
            current = null
        }
        const o = options || {}
        const hasAction = typeof o.onAction === "function"
        const entry = view.createObject(overlay, {
            message: message,
            icon: o.icon !== undefined ? o.icon : "\u2714",
            duration: o.duration !== undefined ? o.duration : 1700,
            actionLabel: hasAction && o.actionLabel ? o.actionLabel : "",
            onAction: hasAction ? o.onAction : null,
            animationDuration: Motion.d(Motion.media, 260),
            rightToLeft: Qt.application.layoutDirection === Qt.RightToLeft
        })
        entry.done.connect(function() {
            if (toasts.current === entry) toasts.current = null
            entry.destroy()
        })
        current = entry
    }
}
