import QtQuick
import QtQuick.Shapes
import Vantorel.Foundation

// A circular progress indicator of `size` (unscaled) with the given stroke, centred in
// the space it gets.
Item {
    id: root

    property real size: 24
    property color color: AppTheme.primary
    property real strokeWidth: 2.5

    implicitWidth: size
    implicitHeight: size

    Shape {
        id: arc
        width: root.size
        height: root.size
        anchors.centerIn: parent
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - root.strokeWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
