import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation

// A labelled field with its icon, its error text below and an eye for secrets: the
// forms' one text field.
ColumnLayout {
    id: field
    property string label
    // The grey text of the empty field while it has the focus; the label otherwise.
    property string hint
    // The field's own drawing at its start (an SVG of assets/icons).
    property url iconSource
    property string text
    property string error
    property bool secret: false
    property bool showEye: false
    property int inputMethodHints: Qt.ImhNone
    signal edited(string value)
    signal eyeTapped()
    // Return or Enter in the field.
    signal accepted()
    Layout.fillWidth: true
    spacing: 4
    TextField {
        id: input
        objectName: field.objectName + "Input"
        Layout.fillWidth: true
        Layout.preferredHeight: ResponsiveScale.scaled(52)
        text: field.text
        placeholderText: field.hint.length > 0 && activeFocus ? field.hint : field.label
        echoMode: field.secret ? TextInput.Password : TextInput.Normal
        inputMethodHints: field.inputMethodHints
        // The icon sits at the start and the eye at the end, both sides swapped when
        // the layout is mirrored.
        readonly property real startPadding: ResponsiveScale.scaled(44)
        readonly property real endPadding: field.showEye ? ResponsiveScale.scaled(44) : ResponsiveScale.scaled(12)
        leftPadding: field.LayoutMirroring.enabled ? endPadding : startPadding
        rightPadding: field.LayoutMirroring.enabled ? startPadding : endPadding
        color: AppTheme.onSurface
        placeholderTextColor: AppTheme.onSurfaceVariant
        onAccepted: field.accepted()
        onActiveFocusChanged: if (activeFocus) ViewMetrics.reveal(input)
        onTextEdited: {
            field.edited(text)
            // The owner may keep less than was typed (input rules): show what it kept,
            // the cursor where the edit left it.
            if (text !== field.text) {
                const cursor = cursorPosition - (text.length - field.text.length)
                text = Qt.binding(() => field.text)
                cursorPosition = Math.max(0, Math.min(cursor, text.length))
            }
        }
        // Focused, the border takes the primary colour at twice its width, 3:1 off the
        // border at rest in either theme; an error keeps its colour.
        background: Rectangle {
            radius: 12
            color: AppTheme.surface
            border.width: input.activeFocus ? 2 : 1
            border.color: field.error.length > 0 ? AppTheme.error : input.activeFocus ? AppTheme.readable(AppTheme.primary, AppTheme.surface, 3) : AppTheme.outlineVariant
        }
        IconImage {
            objectName: field.objectName + "Icon"
            visible: field.iconSource.toString() !== ""
            anchors.left: parent.left
            anchors.leftMargin: ResponsiveScale.scaled(14)
            anchors.verticalCenter: parent.verticalCenter
            width: Sizes.iconSize(20)
            height: width
            sourceSize: Qt.size(width, height)
            source: field.iconSource
            color: AppTheme.onSurfaceVariant
        }
        ToolButton {
            objectName: field.objectName + "Eye"
            visible: field.showEye
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            // The eye while the text is hidden, the crossed-out eye while it shows.
            icon.source: field.secret ? "qrc:/assets/icons/eye.svg" : "qrc:/assets/icons/eye-off.svg"
            icon.color: AppTheme.onSurfaceVariant
            icon.width: Sizes.iconSize(20)
            icon.height: Sizes.iconSize(20)
            background: null
            onClicked: field.eyeTapped()
            // Inside the button: it sits on the field's edge.
            FocusRing { inside: true; controlRadius: height / 2; ground: AppTheme.surface }
        }
    }
    Label {
        objectName: field.objectName + "Error"
        Layout.fillWidth: true
        visible: field.error.length > 0
        text: field.error
        wrapMode: Text.WordWrap
        color: AppTheme.error
        font.pixelSize: ResponsiveScale.fontSize(12)
    }
}
