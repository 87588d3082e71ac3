import QtQuick
import Harlix.Design
import Harlix.App

// Shown while the boot step runs: the brand lockup over a small spinning ring, centred, on a
// transparent page (the app background shows through).
Item {
    id: splash
    objectName: "splashScreen"

    Column {
        anchors.centerIn: parent
        spacing: 24

        BrandLockup {
            objectName: "splashLockup"
            size: 88
            alignment: Qt.AlignHCenter
            width: Math.max(implicitWidth, ring.width)
        }
        Canvas {
            id: ring
            objectName: "splashProgress"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 26
            height: 26
            readonly property real stroke: 2.4
            readonly property color ink: TolmarTokens.accent2
            onInkChanged: requestPaint()
            Accessible.role: Accessible.Animation
            Accessible.name: "Harlix"

            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.lineWidth = stroke
                ctx.lineCap = "round"
                ctx.strokeStyle = ink
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, (width - stroke) / 2, 0, Math.PI * 1.5)
                ctx.stroke()
            }

            RotationAnimator on rotation {
                objectName: "splashSpin"
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: Root.ticking && splash.visible
            }
        }
    }
}
