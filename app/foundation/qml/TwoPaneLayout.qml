import QtQuick
import Vantorel.Foundation

// Two panes side by side from `breakpoint` on (first and second flex share the width,
// 20 apart, aligned at the top); below it stacked with a gap of 16.
Item {
    id: root

    property Item first: null
    property Item second: null
    property int firstFlex: 1
    property int secondFlex: 1
    property real breakpoint: 0

    readonly property bool sideBySide: ViewMetrics.twoPaneSideBySide(width, breakpoint)
    readonly property real rowGap: 20
    readonly property real stackGap: 16
    readonly property real firstWidth: sideBySide
        ? Math.max(0, (width - rowGap) * firstFlex / Math.max(1, firstFlex + secondFlex)) : width
    readonly property real secondWidth: sideBySide ? Math.max(0, width - rowGap - firstWidth) : width

    implicitHeight: {
        const a = first ? first.implicitHeight : 0;
        const b = second ? second.implicitHeight : 0;
        if (sideBySide)
            return Math.max(a, b);
        return a + (first && second ? stackGap : 0) + b;
    }

    function place() {
        if (first) {
            first.parent = root;
            // Side by side, a right-to-left page puts the first pane at the right.
            first.x = Qt.binding(() => root.sideBySide && root.LayoutMirroring.enabled ? root.width - root.firstWidth : 0);
            first.y = 0;
            first.width = Qt.binding(() => root.firstWidth);
            first.height = Qt.binding(() => first.implicitHeight);
        }
        if (second) {
            second.parent = root;
            second.x = Qt.binding(() => !root.sideBySide || root.LayoutMirroring.enabled ? 0 : root.firstWidth + root.rowGap);
            second.y = Qt.binding(() => root.sideBySide || !root.first ? 0 : root.first.implicitHeight + root.stackGap);
            second.width = Qt.binding(() => root.secondWidth);
            second.height = Qt.binding(() => second.implicitHeight);
        }
        // Tab follows the order of the children: the first pane's controls, then the
        // second's, whichever pane was handed over first.
        if (first && second && indexOf(second) < indexOf(first)) {
            second.parent = null
            second.parent = root
        }
    }

    function indexOf(item) {
        for (let i = 0; i < children.length; ++i) {
            if (children[i] === item)
                return i
        }
        return -1
    }

    onFirstChanged: place()
    onSecondChanged: place()
    Component.onCompleted: place()
}
