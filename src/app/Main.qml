import QtQuick
import QtQuick.Window

Window {
    id: root
    objectName: "mainWindow"
    width: 1100
    height: 700
    minimumWidth: 360
    minimumHeight: 640
    visible: true
    title: "Harlix"
    color: "#101418"
}
