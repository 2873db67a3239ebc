import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Controls.impl
import Vantorel.Foundation

// The app's titled dialog, a bottom sheet over its page: 70 % of the window high,
// handle, icon and title, divider, the content filling the middle and the actions at
// the bottom. A tap on the barrier, Escape or dragging the sheet down closes it with
// null; done(value) closes it with a value. Open it with Dialogs.showAppDialog().
Popup {
    id: sheet

    property string title
    property url iconSource
    property color accentColor: AppTheme.primary
    property Component content: null
    // Set on the content's item once it is built, so one component serves many dialogs.
    property var contentProperties: ({})
    onContentPropertiesChanged: applyContentProperties()
    function applyContentProperties() {
        if (!body.item)
            return;
        for (const key in contentProperties)
            body.item[key] = contentProperties[key];
    }
    property Component actions: null
    property DialogResult result: DialogResult {}
    property real dragOffset: 0

    function done(value) {
        result.complete(value === undefined ? null : value);
        close();
    }

    readonly property real windowHeight: parent && parent.Window.window ? parent.Window.window.height : (parent ? parent.height : 0)

    modal: true
    dim: true
    // The toolkit's barrier: the style's grey veil lightened the dark theme's pages.
    T.Overlay.modal: Rectangle { color: AppTheme.barrier }
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // Past the pages' content column the sheet keeps to it, centred, as the pages do.
    width: ViewMetrics.dialogSheetWidth(parent ? parent.width : 0)
    x: ((parent ? parent.width : 0) - width) / 2
    height: ViewMetrics.dialogSheetHeight(windowHeight)
    y: (parent ? parent.height : 0) - height + dragOffset

    onClosed: result.complete(null)

    enter: Transition {
        NumberAnimation { property: "dragOffset"; from: sheet.height; to: 0; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "dragOffset"; to: sheet.height; duration: 180; easing.type: Easing.InCubic }
    }
    Behavior on dragOffset {
        enabled: !drag.active && sheet.opened
        NumberAnimation { duration: 160; easing.type: Easing.OutCubic }
    }

    background: Item {
        readonly property real corner: Sizes.scaled(24)
        Rectangle {
            anchors.fill: parent
            radius: parent.corner
            color: AppTheme.background
        }
        // Square bottom corners.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height / 2
            color: AppTheme.background
        }
    }

    property Item directionProbe: PageDirectionProbe { parent: sheet.parent }
    // The content is built once the sheet is complete, when the probe sits on the page:
    // layouts built before would keep the other direction.
    property bool built: false
    Component.onCompleted: built = true
    contentItem: Item {
        id: panel
        LayoutMirroring.enabled: sheet.directionProbe.mirrored
        LayoutMirroring.childrenInherit: true

        // Only the top of the sheet drags it, so lists in the content keep scrolling.
        Item {
            id: grip
            width: parent.width
            height: divider.y + 1
        }
        DragHandler {
            id: drag
            target: null
            parent: grip
            xAxis.enabled: false
            onTranslationChanged: sheet.dragOffset = Math.max(0, translation.y)
            onActiveChanged: {
                if (active)
                    return;
                if (ViewMetrics.sheetDragCloses(sheet.dragOffset, sheet.height, centroid.velocity.y))
                    sheet.close();
                else
                    sheet.dragOffset = 0;
            }
        }

        Rectangle {
            id: handle
            objectName: "dialogHandle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: Sizes.scaled(12)
            width: Sizes.scaled(40)
            height: Sizes.scaled(4)
            radius: height / 2
            color: AppTheme.alpha(sheet.accentColor, 0.3)
        }
        Item {
            id: header
            anchors.top: handle.bottom
            anchors.topMargin: Sizes.scaled(20)
            x: Sizes.scaled(24)
            width: parent.width - 2 * x
            height: Math.max(icon.height, titleText.implicitHeight)

            IconImage {
                id: icon
                objectName: "dialogIcon"
                // Anchored, not placed: the title hangs on it, and a mirrored layout
                // puts both at the right.
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: sheet.iconSource.toString() !== "" ? Sizes.iconSize(24) : 0
                height: width
                sourceSize: Qt.size(width, height)
                source: sheet.iconSource
                // The accent lifted where it would not read on the sheet.
                color: AppTheme.readable(sheet.accentColor, AppTheme.background, 3)
            }
            Text {
                id: titleText
                objectName: "dialogTitle"
                anchors.left: icon.right
                anchors.leftMargin: icon.width > 0 ? Sizes.scaled(12) : 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.title
                color: AppTheme.onSurface
                font.pixelSize: Sizes.fontSize(22)
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
        Rectangle {
            id: divider
            objectName: "dialogDivider"
            anchors.top: header.bottom
            anchors.topMargin: Sizes.scaled(24)
            width: parent.width
            height: 1
            color: AppTheme.alpha(sheet.accentColor, 0.15)
        }
        Loader {
            id: body
            objectName: "dialogContent"
            anchors.top: divider.bottom
            anchors.bottom: actionBar.top
            width: parent.width
            clip: true
            active: sheet.built
            sourceComponent: sheet.content
            onLoaded: sheet.applyContentProperties()
        }
        Rectangle {
            id: actionBar
            objectName: "dialogActions"
            anchors.bottom: parent.bottom
            width: parent.width
            height: actionLoader.item ? actionLoader.item.implicitHeight + 2 * pad : 0
            visible: actionLoader.item !== null
            readonly property real pad: Sizes.padding(16)
            color: AppTheme.background

            Rectangle {
                width: parent.width
                height: 1
                color: AppTheme.alpha(AppTheme.outline, 0.1)
            }
            Loader {
                id: actionLoader
                x: actionBar.pad
                y: actionBar.pad
                width: parent.width - 2 * actionBar.pad
                active: sheet.built
                sourceComponent: sheet.actions
            }
        }
    }
}
