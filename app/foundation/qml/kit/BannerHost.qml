import QtQuick
import Vantorel.Foundation

// The app-wide banner host: wraps the page content and floats the current banner of its
// BannerHostModel above it. ZelMessenger finds the host from any item inside it. The
// banner itself (BannerView.qml, with the controls it needs) is compiled and built with
// the first banner, so a host costs next to nothing before one is shown.
Item {
    id: host

    default property alias content: contentArea.data
    readonly property alias model: bannerModel

    // The theme's colours of the error and info kinds.
    property color errorColor: AppTheme.error
    property color errorTextColor: AppTheme.onError
    property color primaryColor: AppTheme.primary
    property color primaryTextColor: AppTheme.onPrimary

    Item {
        id: contentArea
        anchors.fill: parent
    }

    BannerHostModel {
        id: bannerModel
        scope: host
    }

    Loader {
        id: bannerView
        anchors.fill: parent
        function load() {
            if (status === Loader.Null)
                setSource("BannerView.qml", { bannerModel: bannerModel, host: host })
        }
    }
    Connections {
        target: bannerModel
        function onBannerChanged() {
            if (bannerModel.active)
                bannerView.load()
        }
    }
}
