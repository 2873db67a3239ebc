import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shell

// The start-up checks: scene, logo, title and subtitle, the strip of four checks and
// the version. The controller decides when each check lights and when the screen leaves.
Item {
    id: landing
    objectName: "landingScreen"

    property var entry: ({})
    property alias apiProvider: controller.apiProvider
    property alias zelProvider: controller.zelProvider
    property alias appDataStore: controller.appDataStore
    property alias router: controller.router
    property alias startupChecks: controller.startupChecks
    readonly property alias controller: controller

    readonly property var catalogue: LocalizationScope.catalogue
    readonly property bool wide: width >= 720 && height >= 440
    readonly property bool darkTheme: AppTheme.dark
    readonly property color textColor: darkTheme ? "#F4F7FB" : AppTheme.onBackground
    // Right-to-left languages mirror the layout: card at the right, portrait at the left.
    readonly property bool mirrored: LayoutMirroring.enabled

    opacity: 1 - controller.fade

    LandingScreenController { id: controller }

    onWidthChanged: ResponsiveScale.update(width, height)
    Component.onDestruction: controller.unmount()

    // The checks start once the first frame is on screen.
    Connections {
        target: landing.Window.window
        function onFrameSwapped() { controller.firstFrame() }
    }

    Rectangle {
        anchors.fill: parent
        color: landing.darkTheme ? "#0B1220" : AppTheme.background
    }
    // Built once the screen is in its window, so the scene is decoded once at the
    // window's size rather than at each size the layout passes through on the way.
    Loader {
        anchors.fill: parent
        active: landing.Window.width > 0 && landing.Window.height > 0
        sourceComponent: Image {
            objectName: "landing-scene-image"
            source: "qrc:/assets/brand-scene.png"
            fillMode: Image.PreserveAspectCrop
            horizontalAlignment: landing.mirrored ? Image.AlignLeft : Image.AlignRight
            verticalAlignment: Image.AlignVCenter
            // Never wider than the asset itself: a wider decode only scales it up on the
            // processor, which the drawing's filtering does for nothing.
            sourceSize.width: Math.max(1, Math.min(landing.sceneAssetWidth, Math.min(6688, Math.ceil(Math.max(landing.Window.width, landing.Window.height * 6688 / 3764) * Screen.devicePixelRatio))))
            smooth: true
        }
    }

    // The widths of the scene asset and of the portrait's half-size rendition.
    readonly property int sceneAssetWidth: 1200
    readonly property int portraitSmallWidth: 627

    // Narrow: the portrait above the card, the two centred as one column.
    readonly property real columnWidth: Math.min(width - 32, 520)
    readonly property real narrowPortraitHeight: Math.min(height * 0.46, 360)
    readonly property real columnTop: (height - narrowPortraitHeight - 16 - cardBox.height) / 2

    Image {
        id: portrait
        objectName: "landing-hero-image"
        x: landing.wide ? (landing.mirrored ? 0 : parent.width - width) : (parent.width - width) / 2
        y: landing.wide ? parent.height - height : landing.columnTop
        width: landing.wide ? Math.max(0, parent.width * 0.48 - 24) : Math.max(0, landing.columnWidth)
        height: landing.wide ? Math.max(0, parent.height - 48) : landing.narrowPortraitHeight
        // Decoded once it is in its window, at the size it takes there, from the half-size
        // rendition whenever that is large enough.
        source: landing.Window.width <= 0 ? ""
              : sourceSize.width <= landing.portraitSmallWidth ? "qrc:/assets/loading-portrait-small.webp"
              : "qrc:/assets/loading-portrait.webp"
        fillMode: Image.PreserveAspectFit
        horizontalAlignment: Image.AlignHCenter
        verticalAlignment: Image.AlignBottom
        sourceSize.width: Math.max(1, Math.min(5016, Math.ceil(width * Screen.devicePixelRatio)))
        smooth: true
    }

    Item {
        id: cardBox
        x: landing.wide ? (landing.mirrored ? parent.width - width - 32 : 32) : (parent.width - width) / 2
        y: landing.wide ? (parent.height - height) / 2 : landing.columnTop + landing.narrowPortraitHeight + 16
        width: landing.wide ? Math.min(parent.width * 0.48, 560) : landing.columnWidth
        height: card.implicitHeight

        Rectangle {
            anchors.fill: parent
            radius: 24
            color: AppTheme.alpha(landing.darkTheme ? Qt.color("#0B1220") : AppTheme.background, 0.96)
            border.color: AppTheme.alpha(AppTheme.primary, 0.4)
        }

        ColumnLayout {
            id: card
            width: parent.width
            spacing: 14
            anchors.margins: 24

            Item { Layout.preferredHeight: 10 }
            RowLayout {
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 12
                Image {
                    source: "qrc:/assets/logo.png"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    sourceSize: Qt.size(80, 80)
                }
                Label {
                    Layout.fillWidth: true
                    objectName: "landingTitle"
                    text: landing.catalogue ? landing.catalogue.startYourJourneyWith(landing.catalogue.appName)
                                            : "Start your journey with Vantorel"
                    font.bold: true
                    font.pixelSize: landing.wide ? 25 : 22
                    wrapMode: Text.WordWrap
                    color: landing.textColor
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                text: landing.catalogue ? landing.catalogue.thisMayTakeAMoment : "This may take a moment"
                font.pixelSize: 13
                lineHeight: 1.6
                wrapMode: Text.WordWrap
                color: AppTheme.alpha(landing.textColor, 0.82)
            }

            Rectangle {
                objectName: "landing-icon-status"
                Layout.alignment: Qt.AlignHCenter
                radius: 30
                color: "#73000000"
                border.color: "#29FFFFFF"
                implicitWidth: strip.implicitWidth + 28
                implicitHeight: strip.implicitHeight + 16

                Row {
                    id: strip
                    anchors.centerIn: parent
                    spacing: 14
                    Repeater {
                        model: [
                            { id: "app", icon: "door", label: landing.catalogue ? landing.catalogue.appReady : "App ready" },
                            { id: "account", icon: "person", label: landing.catalogue ? landing.catalogue.accountService : "Account service" },
                            { id: "privacy", icon: "shield", label: landing.catalogue ? landing.catalogue.publicConfiguration : "Public configuration" },
                            { id: "simulation", icon: "bolt", label: landing.catalogue ? landing.catalogue.connectionEngine : "Connection engine" }
                        ]
                        delegate: Rectangle {
                            required property var modelData
                            readonly property bool ready: controller.readyChecks.indexOf(modelData.id) >= 0
                            objectName: "landing-check-" + modelData.id
                            width: ResponsiveScale.scaled(42)
                            height: width
                            radius: width / 2
                            color: ready ? Qt.rgba(0.18, 0.72, 0.45, 0.13) : "transparent"
                            border.color: ready ? Qt.rgba(0.18, 0.72, 0.45, 0.48) : "#29FFFFFF"
                            Accessible.name: modelData.label
                            Accessible.description: ready ? "ready" : "waiting"
                            Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
                            IconImage {
                                anchors.centerIn: parent
                                source: "qrc:/assets/icons/" + modelData.icon + ".svg"
                                width: ResponsiveScale.iconSize(21); height: width
                                sourceSize: Qt.size(width, height)
                                color: parent.ready ? "#2EB872" : "white"
                                opacity: parent.ready ? 1 : 0.42
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "landing-version"
                visible: controller.versionLabel.length > 0
                Layout.leftMargin: 24
                text: controller.versionLabel
                font.pixelSize: 11
                color: AppTheme.alpha(landing.textColor, 0.72)
            }
            Item { Layout.preferredHeight: 10 }
        }
    }
}
