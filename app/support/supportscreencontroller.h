#pragma once
// The support page: the user's tickets with their status, age and unseen-reply dot, one
// ticket's conversation (refreshed every 10 s while it is open), the new-ticket form and
// the reply composer. The controller holds the inputs' texts, the flags, the lists and
// the refresh timer; the view holds focus, scrolling and animations and is asked to
// scroll to the bottom. Tickets are the provider's string-keyed maps; messages are maps
// with "from", "time" and "txt". Answers that arrive after the page is gone, or after the
// user left the conversation they were for, change nothing.

#include "apiprovider.h"
#include "appdatastore.h"
#include "async.h"
#include "clock.h"
#include "navigator.h"
#include "timeutil.h"
#include "views/pulltorefresh.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AppLocalizations;

class SupportScreenController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ApiProvider *apiProvider READ apiProvider WRITE setApiProvider NOTIFY providerChanged)
    Q_PROPERTY(AppDataStore *appDataStore READ appDataStore WRITE setAppDataStore NOTIFY providerChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool hasProvider READ hasProvider NOTIFY providerChanged)

    // The form and the composer. The subject field caps itself at subjectMaxLength; the
    // two text areas have no cap of their own, so their edits pass through edit*().
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY formChanged)
    Q_PROPERTY(QString content READ content NOTIFY formChanged)
    Q_PROPERTY(QString reply READ reply NOTIFY formChanged)
    Q_PROPERTY(int subjectMaxLength READ subjectMaxLength CONSTANT)
    // "12/100"; the colour is empty for the normal text colour at half opacity.
    Q_PROPERTY(QString subjectCounter READ subjectCounter NOTIFY formChanged)
    Q_PROPERTY(QString subjectCounterColor READ subjectCounterColor NOTIFY formChanged)
    Q_PROPERTY(QString contentCounter READ contentCounter NOTIFY formChanged)
    Q_PROPERTY(QString contentCounterColor READ contentCounterColor NOTIFY formChanged)
    Q_PROPERTY(bool replyCounterVisible READ replyCounterVisible NOTIFY formChanged)
    Q_PROPERTY(QString replyCounter READ replyCounter NOTIFY formChanged)
    Q_PROPERTY(QString replyCounterColor READ replyCounterColor NOTIFY formChanged)

    Q_PROPERTY(QVariantList tickets READ tickets NOTIFY ticketsChanged)
    // One map per ticket for its card: "id", "subject", "preview", "dateText", "unseen",
    // "statusLabel", "statusColor", "statusIcon".
    Q_PROPERTY(QVariantList ticketCards READ ticketCards NOTIFY ticketsChanged)
    Q_PROPERTY(bool isLoadingTickets READ isLoadingTickets NOTIFY stateChanged)
    // What the list tab shows: "list" (also while it loads again behind), "loading",
    // "failed" (no list to show and the last load failed: the retry) or "empty".
    Q_PROPERTY(QString listState READ listState NOTIFY stateChanged)
    // The header's refresh shows its spinner and takes no taps.
    Q_PROPERTY(bool refreshBusy READ refreshBusy NOTIFY stateChanged)
    Q_PROPERTY(bool isLoadingMessages READ isLoadingMessages NOTIFY stateChanged)
    Q_PROPERTY(bool isRefreshingTicket READ isRefreshingTicket NOTIFY stateChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY stateChanged)
    Q_PROPERTY(bool isSendingReply READ isSendingReply NOTIFY stateChanged)
    // A new ticket, or a reply in the open ticket, whose answer did not come is no
    // failure: its text stays and it is not sent again while the provider's settlements
    // read the list until it shows the send, or a window with no trace of it ends.
    // "" (none), "checking" (the first read is out) or "unknown" (read, not shown yet:
    // the outcome is not known yet).
    Q_PROPERTY(QString ticketOutcome READ ticketOutcome NOTIFY stateChanged)
    Q_PROPERTY(QString replyOutcome READ replyOutcome NOTIFY stateChanged)
    // The submit and send buttons take no taps: sending, or an outcome not known.
    Q_PROPERTY(bool submitBlocked READ submitBlocked NOTIFY stateChanged)
    Q_PROPERTY(bool replyBlocked READ replyBlocked NOTIFY stateChanged)
    // The note shown while an outcome is "unknown".
    Q_PROPERTY(QString outcomeUnknownText READ outcomeUnknownText NOTIFY stateChanged)
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)

    Q_PROPERTY(bool inConversation READ inConversation NOTIFY conversationChanged)
    Q_PROPERTY(QVariant selectedTicket READ selectedTicketValue NOTIFY conversationChanged)
    // The open ticket's header and status bar: "title", "subtitle", "dateText",
    // "statusLabel", "statusColor", "statusIcon".
    Q_PROPERTY(QVariantMap conversationHeader READ conversationHeader NOTIFY conversationChanged)
    Q_PROPERTY(QVariantList messages READ messages NOTIFY conversationChanged)
    // One map per message for its bubble: "own", "txt", "timeText".
    Q_PROPERTY(QVariantList messageItems READ messageItems NOTIFY conversationChanged)
    Q_PROPERTY(RefreshHandler refreshHandler READ refreshHandler CONSTANT)

