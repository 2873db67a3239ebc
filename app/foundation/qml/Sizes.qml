pragma Singleton
import QtQuick
import Vantorel.Foundation

// ResponsiveScale's helpers for bindings. Its methods read metrics QML cannot see, so a
// binding that only calls them would not follow a resize; reading a metric here first
// ties every binding that uses these to ResponsiveScale's change signal.
QtObject {
    function scaled(v) { return ResponsiveScale.scale > 0 ? ResponsiveScale.scaled(v) : v; }
    // Font sizes come back before the user's text scale, which Qt does not apply itself.
    function fontSize(s) { return ResponsiveScale.fontSize(s) * ResponsiveScale.textScale; }
    function fontSizeForTextScale(s, m) { return ResponsiveScale.fontSizeForTextScale(s, m) * ResponsiveScale.textScale; }
    function iconSize(s) { return ResponsiveScale.scale > 0 ? ResponsiveScale.iconSize(s) : s; }
    // The inset of paddingAll(v) on one side (all four are equal).
    function padding(v) { return ResponsiveScale.scale > 0 ? ResponsiveScale.paddingAll(v).left : v; }
}
