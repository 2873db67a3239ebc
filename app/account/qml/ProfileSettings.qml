import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation
import Vantorel.Account

// The settings row: the light/dark switch with its two labels, and the language tile,
// side by side and equally high.
Item {
    id: root

    property ProfileScreenController controller
    property var catalogue: null
    function t(name, english) { return catalogue ? catalogue[name] : english }

    signal languagePickerRequested()

    readonly property bool dark: controller ? controller.dark : false
    readonly property real halfWidth: (width - 12) / 2
    readonly property real rowHeight: Math.max(themeBox.contentHeight, languageBox.contentHeight)
    implicitHeight: rowHeight

    // The theme switch.
    Rectangle {
        id: themeBox
        objectName: "profile-theme-switch"
        readonly property real contentHeight: themeRow.implicitHeight + 20
        x: root.LayoutMirroring.enabled ? root.width - width : 0
        width: root.halfWidth
        height: root.rowHeight
        radius: 26
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.outlineVariant

        Item {
            id: themeRow
            x: 12
            width: parent.width - 24
            height: parent.height
            implicitHeight: Math.max(toggle.height, lightLabel.implicitHeight)
            readonly property real labelWidth: Math.max(0, (width - toggle.width - 16) / 2)

            ThemeLabel {
                id: lightLabel
                objectName: "profileThemeLight"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: themeRow.labelWidth
                text: root.t("light", "Light")
                selected: !root.dark
                alignEnd: true
                onTapped: if (root.controller) root.controller.themeLabelTapped(false)
            }
            Rectangle {
                id: toggle
                objectName: "profileThemeToggle"
                // Tab stops on the switch; Space, Return or Enter flip it.
                activeFocusOnTab: true
                Accessible.role: Accessible.CheckBox
                Accessible.checked: root.dark
                Accessible.name: root.t("dark", "Dark")
                anchors.centerIn: parent
                width: Sizes.scaled(52)
                height: Sizes.scaled(28)
                radius: Sizes.scaled(20)
                color: root.dark ? AppTheme.alpha(AppTheme.primary, 0.3) : AppTheme.surfaceVariant
                Behavior on color { ColorAnimation { duration: 200 } }
                Rectangle {
                    id: thumb
                    width: Sizes.scaled(24); height: width
                    radius: width / 2
                    y: Sizes.scaled(2)
                    // Mirrored with the page: the thumb's places follow the row's direction.
                    readonly property real start: Sizes.scaled(root.dark ? 26 : 2)
                    x: toggle.LayoutMirroring.enabled ? toggle.width - width - start : start
                    color: root.dark ? AppTheme.primary : AppTheme.onSurfaceVariant
                    Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] } }
                    IconImage {
                        anchors.centerIn: parent
                        width: Sizes.iconSize(14); height: width
                        sourceSize: Qt.size(width, height)
                        source: root.dark ? "qrc:/assets/icons/moon.svg" : "qrc:/assets/icons/sun.svg"
                        // White on the light theme's grey thumb; on the dark theme's light
                        // primary thumb its own ink.
                        color: root.dark ? AppTheme.onPrimary : "white"
                    }
                }
                TapHandler { onTapped: if (root.controller) root.controller.toggleTheme() }
                FocusRing {
                    controlRadius: toggle.radius
                    ground: AppTheme.surface
                    onActivated: if (root.controller) root.controller.toggleTheme()
                }
            }
            ThemeLabel {
                objectName: "profileThemeDark"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: themeRow.labelWidth
                text: root.t("dark", "Dark")
                selected: root.dark
                alignEnd: false
                onTapped: if (root.controller) root.controller.themeLabelTapped(true)
            }
        }
    }

    // The language tile.
    AbstractButton {
        id: languageBox
        objectName: "profileLanguageTile"
        readonly property real contentHeight: languageColumn.implicitHeight + 20
        x: root.LayoutMirroring.enabled ? 0 : root.width - width
        width: root.halfWidth
        height: root.rowHeight
        hoverEnabled: true
        onClicked: root.languagePickerRequested()
        background: Rectangle {
            radius: 26
            color: AppTheme.alpha(AppTheme.primary, languageBox.down ? 0.10 : (languageBox.hovered ? 0.04 : 0))
            border.width: 1
            border.color: AppTheme.outlineVariant
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        FocusRing {}
        contentItem: Item {
            Column {
                id: languageColumn
                x: 12
                width: parent.width - 24
                anchors.verticalCenter: parent.verticalCenter
                Row {
                    width: parent.width
                    spacing: 6
                    IconImage {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16; height: 16
                        sourceSize: Qt.size(16, 16)
                        source: "qrc:/assets/icons/translate.svg"
                        color: AppTheme.primary
                    }
                    Text {
                        width: parent.width - 22
                        horizontalAlignment: Text.AlignLeft
                        text: root.t("language", "Language")
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: Sizes.fontSize(12)
                        elide: Text.ElideRight
                    }
                }
                Item {
                    width: parent.width
                    height: 48
                    Text {
                        objectName: "profileLanguageName"
                        anchors.left: parent.left
                        anchors.right: expand.left
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignLeft
                        text: root.controller ? root.controller.languageName : ""
                        color: AppTheme.onSurface
                        font.pixelSize: Sizes.fontSize(15)
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    IconImage {
                        id: expand
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18; height: 18
                        sourceSize: Qt.size(18, 18)
                        source: "qrc:/assets/icons/chevron-down.svg"
                        color: AppTheme.onSurfaceVariant
                    }
                }
            }
        }
    }

    component ThemeLabel: Item {
        id: label
        property string text
        property bool selected: false
        // The end towards the switch.
        property bool alignEnd: false
        signal tapped()
        implicitHeight: labelText.implicitHeight
        Text {
            id: labelText
            anchors.fill: parent
            horizontalAlignment: label.alignEnd ? Text.AlignRight : Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            text: label.text
            color: label.selected ? AppTheme.onSurface : AppTheme.onSurfaceVariant
            font.pixelSize: Sizes.fontSize(14)
            font.weight: label.selected ? Font.DemiBold : Font.Normal
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
        }
        TapHandler {
            enabled: !label.selected
            onTapped: label.tapped()
        }
    }
}