public:
    static constexpr int kSubjectMax = 100;
    static constexpr int kContentMax = 1000;
    static constexpr int kReplyMax = 500;
    static constexpr int kSubjectMin = 5;
    static constexpr std::chrono::seconds kRefreshInterval{10};
    static inline const QString kOrange = QStringLiteral("#FF9800");
    static inline const QString kRed = QStringLiteral("#F44336");

    struct StatusStyle
    {
        QString color;
        QString icon;
    };

    explicit SupportScreenController(QObject *parent = nullptr);
    ~SupportScreenController() override;

    void classBegin() override {}
    void componentComplete() override;

    ApiProvider *apiProvider() const;
    void setApiProvider(ApiProvider *provider);
    AppDataStore *appDataStore() const;
    void setAppDataStore(AppDataStore *store);
    Navigator *navigator() const { return m_navigator; }
    void setNavigator(Navigator *navigator);
    bool hasProvider() const { return apiProvider() != nullptr; }

    QString subject() const { return m_subject; }
    void setSubject(const QString &text);
    QString content() const { return m_content; }
    QString reply() const { return m_reply; }
    int subjectMaxLength() const { return kSubjectMax; }
    QString subjectCounter() const;
    QString subjectCounterColor() const;
    QString contentCounter() const;
    QString contentCounterColor() const;
    bool replyCounterVisible() const { return !m_reply.isEmpty(); }
    QString replyCounter() const;
    QString replyCounterColor() const;

    QVariantList tickets() const { return m_tickets; }
    QVariantList ticketCards() const;
    bool isLoadingTickets() const { return m_isLoadingTickets; }
    QString listState() const;
    bool refreshBusy() const { return m_isRefreshingTicket || (m_isLoadingTickets && !inConversation()); }
    bool loadFailed() const { return m_loadFailed; }
    bool isLoadingMessages() const { return m_isLoadingMessages; }
    bool isRefreshingTicket() const { return m_isRefreshingTicket; }
    bool isSubmitting() const { return m_isSubmitting; }
    bool isSendingReply() const { return m_isSendingReply; }
    QString ticketOutcome() const;
    QString replyOutcome() const;
    bool submitBlocked() const;
    bool replyBlocked() const { return m_isSendingReply || !replyOutcome().isEmpty(); }
    QString outcomeUnknownText() const;
    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index);
    bool inConversation() const { return m_selectedTicket.has_value(); }
    std::optional<QVariantMap> selectedTicket() const { return m_selectedTicket; }
    QVariant selectedTicketValue() const { return m_selectedTicket ? QVariant(*m_selectedTicket) : QVariant(); }
    QVariantMap conversationHeader() const;
    QVariantList messages() const { return m_messages; }
    QVariantList messageItems() const;
    bool autoRefreshActive() const { return m_autoRefresh.isActive(); }
    RefreshHandler refreshHandler();

    // The first frame: loads the list.
    Q_INVOKABLE void viewShown();
    // The field's text and cursor; answers where the cursor goes in the kept text.
    Q_INVOKABLE int editContent(const QString &text, int cursor);
    Q_INVOKABLE int editReply(const QString &text, int cursor);
    // A card's tap, by its index in tickets.
    Q_INVOKABLE void openTicketAt(int index);
    Q_INVOKABLE void onBack();
    // The header's refresh button: the list, or the open ticket with its spinner.
    Q_INVOKABLE void refresh();
    // The failure state's button.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void send();
    Q_INVOKABLE void dispose();

    // Shows the store's copy while there is no list, then asks the service. A failure
    // keeps the list; it is told when the user asked or a list is shown.
    QCoro::Task<> loadTickets(bool userAsked = false);
    void openTicket(const QVariantMap &ticket);
    void closeTicket();
    QCoro::Task<> refreshSelectedTicket(bool showSpinner = false);
    void applyRefreshedTicket(const QVariantMap &ticket);
    void markSeen(const QVariantMap &ticket);
    void startAutoRefresh();
    void stopAutoRefresh();
    QMap<QString, QString> lastSeenMap() const;
    QCoro::Task<> submitTicket();
    void onSubmitSucceeded(const std::optional<QVariantMap> &ticket);
    void onSubmitFailed(const QString &text);
    QCoro::Task<> sendReply();
    void appendSentReply(const QVariantMap &message);

    // The ticket text (without its device footer) first, then the readable responses in
    // the service's order. With diagnostics it writes the "[SUPPORT DEBUG]" lines.
    static QVariantList conversationMessages(const QVariantMap &ticket, bool diagnostics = false);
    static StatusStyle statusStyle(const QVariant &status);
    static QString statusLabel(const QVariant &status, const AppLocalizations *catalogue);
    static QString ticketDateText(const std::optional<QString> &time, const AppLocalizations *catalogue);
    static QString messageTimeText(const std::optional<QString> &time, const AppLocalizations *catalogue);
    static QString stripDeviceFooter(const QString &text);
    // Appends message to the responses of the ticket with that id in tickets, turning
    // them into a list; the updated ticket, or none when no ticket has that id.
    static std::optional<QVariantMap> appendReplyToTicket(QVariantList &tickets, const QString &idText,
                                                          const QVariantMap &message);

    static bool isRateLimitMessage(const QString &text);
    static bool isDailyLimitMessage(const QString &text);
    static std::optional<int> waitMinutesIn(const QString &text);
    static QString rateLimitText(const QString &text, const AppLocalizations *catalogue);
    static bool isValidationMessage(const QString &text);
    static std::optional<QString> validationDetail(const QString &text);

