import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Vantorel.Foundation

// A centred modal dialog over its page, showing the caller's component. Opened by
// Dialogs.showModalDialog(); completes its result with the value it is closed with,
// null when dismissed.
Popup {
    id: dialog

    property Component component: null
    property var componentProperties: ({})
    property bool barrierDismissible: true
    property bool useSafeArea: true
    property DialogResult result: DialogResult {}

    function done(value) {
        result.complete(value === undefined ? null : value);
        close();
    }

    modal: true
    dim: true
    // The toolkit's barrier: the style's grey veil lightened the dark theme's pages.
    T.Overlay.modal: Rectangle { color: AppTheme.barrier }
    focus: true
    padding: 0
    closePolicy: barrierDismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    anchors.centerIn: parent
    // Keeps the dialog off the window edges (the desktop's only safe area).
    margins: useSafeArea ? 16 : 0
    width: Math.min(implicitWidth, parent ? parent.width - 2 * margins : implicitWidth)
    height: Math.min(implicitHeight, parent ? parent.height - 2 * margins : implicitHeight)
    implicitWidth: loader.item ? loader.item.implicitWidth : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0

    onClosed: result.complete(null)

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 120 } }

    background: null
    property Item directionProbe: PageDirectionProbe { parent: dialog.parent }
    // The content is built once the dialog is complete, when the probe sits on the page:
    // layouts built before would keep the other direction.
    property bool built: false
    Component.onCompleted: built = true
    contentItem: Loader {
        id: loader
        LayoutMirroring.enabled: directionProbe.mirrored
        LayoutMirroring.childrenInherit: true
        active: dialog.built
        sourceComponent: dialog.component
        onLoaded: {
            for (const key in dialog.componentProperties)
                item[key] = dialog.componentProperties[key];
        }
    }
}
