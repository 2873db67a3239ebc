import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import QtQuick.Layouts
import Vantorel.Foundation
import Vantorel.L10n
import Vantorel.Support

// The page of "/support": the ticket list and the new-ticket form on two tabs, or one
// ticket's conversation with its reply composer. State, texts and rules live in
// SupportScreenController; this view holds focus, scrolling and the animations. Ticket
// texts are the users' and support's plain text, never markup or links.
BrandedPageScaffold {
    id: screen
    objectName: "supportScreen"

    property var entry: ({})
    property alias apiProvider: controller.apiProvider
    property alias appDataStore: controller.appDataStore
    property alias router: controller.navigator
    readonly property alias controller: controller
    readonly property var catalogue: LocalizationScope.catalogue
    // Built once per change, not once per delegate.
    readonly property var cards: controller.ticketCards
    readonly property var bubbles: controller.messageItems
    readonly property var header: controller.conversationHeader
    readonly property bool mirrored: LayoutMirroring.enabled

    function t(name, english) { return catalogue && catalogue[name] !== undefined ? catalogue[name] : english }

    // A scroll asked for before the list has its size waits for it.
    property bool scrollPending: false
    function scrollConversationToBottom() {
        if (!messageList.visible || messageList.count === 0)
            return
        if (messageList.height <= 0) {
            scrollPending = true
            return
        }
        scrollPending = false
        scrollAnimation.stop()
        // The list lays its last bubbles out to find the true end; until then the
        // content height is only an estimate.
        const from = messageList.contentY
        messageList.positionViewAtEnd()
        scrollAnimation.to = messageList.contentY
        messageList.contentY = from
        scrollAnimation.start()
    }

    SupportScreenController {
        id: controller
        // After the next frame, once the new bubbles have their size.
        onScrollToBottomRequested: Qt.callLater(screen.scrollConversationToBottom)
        // The controller clears the inputs after a send, and the reply box holds the open
        // ticket's own draft; the fields follow.
        onFormChanged: {
            if (controller.subject === "" && subjectField.text !== "")
                subjectField.text = ""
            if (controller.content === "" && contentField.text !== "")
                contentField.text = ""
            if (replyField.text !== controller.reply) {
                replyField.text = controller.reply
                replyField.cursorPosition = replyField.length
            }
        }
    }

    property real fade: 0
    NumberAnimation {
        id: fadeIn
        target: screen
        property: "fade"
        from: 0
        to: 1
        duration: 500
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }
    NumberAnimation {
        id: scrollAnimation
        target: messageList
        property: "contentY"
        duration: 300
        easing.type: Easing.Bezier
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        onStopped: messageList.returnToBounds()
    }

    Component.onCompleted: {
        fadeIn.start()
        Qt.callLater(controller.viewShown)
    }
    Component.onDestruction: controller.dispose()

    ColumnLayout {
        id: page
        anchors.fill: parent
        anchors.margins: ResponsiveScale.scaled(16)
        spacing: ResponsiveScale.scaled(12)
        opacity: screen.fade

        // Header.
        RowLayout {
            objectName: "support-header"
            Layout.fillWidth: true
            spacing: ResponsiveScale.scaled(12)
            PageBackButton {
                objectName: "support-back-button"
                localeCode: screen.catalogue ? screen.catalogue.localeCode : ""
                onBackPressed: controller.onBack()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    objectName: "support-title"
                    Layout.fillWidth: true
                    text: controller.inConversation ? screen.header.title : screen.t("support", "Support")
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: ResponsiveScale.fontSize(22)
                    font.weight: Font.Bold
                    color: AppTheme.onSurface
                }
                Label {
                    objectName: "support-subtitle"
                    Layout.fillWidth: true
                    visible: controller.inConversation && text.length > 0
                    text: controller.inConversation ? screen.header.subtitle : ""
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: ResponsiveScale.fontSize(13)
                    color: AppTheme.onSurfaceVariant
                }
            }
            Item {
                Layout.preferredWidth: ResponsiveScale.scaled(40)
                Layout.preferredHeight: ResponsiveScale.scaled(40)
                LoadingSpinner {
                    objectName: "support-refresh-spinner"
                    anchors.centerIn: parent
                    visible: controller.refreshBusy
                    size: 20
                }
                HeaderButton {
                    objectName: "support-refresh-button"
                    anchors.fill: parent
                    visible: !controller.refreshBusy
                    icon.source: "qrc:/assets/icons/refresh.svg"
                    icon.color: AppTheme.primary
                    ToolTip.text: screen.t("refresh", "Refresh")
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    Accessible.name: ToolTip.text
                    onClicked: controller.refresh()
                }
            }
        }

        // Tab bar of the list mode.
        Row {
            id: tabBar
            objectName: "support-tabs"
            visible: !controller.inConversation
            Layout.fillWidth: true
            Repeater {
                model: [screen.t("myTickets", "My Tickets"), screen.t("newTicket", "New Ticket")]
                delegate: AbstractButton {
                    id: tab
                    required property int index
                    required property string modelData
                    readonly property bool selected: controller.tabIndex === index
                    objectName: "support-tab-" + index
                    width: tabBar.width / 2
                    implicitHeight: ResponsiveScale.scaled(44)
                    Accessible.name: modelData
                    onClicked: controller.tabIndex = index
                    FocusRing { inside: true; controlRadius: 8 }
                    contentItem: Label {
                        text: tab.modelData
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: ResponsiveScale.fontSize(15)
                        font.weight: tab.selected ? Font.Bold : Font.Medium
                        color: tab.selected ? AppTheme.primary : AppTheme.onSurfaceVariant
                    }
                    background: Item {
                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: 3
                            radius: 1.5
                            visible: tab.selected
                            color: AppTheme.primary
                        }
                    }
                }
            }
        }

        // The two tab pages; the one not shown waits beside, so a change slides.
        Item {
            id: pages
            objectName: "support-pages"
            visible: !controller.inConversation
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            // Tab 0: the ticket list.
            Item {
                id: listPage
                objectName: "support-list-page"
                width: pages.width
                height: pages.height
                x: (0 - controller.tabIndex) * pages.width * (screen.mirrored ? -1 : 1)
                visible: x > -pages.width && x < pages.width
                Behavior on x {
                    NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.25, 0.1, 0.25, 1, 1, 1] }
                }

                LoadingSpinner {
                    objectName: "support-list-spinner"
                    anchors.centerIn: parent
                    visible: controller.listState === "loading"
                    size: ResponsiveScale.scaled(32)
                }

                LoadFailedView {
                    objectName: "support-load-failed"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, ResponsiveScale.scaled(420))
                    visible: controller.listState === "failed"
                    message: screen.t("unableToConnectToServer", "Unable to connect to server")
                    retryLabel: screen.t("retry", "Retry")
                    retryName: "support-retry"
                    onRetry: controller.retry()
                }

                ColumnLayout {
                    objectName: "support-empty-state"
                    anchors.centerIn: parent
                    width: Math.min(parent.width, ResponsiveScale.scaled(420))
                    visible: controller.listState === "empty"
                    spacing: ResponsiveScale.scaled(10)
                    IconImage {
                        Layout.alignment: Qt.AlignHCenter
                        readonly property real side: ResponsiveScale.iconSize(64)
                        Layout.preferredWidth: side
                        Layout.preferredHeight: side
                        sourceSize: Qt.size(side * 2, side * 2)
                        source: "qrc:/assets/icons/headset.svg"
                        color: AppTheme.faint(AppTheme.onSurface, 0.3)
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: screen.t("noTicketsYet", "No tickets yet")
                        textFormat: Text.PlainText
                        font.pixelSize: ResponsiveScale.fontSize(18)
                        font.bold: true
                        color: AppTheme.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: screen.t("createTicketToGetHelp", "Create a ticket to get help")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: ResponsiveScale.fontSize(14)
                        color: AppTheme.onSurfaceVariant
                    }
                    TextButton {
                        objectName: "support-empty-new-ticket"
                        Layout.alignment: Qt.AlignHCenter
                        text: screen.t("newTicket", "New Ticket")
                        onClicked: {
                            Haptics.selectionClick()
                            controller.tabIndex = 1
                        }
                    }
                }

                PullToRefresh {
                    id: pull
                    anchors.fill: parent
                    // A list stays while it loads again: the header's spinner tells.
                    visible: controller.listState === "list"
                    refreshHandler: controller.refreshHandler
                    logoSource: "qrc:/assets/logo.png"
                    flickable: ticketList

                    AppListViewBuilder {
                        id: ticketList
                        objectName: "support-ticket-list"
                        width: pull.width
                        height: pull.height
                        itemCount: screen.cards.length
                        spacing: ResponsiveScale.scaled(12)
                        bottomPadding: ResponsiveScale.scaled(16)
                        boundsBehavior: Flickable.DragOverBounds
                        delegate: SupportTicketCard {
                            required property int index
                            width: ticketList.itemWidth
                            card: screen.cards[index] || ({})
                            onClicked: controller.openTicketAt(index)
                        }
                    }
                }
            }

            // Tab 1: the new-ticket form.
            Flickable {
                id: formPage
                objectName: "support-form-page"
                width: pages.width
                height: pages.height
                x: (1 - controller.tabIndex) * pages.width * (screen.mirrored ? -1 : 1)
                visible: x > -pages.width && x < pages.width
                Behavior on x {
                    NumberAnimation { duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: [0.25, 0.1, 0.25, 1, 1, 1] }
                }
                contentWidth: width
                contentHeight: form.implicitHeight + ResponsiveScale.scaled(24)
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                ColumnLayout {
                    id: form
                    x: (formPage.width - width) / 2
                    y: ResponsiveScale.scaled(8)
                    width: Math.min(formPage.width, ResponsiveScale.scaled(720))
                    spacing: ResponsiveScale.scaled(10)

                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: screen.t("subject", "Subject")
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: ResponsiveScale.fontSize(14)
                            font.weight: Font.DemiBold
                            color: AppTheme.onSurface
                        }
                        Label {
                            objectName: "support-subject-counter"
                            text: controller.subjectCounter
                            textFormat: Text.PlainText
                            font.pixelSize: ResponsiveScale.fontSize(12)
                            color: controller.subjectCounterColor !== "" ? AppTheme.readableOnPage(controller.subjectCounterColor, AppTheme.background)
                                                                         : AppTheme.alpha(AppTheme.onSurface, 0.5)
                        }
                    }
                    TextField {
                        id: subjectField
                        objectName: "support-subject"
                        Layout.fillWidth: true
                        maximumLength: controller.subjectMaxLength
                        placeholderText: screen.t("enterSubject", "Enter subject")
                        color: AppTheme.onSurface
                        placeholderTextColor: AppTheme.faint(AppTheme.onSurface, 0.45)
                        leftPadding: screen.mirrored ? ResponsiveScale.scaled(12) : ResponsiveScale.scaled(42)
                        rightPadding: screen.mirrored ? ResponsiveScale.scaled(42) : ResponsiveScale.scaled(12)
                        topPadding: ResponsiveScale.scaled(12)
                        bottomPadding: ResponsiveScale.scaled(12)
                        onTextChanged: controller.subject = text
                        // The desktop's Return goes on to the message.
                        onAccepted: contentField.forceActiveFocus()
                        KeyNavigation.tab: contentField
                        background: Rectangle {
                            radius: ResponsiveScale.scaled(12)
                            color: AppTheme.surface
                            border.width: subjectField.activeFocus ? 2 : 1
                            border.color: subjectField.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                        }
                        IconImage {
                            anchors.left: parent.left
                            anchors.leftMargin: ResponsiveScale.scaled(12)
                            anchors.verticalCenter: parent.verticalCenter
                            readonly property real side: ResponsiveScale.iconSize(18)
                            width: side
                            height: side
                            sourceSize: Qt.size(side * 2, side * 2)
                            source: "qrc:/assets/icons/envelope.svg"
                            color: AppTheme.onSurfaceVariant
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: ResponsiveScale.scaled(6)
                        Label {
                            Layout.fillWidth: true
                            text: screen.t("message", "Message")
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: ResponsiveScale.fontSize(14)
                            font.weight: Font.DemiBold
                            color: AppTheme.onSurface
                        }
                        Label {
                            objectName: "support-content-counter"
                            text: controller.contentCounter
                            textFormat: Text.PlainText
                            font.pixelSize: ResponsiveScale.fontSize(12)
                            color: controller.contentCounterColor !== "" ? AppTheme.readableOnPage(controller.contentCounterColor, AppTheme.background)
                                                                         : AppTheme.alpha(AppTheme.onSurface, 0.5)
                        }
                    }
                    ScrollView {
                        id: contentScroll
                        Layout.fillWidth: true
                        readonly property real lineHeight: contentMetrics.height
                        readonly property real pads: contentField.topPadding + contentField.bottomPadding
                        // Five lines at least, eight at most; then it scrolls.
                        Layout.preferredHeight: Math.min(Math.max(contentField.implicitHeight, 5 * lineHeight + pads), 8 * lineHeight + pads)
                        TextArea {
                            id: contentField
                            objectName: "support-content"
                            TabLeavesField { field: contentField }
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            placeholderText: screen.t("describeIssueOrQuestionInDetail", "Describe your issue or question in detail...")
                            placeholderTextColor: AppTheme.faint(AppTheme.onSurface, 0.45)
                            color: AppTheme.onSurface
                            padding: ResponsiveScale.scaled(12)
                            KeyNavigation.priority: KeyNavigation.BeforeItem
                            KeyNavigation.backtab: subjectField
                            onTextChanged: {
                                const cursor = controller.editContent(text, cursorPosition)
                                if (text !== controller.content) {
                                    text = controller.content
                                    cursorPosition = cursor
                                }
                            }
                            background: Rectangle {
                                radius: ResponsiveScale.scaled(12)
                                color: AppTheme.surface
                                border.width: contentField.activeFocus ? 2 : 1
                                border.color: contentField.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                            }
                        }
                        FontMetrics {
                            id: contentMetrics
                            font: contentField.font
                        }
                    }

                    PrimaryButton {
                        objectName: "support-submit"
                        Layout.fillWidth: true
                        Layout.topMargin: ResponsiveScale.scaled(8)
                        text: screen.t("submitTicket", "Submit Ticket")
                        iconSource: "qrc:/assets/icons/send.svg"
                        loading: controller.isSubmitting || controller.ticketOutcome === "checking"
                        enabled: !controller.submitBlocked
                        onClicked: controller.submit()
                    }

                    Label {
                        objectName: "support-submit-outcome"
                        Layout.fillWidth: true
                        visible: controller.ticketOutcome === "unknown"
                        text: controller.outcomeUnknownText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: ResponsiveScale.fontSize(13)
                        color: AppTheme.alpha(AppTheme.onSurface, 0.7)
                    }

                    Rectangle {
                        objectName: "support-info-note"
                        Layout.fillWidth: true
                        Layout.topMargin: ResponsiveScale.scaled(8)
                        implicitHeight: noteRow.implicitHeight + 2 * ResponsiveScale.scaled(14)
                        radius: ResponsiveScale.scaled(12)
                        color: AppTheme.alpha(AppTheme.primary, 0.06)
                        RowLayout {
                            id: noteRow
                            anchors.fill: parent
                            anchors.margins: ResponsiveScale.scaled(14)
                            spacing: ResponsiveScale.scaled(12)
                            IconImage {
                                Layout.alignment: Qt.AlignTop
                                readonly property real side: ResponsiveScale.iconSize(20)
                                Layout.preferredWidth: side
                                Layout.preferredHeight: side
                                sourceSize: Qt.size(side * 2, side * 2)
                                source: "qrc:/assets/icons/info.svg"
                                color: AppTheme.primary
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: ResponsiveScale.scaled(4)
                                Label {
                                    Layout.fillWidth: true
                                    text: screen.t("responseTime", "Response Time")
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignLeft
                                    font.pixelSize: ResponsiveScale.fontSize(14)
                                    font.bold: true
                                    color: AppTheme.onSurface
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: screen.t("typicallyRespondWithin24To48Hours", "We typically respond within 24-48 hours")
                                    textFormat: Text.PlainText
                                    horizontalAlignment: Text.AlignLeft
                                    wrapMode: Text.Wrap
                                    font.pixelSize: ResponsiveScale.fontSize(13)
                                    color: AppTheme.onSurfaceVariant
                                }
                            }
                        }
                    }
                }
            }
        }

        // Conversation mode.
        Item {
            objectName: "support-conversation"
            visible: controller.inConversation
            Layout.fillWidth: true
            Layout.fillHeight: true

            LoadingSpinner {
                anchors.centerIn: parent
                visible: controller.isLoadingMessages
                size: ResponsiveScale.scaled(32)
            }

            ColumnLayout {
                anchors.fill: parent
                visible: !controller.isLoadingMessages
                spacing: ResponsiveScale.scaled(10)

                Rectangle {
                    id: statusBar
                    objectName: "support-status-bar"
                    Layout.fillWidth: true
                    implicitHeight: statusRow.implicitHeight + 2 * ResponsiveScale.scaled(10)
                    radius: ResponsiveScale.scaled(12)
                    color: AppTheme.alpha(AppTheme.primary, 0.06)
                    // The bar over the page's most tinted corner, for the texts on it.
                    readonly property color ground: AppTheme.blend(AppTheme.blend(AppTheme.background, AppTheme.primary,
                                                                                  AppTheme.dark ? 0.26 : 0.10),
                                                                   AppTheme.primary, 0.06)
                    RowLayout {
                        id: statusRow
                        anchors.fill: parent
                        anchors.margins: ResponsiveScale.scaled(10)
                        SupportStatusChip {
                            objectName: "support-conversation-status"
                            label: screen.header.statusLabel || ""
                            statusColor: screen.header.statusColor || "#9E9E9E"
                            ground: statusBar.ground
                            icon: screen.header.statusIcon || "help-circle"
                        }
                        Item { Layout.fillWidth: true }
                        Label {
                            text: screen.header.dateText || ""
                            textFormat: Text.PlainText
                            font.pixelSize: ResponsiveScale.fontSize(12)
                            color: AppTheme.readable(AppTheme.onSurfaceVariant, statusBar.ground)
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    ColumnLayout {
                        objectName: "support-conversation-empty"
                        anchors.centerIn: parent
                        visible: screen.bubbles.length === 0
                        spacing: ResponsiveScale.scaled(8)
                        IconImage {
                            Layout.alignment: Qt.AlignHCenter
                            readonly property real side: ResponsiveScale.iconSize(48)
                            Layout.preferredWidth: side
                            Layout.preferredHeight: side
                            sourceSize: Qt.size(side * 2, side * 2)
                            source: "qrc:/assets/icons/headset.svg"
                            color: AppTheme.faint(AppTheme.onSurface, 0.3)
                        }
                        Label {
                            text: screen.t("typeYourMessage", "Type your message...")
                            textFormat: Text.PlainText
                            color: AppTheme.onSurfaceVariant
                        }
                    }

                    AppListViewBuilder {
                        id: messageList
                        objectName: "support-message-list"
                        anchors.fill: parent
                        visible: screen.bubbles.length > 0
                        itemCount: screen.bubbles.length
                        spacing: ResponsiveScale.scaled(12)
                        topPadding: ResponsiveScale.scaled(4)
                        bottomPadding: ResponsiveScale.scaled(4)
                        // Bubbles that settle to a smaller size leave no empty end.
                        onContentHeightChanged: if (!moving && !scrollAnimation.running) returnToBounds()
                        onHeightChanged: {
                            if (screen.scrollPending)
                                screen.scrollConversationToBottom()
                            else if (!moving && !scrollAnimation.running)
                                returnToBounds()
                        }
                        delegate: SupportMessageBubble {
                            required property int index
                            objectName: "support-message-" + index
                            width: messageList.itemWidth
                            message: screen.bubbles[index] || ({})
                            youLabel: screen.t("senderYou", "You")
                            supportLabel: screen.t("senderSupport", "Support")
                        }
                    }
                }

                // The reply composer, under every open ticket; the closed check comes on send.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveScale.scaled(4)
                    Label {
                        objectName: "support-reply-outcome"
                        Layout.fillWidth: true
                        visible: controller.replyOutcome === "unknown"
                        text: controller.outcomeUnknownText
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: ResponsiveScale.fontSize(13)
                        color: AppTheme.alpha(AppTheme.onSurface, 0.7)
                    }
                    Label {
                        objectName: "support-reply-counter"
                        Layout.fillWidth: true
                        visible: controller.replyCounterVisible
                        horizontalAlignment: Text.AlignRight
                        text: controller.replyCounter
                        textFormat: Text.PlainText
                        font.pixelSize: ResponsiveScale.fontSize(12)
                        color: controller.replyCounterColor !== "" ? AppTheme.readableOnPage(controller.replyCounterColor, AppTheme.background)
                                                                   : AppTheme.alpha(AppTheme.onSurface, 0.5)
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: ResponsiveScale.scaled(10)
                        ScrollView {
                            id: replyScroll
                            Layout.fillWidth: true
                            readonly property real pads: replyField.topPadding + replyField.bottomPadding
                            // One line at least, three at most; then it scrolls.
                            Layout.preferredHeight: Math.min(Math.max(replyField.implicitHeight, replyMetrics.height + pads),
                                                             3 * replyMetrics.height + pads)
                            TextArea {
                                id: replyField
                                objectName: "support-reply"
                                TabLeavesField { field: replyField }
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                placeholderText: screen.t("typeYourMessage", "Type your message...")
                                placeholderTextColor: AppTheme.faint(AppTheme.onSurface, 0.45)
                                color: AppTheme.onSurface
                                leftPadding: ResponsiveScale.scaled(16)
                                rightPadding: ResponsiveScale.scaled(16)
                                topPadding: ResponsiveScale.scaled(12)
                                bottomPadding: ResponsiveScale.scaled(12)
                                onTextChanged: {
                                    const cursor = controller.editReply(text, cursorPosition)
                                    if (text !== controller.reply) {
                                        text = controller.reply
                                        cursorPosition = cursor
                                    }
                                }
                                // Return sends; Shift+Return starts a new line.
                                Keys.onPressed: (event) => {
                                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                            && !(event.modifiers & Qt.ShiftModifier)) {
                                        event.accepted = true
                                        controller.send()
                                    }
                                }
                                background: Rectangle {
                                    radius: ResponsiveScale.scaled(22)
                                    color: AppTheme.surface
                                    border.width: replyField.activeFocus ? 2 : 1
                                    border.color: replyField.activeFocus ? AppTheme.primary : AppTheme.outlineVariant
                                }
                            }
                            FontMetrics {
                                id: replyMetrics
                                font: replyField.font
                            }
                        }
                        AbstractButton {
                            id: sendButton
                            objectName: "support-send"
                            Layout.alignment: Qt.AlignBottom
                            implicitWidth: 48
                            implicitHeight: 48
                            enabled: !controller.replyBlocked
                            Accessible.name: "Send"
                            onClicked: controller.send()
                            background: Rectangle {
                                radius: width / 2
                                color: controller.replyBlocked ? "#9E9E9E" : AppTheme.primary
                                Behavior on color { ColorAnimation { duration: 200 } }
                            }
                            FocusRing {}
                            contentItem: Item {
                                LoadingSpinner {
                                    anchors.centerIn: parent
                                    visible: controller.isSendingReply || controller.replyOutcome === "checking"
                                    size: 18
                                    strokeWidth: 2
                                    color: AppTheme.onPrimary
                                }
                                IconImage {
                                    anchors.centerIn: parent
                                    visible: !controller.isSendingReply && controller.replyOutcome !== "checking"
                                    width: 22
                                    height: 22
                                    sourceSize: Qt.size(44, 44)
                                    source: "qrc:/assets/icons/send.svg"
                                    color: AppTheme.onPrimary
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
