import QtQuick
import QtQuick.Controls.Basic
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Account

// Opens the terms of use and the privacy policy as the app's dialog from the screen it
// sits in. Put one in a screen and call openUserAgreement() or openPrivacyPolicy();
// the document is loaded by LegalDocumentDialog, each tap opens its own dialog.
Item {
    id: opener

    property alias apiProvider: loader.apiProvider
    property alias appDataStore: loader.appDataStore
    readonly property alias controller: loader
    readonly property var catalogue: LocalizationScope.catalogue

    function openUserAgreement() { loader.openUserAgreement() }
    function openPrivacyPolicy() { loader.openPrivacyPolicy() }

    LegalDocumentDialog {
        id: loader
        onShowRequested: (title, icon, body) => {
            Dialogs.showAppDialog(opener, {
                title: title,
                iconSource: icon === "privacyPolicy" ? "qrc:/account/icons/shield-filled.svg"
                                                     : "qrc:/account/icons/document.svg",
                accentColor: AppTheme.primary,
                content: documentBody,
                contentProperties: { body: body },
                actions: closeAction
            })
        }
    }
    Component.onDestruction: loader.dispose()

    Component {
        id: documentBody
        Flickable {
            property string body
            objectName: "legalDocumentBody"
            contentHeight: column.implicitHeight + Sizes.scaled(24)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: Sizes.scaled(24)
                width: parent.width - 2 * x
                SectionCard {
                    width: parent.width
                    Text {
                        objectName: "legalDocumentText"
                        width: parent.width
                        // The service's text as it stands: no markup is read from it.
                        textFormat: Text.PlainText
                        text: body
                        wrapMode: Text.Wrap
                        lineHeight: 1.5
                        color: AppTheme.onSurface
                        font.pixelSize: Sizes.fontSize(14)
                    }
                }
            }
        }
    }
    Component {
        id: closeAction
        DialogActionButton {
            id: closeButton
            objectName: "legalDocumentClose"
            primary: true
            text: opener.catalogue ? opener.catalogue.close : "Close"
            onClicked: Dialogs.closeDialog(closeButton)
        }
    }
}
