pragma Singleton
import QtQuick
import Harlix.Design

// showTolmarSheet: shows `body` in a modal bottom sheet over the screen of `context` and hands
// back the sheet, whose `finished(result)` reports how it closed. Null when `context` is in no
// window.
QtObject {
    readonly property Component sheet: Component { TolmarSheet {} }

    function show(body, context, isScrollControlled) {
        const overlay = Surfaces.rootOverlayOf(context)
        if (!overlay) return null
        const s = sheet.createObject(overlay, { body: body, isScrollControlled: isScrollControlled === true })
        s.open()
        return s
    }
}
