import QtQuick
import QtQuick.Controls.impl

// One of the app's single-colour SVG icons, drawn at `size` in `color`.
IconImage {
    property real size: 24

    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size), Math.ceil(size))
    fillMode: Image.PreserveAspectFit
}
