import QtQuick
import Vantorel.Foundation
import Vantorel.Shell

// The start-up screen's pictures: its two large ones, the scene behind everything and
// the portrait, with the rules of where they sit and at what size they are decoded, and
// the sources and sizes of its small ones, the logo and the checks' icons. All decode
// off the UI thread, once, at the size this item has when it first has one. The root
// builds one of these at the window's size before its own QML is compiled (`ahead`),
// which asks for the small pictures too, so the decodes run while the rest starts; the
// start-up screen's own then finds them in the toolkit's image cache, decoded or under
// way, as the same pictures at the same sizes.
Item {
    id: pictures

    // Where the portrait's top sits in the narrow layout, where it heads the column of
    // portrait and card; the start-up screen knows its card's height.
    property real narrowTop: 0

    // Wide: the portrait at the bottom right, the card at the left. Narrow: the portrait
    // above the card, the two centred as one column.
    readonly property bool wide: isWide(width, height)
    readonly property real columnWidth: columnWidthFor(width)
    readonly property real narrowPortraitHeight: narrowPortraitHeightFor(height)
    function isWide(w, h) { return w >= 720 && h >= 440 }
    function columnWidthFor(w) { return Math.min(w - 32, 520) }
    function narrowPortraitHeightFor(h) { return Math.min(h * 0.46, 360) }
    // Right-to-left languages mirror the layout: the portrait at the left.
    readonly property bool mirrored: LayoutMirroring.enabled
    // Both decoded, or failed: the screen can be drawn as it is meant to look.
    readonly property bool settled: scene.item !== null && scene.item.status !== Image.Loading
                                    && portrait.item !== null && portrait.item.status !== Image.Loading

    // The scene asset's size, and the widths of the smaller renditions of both pictures:
    // each is decoded from the smallest rendition at least as wide as it is shown, since
    // a larger one costs its decode time for pixels that are scaled away.
    readonly property int sceneAssetWidth: 1200
    readonly property int sceneAssetHeight: 800
    readonly property int sceneSmallWidth: 800
    readonly property int portraitSmallerWidth: 400
    readonly property int portraitSmallWidth: 627

    // Covers the item: decoded at the width at which it covers it, so it is drawn as it
    // was decoded; never wider than the asset itself (a wider decode only scales it up on
    // the processor, which the drawing's filtering does for nothing); none (0) while the
    // item has no size.
    readonly property int sceneDecodeWidth: width > 0 && height > 0
        ? Math.max(1, Math.min(sceneAssetWidth, Math.ceil(Math.max(width, height * sceneAssetWidth / sceneAssetHeight) * Screen.devicePixelRatio))) : 0

    // Made once the decode width is known, so the picture is asked for once, with the
    // size it needs.
    Loader {
        id: scene
        anchors.fill: parent
        active: pictures.sceneDecodeWidth > 0
        sourceComponent: Image {
            objectName: "landing-scene-image"
            source: StartupPictures.source(pictures.sceneDecodeWidth <= pictures.sceneSmallWidth
                                           ? "loading-scene-800.webp" : "loading-scene.webp")
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            horizontalAlignment: pictures.mirrored ? Image.AlignLeft : Image.AlignRight
            verticalAlignment: Image.AlignVCenter
            sourceSize.width: pictures.sceneDecodeWidth
            smooth: true
        }
    }

    // The portrait's box, from this item's size in one step: a binding that read the
    // layout in parts could see a new width with an old height and request a decode
    // at a size the screen never takes.
    readonly property rect portraitBox: {
        if (isWide(width, height)) {
            const w = Math.max(0, width * 0.48 - 24)
            return Qt.rect(mirrored ? 0 : width - w, 48, w, Math.max(0, height - 48))
        }
        const w = Math.max(0, columnWidthFor(width))
        return Qt.rect((width - w) / 2, narrowTop, w, narrowPortraitHeightFor(height))
    }

    // Decoded at the size it takes; none (0) while it has no box.
    readonly property int portraitDecodeWidth: portraitBox.width > 0 && portraitBox.height > 0
        ? Math.max(1, Math.min(5016, Math.ceil(portraitBox.width * Screen.devicePixelRatio))) : 0

    // As the scene's; it sizes itself by the picture, which sits in its box.
    Loader {
        id: portrait
        active: pictures.portraitDecodeWidth > 0
        sourceComponent: Image {
            objectName: "landing-hero-image"
            x: pictures.portraitBox.x
            y: pictures.portraitBox.y
            width: pictures.portraitBox.width
            height: pictures.portraitBox.height
            source: StartupPictures.source(pictures.portraitDecodeWidth <= pictures.portraitSmallerWidth
                                           ? "loading-portrait-400.webp"
                                           : pictures.portraitDecodeWidth <= pictures.portraitSmallWidth
                                             ? "loading-portrait-small.webp" : "loading-portrait.webp")
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            horizontalAlignment: Image.AlignHCenter
            verticalAlignment: Image.AlignBottom
            sourceSize.width: pictures.portraitDecodeWidth
            smooth: true
        }
    }

    // The logo, from its rendition at its decode size.
    readonly property url logoSource: StartupPictures.source("logo-small.webp")
    readonly property size logoDecodeSize: Qt.size(80, 80)
    // The checks' icons, in the strip's order, each in a waiting and a ready tint, at
    // the side the screen's scale gives them.
    readonly property var checkIcons: ["door", "person", "shield", "bolt"]
    readonly property real checkIconSide: Sizes.iconSize(21)
    function checkIconSource(icon, ready) {
        return StartupPictures.tinted("icons/" + icon + ".svg", ready ? "#2EB872" : "#FFFFFF")
    }

    // The copy built ahead: it asks for the small pictures as well, after setting the
    // scale the screen sets for the same size, so it asks at the sizes the screen shows.
    property bool ahead: false
    property bool aheadScaled: false
    Component.onCompleted: {
        if (ahead && width > 0 && height > 0) {
            ResponsiveScale.update(width, height)
            aheadScaled = true
        }
    }
    // Plain instances: this copy is built on the way to the first frame, and a
    // repeater's model and delegate machinery costs more than they.
    Loader {
        active: pictures.aheadScaled
        sourceComponent: Item {
            visible: false
            Image {
                source: pictures.logoSource
                sourceSize: pictures.logoDecodeSize
            }
            AheadIcon { side: pictures.checkIconSide; source: pictures.checkIconSource(pictures.checkIcons[0], false) }
            AheadIcon { side: pictures.checkIconSide; source: pictures.checkIconSource(pictures.checkIcons[0], true) }
            AheadIcon { side: pictures.checkIconSide; source: pictures.checkIconSource(pictures.checkIcons[1], false) }
            AheadIcon { side: pictures.checkIconSide; source: pictures.checkIconSource(pictures.checkIcons[1], true) }
            AheadIcon { side: pictures.checkIconSide; source: pictures.checkIconSource(pictures.checkIcons[2], false) }
            AheadIcon { side: pictures.checkIconSide; source: pictures.checkIconSource(pictures.checkIcons[2], true) }
            AheadIcon { side: pictures.checkIconSide; source: pictures.checkIconSource(pictures.checkIcons[3], false) }
            AheadIcon { side: pictures.checkIconSide; source: pictures.checkIconSource(pictures.checkIcons[3], true) }
        }
    }

    component AheadIcon: Image {
        property real side
        width: side
        height: side
        sourceSize: Qt.size(side, side)
    }
}
