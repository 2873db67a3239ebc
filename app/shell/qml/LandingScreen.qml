import QtQuick
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shell

// The start-up checks: scene, logo, title and subtitle, the strip of four checks and
// the version. The controller decides when each check lights and when the screen leaves.
// Its first frame waits for this file alone, so it is drawn with plain items (no
// controls, no layouts), and its pictures decode off the UI thread while the rest of
// the root builds; the root enters the window once they are in (picturesSettled).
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
    // From the screen's own size, which it has before it completes (the pictures' item
    // takes it only when it completes itself): the title lays out once, at its size.
    readonly property bool wide: pictures.isWide(width, height)
    readonly property bool darkTheme: AppTheme.dark
    readonly property color textColor: darkTheme ? "#F4F7FB" : AppTheme.onBackground
    // Right-to-left languages mirror the layout: card at the right, portrait at the left.
    readonly property bool mirrored: LayoutMirroring.enabled

    // Every picture decoded or failed: the screen can be drawn as it is meant to look.
    readonly property bool picturesSettled: pictures.settled && logo.status !== Image.Loading
                                            && appCheck.iconsSettled && accountCheck.iconsSettled
                                            && privacyCheck.iconsSettled && engineCheck.iconsSettled

    opacity: 1 - controller.fade

    LandingScreenController { id: controller }

    onWidthChanged: ResponsiveScale.update(width, height)
    onHeightChanged: ResponsiveScale.update(width, height)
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
    LandingPictures {
        id: pictures
        anchors.fill: parent
        narrowTop: (landing.height - pictures.narrowPortraitHeight - 16 - cardBox.height) / 2
    }

    Item {
        id: cardBox
        x: landing.wide ? (landing.mirrored ? parent.width - width - 32 : 32) : (parent.width - width) / 2
        y: landing.wide ? (parent.height - height) / 2 : pictures.narrowTop + pictures.narrowPortraitHeight + 16
        width: landing.wide ? Math.min(parent.width * 0.48, 560) : pictures.columnWidth
        height: card.implicitHeight

        Rectangle {
            anchors.fill: parent
            radius: 24
            color: AppTheme.alpha(landing.darkTheme ? Qt.color("#0B1220") : AppTheme.background, 0.96)
            border.color: AppTheme.alpha(AppTheme.primary, 0.4)
        }

        // 10 above and below, 14 between the rows, 24 at the sides.
        Column {
            id: card
            width: parent.width
            topPadding: 10 + spacing
            bottomPadding: 10 + spacing
            spacing: 14

            Item {
                x: 24
                width: parent.width - 48
                height: Math.max(logo.height, title.implicitHeight)
                Image {
                    id: logo
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    source: pictures.logoSource
                    sourceSize: pictures.logoDecodeSize
                }
                Text {
                    id: title
                    objectName: "landingTitle"
                    anchors.left: logo.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: landing.catalogue ? landing.catalogue.startYourJourneyWith(landing.catalogue.appName)
                                            : "Start your journey with Vantorel"
                    font.bold: true
                    font.pixelSize: landing.wide ? controller.titlePixelSizeWide : controller.titlePixelSizeNarrow
                    wrapMode: Text.WordWrap
                    color: landing.textColor
                }
            }
            Text {
                x: 24
                width: parent.width - 48
                text: landing.catalogue ? landing.catalogue.thisMayTakeAMoment : "This may take a moment"
                font.pixelSize: controller.bodyPixelSize
                lineHeight: 1.6
                wrapMode: Text.WordWrap
                color: AppTheme.alpha(landing.textColor, 0.82)
            }

            Rectangle {
                objectName: "landing-icon-status"
                x: (parent.width - width) / 2
                radius: 30
                color: "#73000000"
                border.color: "#29FFFFFF"
                width: strip.implicitWidth + 28
                height: strip.implicitHeight + 16

                Row {
                    id: strip
                    anchors.centerIn: parent
                    spacing: 14
                    // Four plain instances: the first frame waits for what they cost,
                    // and a repeater's model and delegate machinery costs more than they.
                    CheckMark {
                        id: appCheck
                        ready: controller.readyChecks.indexOf("app") >= 0
                        checkId: "app"
                        waitingSource: pictures.checkIconSource(pictures.checkIcons[0], false)
                        readySource: pictures.checkIconSource(pictures.checkIcons[0], true)
                        iconSide: pictures.checkIconSide
                        label: landing.catalogue ? landing.catalogue.appReady : "App ready"
                    }
                    CheckMark {
                        id: accountCheck
                        ready: controller.readyChecks.indexOf("account") >= 0
                        checkId: "account"
                        waitingSource: pictures.checkIconSource(pictures.checkIcons[1], false)
                        readySource: pictures.checkIconSource(pictures.checkIcons[1], true)
                        iconSide: pictures.checkIconSide
                        label: landing.catalogue ? landing.catalogue.accountService : "Account service"
                    }
                    CheckMark {
                        id: privacyCheck
                        ready: controller.readyChecks.indexOf("privacy") >= 0
                        checkId: "privacy"
                        waitingSource: pictures.checkIconSource(pictures.checkIcons[2], false)
                        readySource: pictures.checkIconSource(pictures.checkIcons[2], true)
                        iconSide: pictures.checkIconSide
                        label: landing.catalogue ? landing.catalogue.publicConfiguration : "Public configuration"
                    }
                    CheckMark {
                        id: engineCheck
                        ready: controller.readyChecks.indexOf("simulation") >= 0
                        checkId: "simulation"
                        waitingSource: pictures.checkIconSource(pictures.checkIcons[3], false)
                        readySource: pictures.checkIconSource(pictures.checkIcons[3], true)
                        iconSide: pictures.checkIconSide
                        label: landing.catalogue ? landing.catalogue.connectionEngine : "Connection engine"
                    }
                }
            }

            Text {
                objectName: "landing-version"
                visible: controller.versionLabel.length > 0
                x: 24
                width: parent.width - 48
                // At the start of the line: mirrored with the layout, whatever the text.
                horizontalAlignment: Text.AlignLeft
                text: controller.versionLabel
                font.pixelSize: controller.versionPixelSize
                color: AppTheme.alpha(landing.textColor, 0.72)
            }
        }
    }

    // One check of the strip, lit when ready: its icon in both tints, decoded ahead, so a
    // change of state shows the other at once.
    component CheckMark: Rectangle {
        id: check
        required property string checkId
        required property url waitingSource
        required property url readySource
        required property real iconSide
        required property string label
        required property bool ready
        readonly property bool iconsSettled: waitingIcon.status !== Image.Loading
                                             && readyIcon.status !== Image.Loading
        objectName: "landing-check-" + checkId
        width: Sizes.scaled(42)
        height: width
        radius: width / 2
        color: ready ? Qt.rgba(0.18, 0.72, 0.45, 0.13) : "transparent"
        border.color: ready ? Qt.rgba(0.18, 0.72, 0.45, 0.48) : "#29FFFFFF"
        Accessible.name: label
        Accessible.description: ready ? "ready" : "waiting"
        Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        Image {
            id: waitingIcon
            anchors.centerIn: parent
            width: check.iconSide; height: width
            source: check.waitingSource
            sourceSize: Qt.size(width, height)
            visible: !check.ready
            opacity: 0.42
        }
        Image {
            id: readyIcon
            anchors.centerIn: parent
            width: check.iconSide; height: width
            source: check.readySource
            sourceSize: Qt.size(width, height)
            visible: check.ready
        }
    }
}
