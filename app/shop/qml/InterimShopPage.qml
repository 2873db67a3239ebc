import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Shop

// The shop tab's product list: a product and its price per row, each bought at
// quantity 1 through the payment dialog.
Item {
    id: page
    objectName: "interimShopPage"

    property alias apiProvider: controller.apiProvider
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue
    function t(name, english) { return catalogue ? catalogue[name] : english }

    InterimShopController { id: controller }
    Component.onCompleted: controller.load()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Sizes.scaled(24)
        spacing: Sizes.scaled(12)

        Label {
            Layout.fillWidth: true
            text: page.t("chooseYourMembershipPackage", "Choose your membership package")
            font.pixelSize: Sizes.fontSize(22)
            font.weight: Font.DemiBold
            color: AppTheme.onBackground
            wrapMode: Text.WordWrap
        }
        Label {
            objectName: "interimShopSignIn"
            Layout.fillWidth: true
            visible: !controller.signedIn
            text: page.t("pleaseLoginFirstToPurchasePackages", "Please login first to purchase packages")
            color: AppTheme.onSurfaceVariant
            wrapMode: Text.WordWrap
        }
        Label {
            Layout.fillWidth: true
            visible: controller.signedIn && !controller.loading && controller.products.length === 0
            text: page.t("noProductsAvailable", "No products available")
            color: AppTheme.onSurfaceVariant
        }
        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Sizes.scaled(10)
            model: controller.products
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                objectName: "interimProduct" + index
                width: list.width
                implicitHeight: rowLayout.implicitHeight + 2 * Sizes.scaled(14)
                radius: Sizes.scaled(14)
                color: AppTheme.surface
                border.color: AppTheme.outlineVariant
                RowLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.margins: Sizes.scaled(14)
                    spacing: Sizes.scaled(12)
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.name
                        font.weight: Font.DemiBold
                        color: AppTheme.onSurface
                        elide: Text.ElideRight
                    }
                    Label {
                        text: row.modelData.priceText
                        font.weight: Font.DemiBold
                        color: AppTheme.primary
                    }
                    Button {
                        objectName: "interimBuy" + row.index
                        text: page.t("purchase", "Purchase")
                        onClicked: controller.buy(page, row.index)
                    }
                }
            }
        }
    }
}