Q_SIGNALS:
    void providerChanged();
    void navigatorChanged();
    void formChanged();
    void ticketsChanged();
    void stateChanged();
    void conversationChanged();
    // The view animates every change of tab.
    void tabIndexChanged();
    // After the next frame, animate the conversation to its end (300 ms, ease-out).
    void scrollToBottomRequested();

private:
    // The open settlement of the new ticket, or of a reply in the open ticket.
    MoneySettlement *openSend(bool reply) const;
    static QString outcomeOf(const MoneySettlement *send);
    void watchSettlements();
    void sendSettled(MoneySettlement *send);
    void showSettledList(const MoneySettlement &send);
    QString submittedText() const;

    const AppLocalizations *catalogue() const;
    // Keeps the text cut at max in field; answers where the cursor goes.
    int editCapped(QString &field, const QString &text, int cursor, int max);
    void showRateLimitMessage(const QString &text);
    void showError(const QString &text);
    void setFlag(bool &flag, bool value);
    void setTickets(const QVariantList &tickets);
    void cacheTickets();
    void showConnectionError();
    // The reply box belongs to the open ticket: its text waits for that ticket's return.
    void parkDraft();
    void takeDraft();
    // A reply the service took is nobody's draft any more, wherever the box went since.
    void dropSentDraft(const QString &idText, const QString &sent);
    void watchStore(AppDataStore *store);

    QPointer<ApiProvider> m_apiProvider;
    QPointer<AppDataStore> m_appDataStore;
    QPointer<AppDataStore> m_watchedStore;
    QMetaObject::Connection m_storeConnection;
    QPointer<Navigator> m_navigator;

    QString m_subject;
    QString m_content;
    QString m_reply;
    // Ticket id text to the reply typed there and not sent.
    QHash<QString, QString> m_drafts;
    QVariantList m_tickets;
    std::optional<QVariantMap> m_selectedTicket;
    QVariantList m_messages;
    bool m_isLoadingTickets = true;
    bool m_loadFailed = false;
    bool m_isLoadingMessages = false;
    bool m_isRefreshingTicket = false;
    bool m_isSubmitting = false;
    bool m_isSendingReply = false;
    int m_tabIndex = 0;
    bool m_firstShown = false;
    bool m_disposed = false;
    AppTimer m_autoRefresh;
    QPointer<MoneySettlements> m_watchedSettlements;
    QList<QMetaObject::Connection> m_settlementConnections;
    Liveness m_liveness;
    // Ended whenever the open conversation changes or closes.
    Liveness m_conversation;
};
