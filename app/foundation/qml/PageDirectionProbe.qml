import QtQuick

// Reads the reading direction where it sits. A popup's items live in the window's
// overlay, outside the page's mirroring, so a popup parents one of these to its page
// and mirrors its content by it.
Item {
    visible: false
    readonly property bool mirrored: LayoutMirroring.enabled
}
