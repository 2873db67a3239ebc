import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation

// The notices page's heading: the bold title, a short accent bar and the muted subtitle.
Column {
    id: root
    objectName: "notices-page-heading"

    property string title
    property string subtitle

    spacing: ResponsiveScale.scaled(6)

    Label {
        width: root.width
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: ResponsiveScale.fontSize(26)
        font.weight: Font.Bold
        font.letterSpacing: -0.4
        color: AppTheme.onBackground
    }
    Rectangle {
        // Keeps to the start side: anchored, so a right-to-left layout mirrors it.
        anchors.left: parent.left
        width: ResponsiveScale.scaled(34)
        height: ResponsiveScale.scaled(3)
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppTheme.primary }
            GradientStop { position: 1; color: AppTheme.tertiary }
        }
    }
    Label {
        width: root.width
        text: root.subtitle
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: ResponsiveScale.fontSize(13)
        color: AppTheme.onSurfaceVariant
    }
}
