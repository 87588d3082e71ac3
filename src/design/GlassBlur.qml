import QtQuick
import Qt5Compat.GraphicalEffects

// A glass card's blurred backdrop: the part of the backdrop under the card, blurred.
Item {
    id: layer

    property Item backdrop: null
    property real blur: 18
    property rect sourceRect

    ShaderEffectSource {
        id: behind
        anchors.fill: parent
        visible: false
        sourceItem: layer.backdrop
        sourceRect: layer.sourceRect
        live: true
    }
    GaussianBlur {
        objectName: "glassCardBlur"
        anchors.fill: parent
        source: behind
        // The sigma of the design; the kernel reaches two and a half sigmas out.
        deviation: layer.blur
        radius: Math.min(64, Math.ceil(layer.blur * 2.5))
        samples: 2 * radius + 1
    }
}
