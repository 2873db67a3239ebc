import QtQuick
import Vantorel.Foundation

// A column that stretches its children to its width with `gap` between consecutive
// (visible) children and none around them.
Column {
    id: root

    property real gap: 0

    spacing: gap
    onChildrenChanged: {
        for (let i = 0; i < children.length; ++i) {
            const child = children[i];
            if (child)
                child.width = Qt.binding(() => root.width);
        }
    }
}
