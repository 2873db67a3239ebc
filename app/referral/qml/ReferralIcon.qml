import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.impl

// One of the app's single-colour SVG icons, drawn at `size` in `color`.
IconImage {
    property real size: 24

    width: size
    height: size
    // Layouts size an item by its preferred size: the icon's, not its image's.
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    sourceSize: Qt.size(Math.ceil(size), Math.ceil(size))
    fillMode: Image.PreserveAspectFit
}
