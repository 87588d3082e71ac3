import QtQuick

// Stands in for the dashboard.
Item {
    objectName: "dashboardScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Harlix"
}
