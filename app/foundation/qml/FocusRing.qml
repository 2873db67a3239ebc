import QtQuick
import Vantorel.Foundation

// Where the keyboard is: a ring just outside the control it sits in, while Tab (or a
// shortcut) put the focus there; a tap gives none. Its ink stands out at 3:1 from what
// lies around the control, `ground` (the page unless told otherwise). A page or list
// that had scrolled the control away scrolls it back into view.
//
// It also lets the keyboard press what it marks: in a button, Return and Enter press it
// as Space does (the style's buttons take only Space); on a plain item that takes Tab (a
// card, a row), Space, Return and Enter emit activated(). Other controls (a drop-down)
// keep their own keys.
Rectangle {
    id: ring

    // The control's own corner radius, which the ring follows at its distance: its
    // background's, when that is rounded.
    property real controlRadius: control && control.background && control.background.radius !== undefined
                                 ? control.background.radius : 12
    property color ground: AppTheme.background
    // The ring's ink: the primary colour made to read on the ground, unless the control
    // has an ink of its own that reads where it sits (a text button's label).
    property color ink: AppTheme.readable(AppTheme.primary, ground, 3)
    signal activated()

    // The item that takes the focus; the ring is drawn around its own parent, which is
    // the control unless the control draws its box in an inner item.
    property Item control: parent
    readonly property bool isButton: control !== null && typeof control.clicked === "function"
    readonly property bool pressesWithKeys: control !== null && (isButton || control.visualFocus === undefined)
    // Inside the control's edge instead, where the control fills a bar edge to edge.
    property bool inside: false
    // Over a picture, light in places and dark in others: a dark ring in a white one, one of
    // which stands out wherever it lies.
    property bool twoTone: false
    readonly property real gap: 3

    anchors.fill: parent
    anchors.margins: inside ? gap : -gap
    radius: controlRadius > 0 ? Math.max(0, controlRadius + (inside ? -gap : gap)) : 0
    color: "transparent"
    border.width: 2
    border.color: twoTone ? "#0B1F1A" : Qt.rgba(ink.r, ink.g, ink.b, 1)
    Rectangle {
        visible: ring.twoTone
        anchors.fill: parent
        anchors.margins: -2
        radius: ring.radius > 0 ? ring.radius + 2 : 0
        color: "transparent"
        border.width: 2
        border.color: "white"
    }
    // Controls tell a keyboard focus from a tap's; a plain item takes it only from Tab.
    readonly property bool shown: control !== null
                                  && (control.visualFocus !== undefined ? control.visualFocus === true : control.activeFocus)
    visible: shown
    // A control that Tab reached below or above the page's view scrolls in with its ring.
    onShownChanged: if (shown) ViewMetrics.reveal(ring)

    // Keys takes each key it has a handler for as accepted; what the ring leaves goes on
    // to the control (a button's own Space) and its parents.
    function press(event) {
        event.accepted = !event.isAutoRepeat && control.enabled
        if (!event.accepted)
            return
        if (!ring.isButton) {
            ring.activated()
        } else {
            if (control.checkable)
                control.toggle()
            control.clicked()
        }
    }
    Connections {
        target: ring.pressesWithKeys ? ring.control.Keys : null
        function onReturnPressed(event) { ring.press(event) }
        function onEnterPressed(event) { ring.press(event) }
        function onSpacePressed(event) {
            if (ring.isButton)
                event.accepted = false
            else
                ring.press(event)
        }
    }
}
