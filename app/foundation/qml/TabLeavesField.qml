import QtQuick

// In a multi-line field, Tab and Shift+Tab move the focus on and back as in every other
// field, where the text area would type a tab: the keyboard is never caught in a message.
QtObject {
    id: leave

    property Item field: null

    function move(event, forward) {
        event.accepted = true
        const next = field.nextItemInFocusChain(forward)
        if (next && next !== field)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    readonly property Connections keys: Connections {
        target: leave.field ? leave.field.Keys : null
        function onTabPressed(event) { leave.move(event, true) }
        function onBacktabPressed(event) { leave.move(event, false) }
    }
}
