import QtQuick

// The app's root until the home shell takes over: the brand on the background scene.
Rectangle {
    id: root
    objectName: "entryRootView"

    property QtObject coreChannelClient

    color: "#0B1220"

    Image {
        anchors.fill: parent
        source: "qrc:/assets/brand-scene.png"
        fillMode: Image.PreserveAspectCrop
        opacity: 0.6
    }

    Column {
        anchors.centerIn: parent
        spacing: 18

        Image {
            objectName: "entryLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/logo.png"
            width: 112
            height: 112
            sourceSize: Qt.size(224, 224)
            fillMode: Image.PreserveAspectFit
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Qt.application.displayName.length > 0 ? Qt.application.displayName : "Vantorel"
            color: "#F4F7FB"
            font.pixelSize: 30
            font.weight: Font.DemiBold
        }
    }
}
