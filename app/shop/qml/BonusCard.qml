import QtQuick
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation

// One bonus as the controller describes it (status, accent, chip, reward; for a
// signed-out user also the description and the registration bar).
Rectangle {
    id: card

    property var model: ({})
    readonly property color accent: model.accent || AppTheme.primary
    // The bonus's fixed accent as drawn: as ink on the card's deepest tint (the icon's disc),
    // and as a fill under white labels (the chip, the sign-up bar), each lifted where the
    // accent itself would not read, as on the dark theme's cards.
    readonly property color tint: AppTheme.blend(AppTheme.surface, accent, model.tintFrom || 0.1)
    // A claimed or locked bonus is dimmed (its content faded); what is faded still reads at 3:1.
    readonly property real dim: model.contentOpacity || 1
    readonly property color ink: {
        const c = AppTheme.readable(AppTheme.alpha(accent, dim), AppTheme.blend(tint, accent, 0.2 * dim),
                                    dim < 1 ? 3.2 : 4.5)
        return Qt.rgba(c.r, c.g, c.b, 1) // drawn at the content's opacity
    }
    readonly property color fill: AppTheme.readable(accent, "white")
    // The status chip fades as one piece (its label with it) to its own opacity, not the
    // content's as well: drawn in the colours it would show, its fill deepened until the
    // faded label reads.
    readonly property real chipDim: model.chipOpacity || 1
    readonly property color chipInk: AppTheme.alpha("white", chipDim)
    readonly property color chipFill: chipDim < 1
        ? AppTheme.readableFill(AppTheme.blend(tint, fill, chipDim), chipInk, 3.2) : fill
    // The arrows point the way the page reads: flipped in a right-to-left one.
    function pointsAhead(icon) { return card.LayoutMirroring.enabled && (icon || "").startsWith("arrow") }
    signal tapped()

    implicitHeight: layout.implicitHeight + 32
    radius: 16
    border.width: 1
    border.color: AppTheme.alpha(accent, model.borderOpacity || 0.3)
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: card.tint }
        GradientStop { position: 1; color: AppTheme.blend(AppTheme.surface, card.accent, card.model.tintTo || 0.03) }
    }

    TapHandler {
        enabled: card.model.tappable === true
        onTapped: card.tapped()
    }
    activeFocusOnTab: card.model.tappable === true
    Accessible.role: Accessible.Button
    Accessible.name: card.model.title || ""
    FocusRing { controlRadius: card.radius; onActivated: card.tapped() }

    ColumnLayout {
        id: layout
        x: 16; y: 16
        width: card.width - 32
        spacing: 12
        opacity: card.dim

        RowLayout {
            id: topRow
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                implicitWidth: 48; implicitHeight: 48; radius: 24
                color: AppTheme.alpha(card.accent, 0.2)
                border.width: card.model.glow ? 2 : 0
                border.color: AppTheme.alpha(card.accent, 0.35)
                IconImage { anchors.centerIn: parent; source: "qrc:/assets/icons/" + (card.model.icon || "florist") + ".svg"; sourceSize: Qt.size(24, 24); color: card.ink }
            }
            Column {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "bonusTitle"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: card.model.title || ""
                    font.bold: true
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: AppTheme.onSurface
                }
                Rectangle {
                    implicitWidth: reward.implicitWidth + 16; implicitHeight: reward.implicitHeight + 6; radius: 8
                    color: AppTheme.alpha(card.accent, 0.15)
                    Text { id: reward; objectName: "bonusReward"; anchors.centerIn: parent; textFormat: Text.PlainText; text: card.model.reward || ""; color: card.ink; font.pixelSize: 12; font.bold: true }
                }
            }
            // The chip's place; the chip itself lies outside the faded content (below).
            Item {
                id: chipSlot
                Layout.alignment: Qt.AlignTop
                implicitWidth: chip.width; implicitHeight: chip.height
            }
            IconImage {
                objectName: "bonusTrailingIcon"
                visible: (card.model.trailingIcon || "").length > 0
                mirror: card.pointsAhead(card.model.trailingIcon)
                source: visible ? "qrc:/assets/icons/" + card.model.trailingIcon + ".svg" : ""
                sourceSize: Qt.size(20, 20)
                color: card.ink
            }
        }
        Text {
            visible: (card.model.description || "").length > 0
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: card.model.description || ""
            color: AppTheme.onSurfaceVariant
        }
        Rectangle {
            objectName: "bonusRegisterBar"
            visible: (card.model.ctaLabel || "").length > 0
            Layout.fillWidth: true
            implicitHeight: 40; radius: 10
            color: card.fill
            Row {
                anchors.centerIn: parent
                spacing: 8
                IconImage {
                    objectName: "bonusRegisterIcon"
                    source: "qrc:/assets/icons/" + (card.model.ctaIcon || "arrow-circle") + ".svg"
                    width: 18; height: 18
                    mirror: card.pointsAhead(card.model.ctaIcon || "arrow-circle")
                    color: "white"
                }
                Text { textFormat: Text.PlainText; text: card.model.ctaLabel || ""; color: "white"; font.bold: true }
            }
        }
    }
    Rectangle {
        id: chip
        x: layout.x + topRow.x + chipSlot.x
        y: layout.y + topRow.y + chipSlot.y
        width: chipRow.implicitWidth + 14; height: chipRow.implicitHeight + 8; radius: 10
        color: card.chipFill
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            IconImage { source: "qrc:/assets/icons/" + (card.model.chipIcon || "share") + ".svg"; width: 14; height: 14; color: card.chipInk }
            Text { objectName: "bonusChip"; textFormat: Text.PlainText; text: card.model.chipLabel || ""; color: card.chipInk; font.bold: true; font.pixelSize: 11 }
        }
    }
}
