import QtQuick
import Vantorel.Foundation

// The profile's two panes: the account side (with the logout tile, at most 340 wide,
// under it) and the settings, privacy and About sections, beside each other from 780 on
// (5 : 6), stacked below.
TwoPaneLayout {
    id: layout

    property Component accountPane: null
    property Component settingsSection: null
    property Component privacySection: null
    property Component aboutSection: null
    property Component logoutTile: null

    breakpoint: 780
    firstFlex: 5
    secondFlex: 6
    first: SectionColumn {
        gap: 16
        Loader { sourceComponent: layout.accountPane }
        Item {
            implicitHeight: logoutLoader.item ? logoutLoader.item.implicitHeight : 0
            visible: layout.logoutTile !== null
            Loader {
                id: logoutLoader
                anchors.left: parent.left
                width: Math.min(340, parent.width)
                sourceComponent: layout.logoutTile
            }
        }
    }
    second: SectionColumn {
        gap: 24
        Loader { sourceComponent: layout.settingsSection }
        Loader { sourceComponent: layout.privacySection }
        Loader { sourceComponent: layout.aboutSection }
    }
}
