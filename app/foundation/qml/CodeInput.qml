import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation

// The six-box entry of a verification code over CodeInputModel. The boxes set no
// maximum length and no validator: either would cut a paste before the model sees it.
// Each edit goes through the model (digits filter, then the paste spreading), and the
// box takes the text the model gives back; the focus follows the model.
Item {
    id: root

    property color accentColor: AppTheme.primary
    property bool hasError: false
    readonly property string code: codeModel.code

    signal completed(string code)
    signal changed(string code)

    function clear() { codeModel.clear(); }
    // The model may already point at the first box: give it the focus all the same.
    function focusFirst() { codeModel.focusFirst(); syncFocus(); }

    readonly property real sidePadding: ResponsiveScale.scale > 0 ? ResponsiveScale.symmetricPadding(16, 0).left : 16
    readonly property real boxWidth: Sizes.scaled(42)
    readonly property real boxHeight: Sizes.scaled(56)
    readonly property real boxGap: Sizes.scaled(2)
    readonly property real dashGap: Sizes.scaled(8)

    implicitWidth: row.implicitWidth + 2 * sidePadding
    implicitHeight: boxHeight

    CodeInputModel {
        id: codeModel
        onChanged: code => root.changed(code)
        onCompleted: code => root.completed(code)
        onBoxesChanged: root.syncBoxes()
        onFocusIndexChanged: root.syncFocus()
    }

    function syncBoxes() {
        for (let i = 0; i < boxes.count; ++i) {
            const box = boxes.itemAt(i);
            const text = codeModel.boxes[i];
            if (box && box.text !== text) {
                box.text = text;
                box.cursorPosition = text.length;
            }
        }
    }
    function syncFocus() {
        const box = boxes.itemAt(codeModel.focusIndex);
        if (box)
            box.forceActiveFocus();
    }

    Row {
        id: row
        anchors.centerIn: parent
        // One row scaled down as a whole when the width does not fit it.
        scale: Math.min(1, Math.max(0, root.width - 2 * root.sidePadding) / Math.max(1, implicitWidth))

        Repeater {
            id: boxes
            model: 6

            Item {
                id: slot
                required property int index
                property alias text: field.text
                property alias cursorPosition: field.cursorPosition
                function forceActiveFocus() { field.forceActiveFocus(); }

                readonly property bool afterDash: index === 3
                width: (index % 3 !== 0 ? root.boxGap : 0) + (afterDash ? dash.width + 2 * root.dashGap : 0)
                       + root.boxWidth
                height: root.boxHeight

                Rectangle {
                    id: dash
                    visible: slot.afterDash
                    x: root.dashGap
                    y: root.boxHeight * 0.46 - height / 2
                    width: Sizes.scaled(20)
                    height: Sizes.scaled(3)
                    radius: height / 2
                    color: AppTheme.alpha(AppTheme.onSurface, 0.3)
                }
                TextField {
                    id: field
                    objectName: "codeBox" + slot.index
                    x: slot.width - root.boxWidth
                    width: root.boxWidth
                    height: root.boxHeight
                    padding: 0
                    horizontalAlignment: TextInput.AlignHCenter
                    verticalAlignment: TextInput.AlignVCenter
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                    font.pixelSize: Sizes.fontSizeForTextScale(24, 1.3)
                    font.bold: true
                    color: AppTheme.onSurface
                    selectByMouse: false
                    Accessible.name: "Digit " + (slot.index + 1)

                    onTextEdited: {
                        const kept = codeModel.editBox(slot.index, text);
                        if (text !== kept)
                            text = kept;
                        cursorPosition = kept.length;
                    }
                    onAccepted: codeModel.onBoxSubmitted(slot.index)
                    // A box holds one digit: the cursor stays behind it, wherever a click
                    // put it, so Backspace deletes it.
                    onCursorPositionChanged: {
                        if (cursorPosition !== length)
                            cursorPosition = length;
                    }
                    onActiveFocusChanged: {
                        if (activeFocus && codeModel.focusIndex !== slot.index)
                            root.focusedByUser(slot.index);
                    }

                    background: Rectangle {
                        radius: Sizes.scaled(12)
                        color: AppTheme.alpha(AppTheme.surface, 0.8)
                        border.width: field.activeFocus || root.hasError ? Sizes.scaled(2) : 1
                        border.color: root.hasError ? AppTheme.error
                                    : (field.activeFocus ? root.accentColor : AppTheme.alpha(AppTheme.outline, 0.2))
                    }
                }
            }
        }
    }

    // A click into another box moves the model's focus there too, so typing continues
    // from the box the user chose.
    function focusedByUser(index) {
        if (index === 0)
            codeModel.focusFirst();
        else
            codeModel.onBoxSubmitted(index - 1);
    }
}
