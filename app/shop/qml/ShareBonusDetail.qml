import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import Vantorel.Foundation

// The share bonus's detail in the app dialog: its reward and duration, then the
// membership's features.
Flickable {
    id: body
    objectName: "shareBonusDetail"

    property var detail: ({})
    readonly property color accent: detail.accent || AppTheme.primary
    // The check marks in the accent, lifted where it would not read on the card.
    readonly property color ink: AppTheme.readable(accent, AppTheme.surface, 3)

    implicitHeight: column.implicitHeight
    contentHeight: column.implicitHeight
    clip: true

    Column {
        id: column
        width: body.width
        spacing: 20
        SectionCard {
            width: parent.width
            title: body.detail.detailsTitle || ""
            iconSource: "qrc:/assets/icons/info.svg"
            InfoRow { width: parent.width; label: body.detail.rewardLabel || ""; value: body.detail.rewardValue || "" }
            InfoRow { width: parent.width; label: body.detail.durationLabel || ""; value: body.detail.durationValue || "" }
        }
        SectionCard {
            width: parent.width
            title: body.detail.featuresTitle || ""
            iconSource: "qrc:/assets/icons/check-circle.svg"
            Repeater {
                model: body.detail.featureLines || []
                delegate: Row {
                    required property string modelData
                    spacing: 12
                    IconImage { source: "qrc:/assets/icons/check.svg"; width: 18; height: 18; color: body.ink }
                    Text { text: modelData; textFormat: Text.PlainText; color: AppTheme.onSurface }
                }
            }
        }
    }
}
