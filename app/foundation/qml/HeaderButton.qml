import QtQuick
import Vantorel.Foundation

// A tool button on a screen's header or bar (refresh and the like): the bar shows
// through it, tinted in the theme's primary colour while pointed at or pressed.
PlainToolButton {
    boxSize: 36
    icon.color: AppTheme.primary
    tint: AppTheme.primary
}
