/*
 * Drives a support screen: it loads the account's tickets, shows one as a conversation, and sends
 * new tickets and replies. List loads go through the call runner into m_tickets, which feeds the
 * cards and the cached copy in the store; opening a ticket builds m_messages from it, and a timer
 * then reloads it. Coroutines take liveness tokens before they wait and test them afterwards, so a
 * late answer cannot touch a disposed screen or a conversation that was left. A send without an
 * answer is handed to the provider's settlements, which hold the form until sendSettled reports
 * the outcome.
 */
#include "supportscreencontroller.h"

#include "apicallrunner.h"
#include "applocalizations.h"
#include "haptics.h"
#include "json.h"
#include "localizationscope.h"
#include "statescope.h"
#include "supportrecords.h"
#include "tapthrottle.h"
#include "textlimit.h"
#include "timeutil.h"
#include "zelmessenger.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSupportScreen, "SupportScreen")

using namespace std::chrono_literals;

namespace {

// The LL makes the product 64-bit from the first factor on. An hour is already 3,600,000,000
// microseconds, more than a 32-bit int can hold.
constexpr qint64 kMinuteMicros = 60LL * 1000 * 1000;
constexpr qint64 kHourMicros = 60 * kMinuteMicros;
constexpr qint64 kDayMicros = 24 * kHourMicros;

// Both tests are needed: a QVariant can be valid and still null, for instance when it holds a
// nullptr.
bool isPresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// Keeps a missing value apart from an empty text: the time formatters return nothing for the first
// and try to parse the second.
std::optional<QString> textOf(const QVariant &value)
{
    return isPresent(value) ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A missing status becomes the word "unknown", which matches none of the known states and so ends
// in the grey style and the label "UNKNOWN".
QString statusOf(const QVariant &status)
{
    return isPresent(status) ? status.toString() : QStringLiteral("unknown");
}

// An empty id matches nothing, not even another empty id, so a ticket without one cannot be
// replaced by a stranger from the list.
bool sameTicket(const QVariant &a, const QVariantMap &b)
{
    const QString id = ticketIdText(b);
    return !id.isEmpty() && a.typeId() == QMetaType::QVariantMap && ticketIdText(a.toMap()) == id;
}

// Reports why a conversation text did not parse without quoting it: the JSON library's
// messages carry the offending input, which is ticket text.
struct ParseProbe : nlohmann::json_sax<Json>
{
    int depth = 0;
    // Stays "unknown" when the probe itself meets neither a syntax error nor too much depth.
    QString kind = QStringLiteral("unknown");
    std::size_t position = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t &) override { return true; }
    // The comma expression lowers the depth and still returns true, which tells the parser to go
    // on.
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return --depth, true; }
    // Keeps only the numeric id and the byte offset. The exception's message is left out because
    // it can quote the input.
    bool parse_error(std::size_t at, const std::string &, const nlohmann::detail::exception &ex) override
    {
        kind = QStringLiteral("parse_error.%1").arg(ex.id);
        position = at;
        return false;
    }
    // Counts an opened object or array and stops the parse by returning false once the nesting
    // passes json::kMaxDepth. The position stays 0 in that case, as only parse_error sets it.
    bool enter()
    {
        if (++depth <= json::kMaxDepth)
            return true;
        kind = QStringLiteral("depth");
        return false;
    }
};

// Parses the text a second time, only to learn what went wrong. The offset logged counts UTF-8
// bytes, not QString characters, so it can lie beyond the character index when the text has
// non-ASCII letters.
void logParseFailure(const QString &text)
{
    ParseProbe probe;
    const QByteArray bytes = text.toUtf8();
    // The last argument asks for strict parsing: anything but white space after the first complete
    // value is an error too.
    Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &probe, nlohmann::detail::input_format_t::json, true);
    qCDebug(lcSupportScreen).noquote() << "[SUPPORT DEBUG] parse error:" << probe.kind << "at byte" << probe.position;
}

// The "responses" of a ticket as maps: a list, or the JSON text of one; none when the
// value is missing, empty, no JSON or no list.
std::optional<QVariantList> responsesOf(const QVariantMap &ticket, bool diagnostics)
{
    // The list can come in two forms, as JSON text or as a list already; any other type falls
    // through to the end and gives none.
    const QVariant value = ticket.value(QStringLiteral("responses"));
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text.isEmpty())
            return std::nullopt;
        const std::optional<Json> parsed = json::parseBounded(text);
        if (!parsed) {
            if (diagnostics)
                logParseFailure(text);
            return std::nullopt;
        }
        if (!parsed->is_array())
            return std::nullopt;
        if (diagnostics)
            qCDebug(lcSupportScreen).noquote() << "[SUPPORT DEBUG] parsed from string, count:" << parsed->size();
        // The size was logged from the JSON value, but callers get variants. The elements are not
        // checked here, so each caller has to skip or refuse those that are not maps.
        return json::toVariant(*parsed).toList();
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        if (diagnostics)
            qCDebug(lcSupportScreen).noquote() << "[SUPPORT DEBUG] is List, count:" << list.size();
        return list;
    }
    return std::nullopt;
}

// Takes a pointer to the catalogue's getter, so that the getter is called only when there is a
// catalogue. Without one the English fallback is shown.
QString english(const AppLocalizations *catalogue, QString (AppLocalizations::*getter)() const, const char *fallback)
{
    return catalogue ? (catalogue->*getter)() : QString::fromUtf8(fallback);
}

// The age of a time as the cards and bubbles show it. With dateForm an age of 8 days or
// more gives the local date instead.
QString ageText(const DateTime &time, const AppLocalizations *catalogue, bool dateForm)
{
    // Integer division drops the remainder and rounds towards zero. An age of 90 minutes gives 0
    // days and 1 hour, so "1h ago"; a time in the future gives zero or negative counts and falls
    // through to "Just now".
    const qint64 age = qint64(timeSince(time).count());
    const qint64 days = age / kDayMicros;
    // Seven days still read as "7d ago"; from the eighth on, the date form gives day/month/year
    // without padding, such as 5/3/2024.
    if (dateForm && days >= 8) {
        const DateTime::Fields f = time.toLocal().fields();
        return QStringLiteral("%1/%2/%3").arg(f.day).arg(f.month).arg(f.year);
    }
    // The days are capped before the cast because the catalogue takes an int. Hours and minutes
    // need no cap: they are below 24 and 60 once the larger units are ruled out.
    if (days >= 1)
        return catalogue ? catalogue->daysAgoShort(int(qMin<qint64>(days, std::numeric_limits<int>::max())))
                         : QStringLiteral("%1d ago").arg(days);
    const qint64 hours = age / kHourMicros;
    if (hours >= 1)
        return catalogue ? catalogue->hoursAgoShort(int(hours)) : QStringLiteral("%1h ago").arg(hours);
    const qint64 minutes = age / kMinuteMicros;
    if (minutes < 1)
        return english(catalogue, &AppLocalizations::justNow, "Just now");
    return catalogue ? catalogue->minutesAgoShort(int(minutes)) : QStringLiteral("%1m ago").arg(minutes);
}

// The runner may give up on these calls while they run on: they own what they read.
QCoro::Task<std::optional<QVariantList>> ticketsOf(QPointer<ApiProvider> provider)
{
    if (!provider)
        co_return std::nullopt;
    // Elapsed time is taken from the monotonic clock, so a change of the device's wall clock
    // cannot make a call look timed out.
    const qint64 started = appClock().monotonicMicros();
    std::optional<QVariantList> tickets;
    try {
        auto load = provider->loadSupportTickets();
        tickets = co_await load;
    } catch (...) {
        co_return std::nullopt;
    }
    // The provider gives up at the same limit as our runner and answers none: that is
    // the runner's time-out, with its banner, not a failed request.
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(ApiCallRunner::kLimit);
    // Thrown outside the try block on purpose: inside it, the catch-all above would turn the
    // time-out into a plain failure.
    if (!tickets && appClock().monotonicMicros() - started >= limit.count())
        throw TimeoutError(ApiCallRunner::kLimit);
    co_return tickets;
}

// The parameters are taken by value because the coroutine can outlive its caller's wait;
// references to the caller's texts could dangle after a time-out.
QCoro::Task<std::optional<QVariantMap>> submitTo(QPointer<ApiProvider> provider, QString subject, QString content)
{
    if (!provider)
        throw UserFacingError(QStringLiteral("Service unavailable"));
    auto submit = provider->submitSupportTicket(subject, content);
    co_return co_await submit;
}

QString counterText(const QString &text, int max)
{
    return QStringLiteral("%1/%2").arg(text.size()).arg(max);
}

} // namespace

// The timer starts only when a ticket is opened. Its reloads pass false, so they show neither a
// spinner nor an error.
SupportScreenController::SupportScreenController(QObject *parent) : QObject(parent)
{
    m_autoRefresh.setInterval(kRefreshInterval);
    connect(&m_autoRefresh, &AppTimer::timeout, this, [this]() { refreshSelectedTicket(false); });
}

SupportScreenController::~SupportScreenController()
{
    dispose();
}

// Runs once the QML engine has set the properties. The store and the provider are looked up only
// now, because an injected one takes the place of the look-up; the signal makes bindings read them
// again.
void SupportScreenController::componentComplete()
{
    watchStore(appDataStore());
    watchSettlements();
    Q_EMIT providerChanged();
}

// An injected provider wins over the one found from this object. The QPointer turns null when that
// provider is destroyed, and the look-up then applies again.
ApiProvider *SupportScreenController::apiProvider() const
{
    return m_apiProvider ? m_apiProvider.data() : apiProviderOf(this);
}

void SupportScreenController::setApiProvider(ApiProvider *provider)
{
    if (m_apiProvider == provider)
        return;
    // Settlements belong to the provider, so the connections have to move with it before the views
    // are told.
    m_apiProvider = provider;
    watchSettlements();
    Q_EMIT providerChanged();
}

AppDataStore *SupportScreenController::appDataStore() const
{
    return m_appDataStore ? m_appDataStore.data() : appDataStoreOf(this);
}

void SupportScreenController::setAppDataStore(AppDataStore *store)
{
    if (m_appDataStore == store)
        return;
    m_appDataStore = store;
    // Passes the getter's result rather than the argument: setting null means falling back to the
    // store that is looked up, and that one has to be watched.
    watchStore(appDataStore());
    Q_EMIT providerChanged();
}

// Safe to call repeatedly, as viewShown does. The connection is tested as well as the pointer, so
// that a store whose connection has ended is connected anew.
void SupportScreenController::watchStore(AppDataStore *store)
{
    if (m_disposed || (m_watchedStore == store && m_storeConnection))
        return;
    disconnect(m_storeConnection);
    m_watchedStore = store;
    // The cards' dots follow the seen times.
    if (store)
        m_storeConnection = connect(store, &AppDataStore::changed, this, &SupportScreenController::ticketsChanged);
}

// Called again before a send is handed over and whenever the provider changes. Unchanged
// settlements return early, since a second connection would tell the same outcome twice.
void SupportScreenController::watchSettlements()
{
    ApiProvider *provider = apiProvider();
    MoneySettlements *settlements = provider ? &provider->settlements() : nullptr;
    if (m_disposed || m_watchedSettlements == settlements)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_settlementConnections))
        disconnect(c);
    m_settlementConnections.clear();
    m_watchedSettlements = settlements;
    if (!settlements)
        return;
    // A send of this account whose outcome is not known, from this screen, an earlier
    // one or an earlier run, holds the form; the one that ends while it is shown is told
    // here.
    m_settlementConnections << connect(settlements, &MoneySettlements::changed, this, &SupportScreenController::stateChanged);
    m_settlementConnections << connect(settlements, &MoneySettlements::ending, this, &SupportScreenController::sendSettled);
}

void SupportScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

const AppLocalizations *SupportScreenController::catalogue() const
{
    return catalogueOf(this);
}

// Takes the flag by reference and signals only a real change, so callers may set a value that
// already holds without waking the views.
void SupportScreenController::setFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT stateChanged();
}

// --- The form and the composer ---

void SupportScreenController::setSubject(const QString &text)
{
    // The text is cut before it is compared, so typing past the limit yields the text already held
    // and sends no signal.
    const QString kept = cutToLength(text, kSubjectMax);
    if (kept == m_subject)
        return;
    m_subject = kept;
    Q_EMIT formChanged();
}

// Shared by the ticket text and the reply box. Returns where the cursor belongs after the cut:
// with a limit of 10, pasting up to cursor 14 leaves 10 characters and returns 10. A negative
// cursor becomes 0.
int SupportScreenController::editCapped(QString &field, const QString &text, int cursor, int max)
{
    const QString kept = cutToLength(text, max);
    if (kept != field) {
        field = kept;
        Q_EMIT formChanged();
    }
    return int(qBound(qsizetype(0), qsizetype(cursor), field.size()));
}

int SupportScreenController::editContent(const QString &text, int cursor)
{
    return editCapped(m_content, text, cursor, kContentMax);
}

int SupportScreenController::editReply(const QString &text, int cursor)
{
    return editCapped(m_reply, text, cursor, kReplyMax);
}

QString SupportScreenController::subjectCounter() const
{
    return counterText(m_subject, kSubjectMax);
}

QString SupportScreenController::subjectCounterColor() const
{
    // Turns orange with 19 characters left; at 20 there is no colour yet. An empty string means
    // that the view keeps its own colour.
    return kSubjectMax - m_subject.size() < 20 ? kOrange : QString();
}

QString SupportScreenController::contentCounter() const
{
    return counterText(m_content, kContentMax);
}

QString SupportScreenController::contentCounterColor() const
{
    const qsizetype left = kContentMax - m_content.size();
    // Red with fewer than 50 characters left, orange from 50 to 99, no colour from 100 on. The
    // narrower limit has to be tested first, or red would not be reached.
    return left < 50 ? kRed : left < 100 ? kOrange : QString();
}

QString SupportScreenController::replyCounter() const
{
    return counterText(m_reply, kReplyMax);
}

QString SupportScreenController::replyCounterColor() const
{
    const qsizetype left = kReplyMax - m_reply.size();
    // The same steps as for the ticket text with tighter limits: 19 left is red, 20 to 49 orange,
    // 50 or more uncoloured.
    return left < 20 ? kRed : left < 50 ? kOrange : QString();
}

// --- What the views show ---

QVariantList SupportScreenController::ticketCards() const
{
    const AppLocalizations *cat = catalogue();
    // Read once for the whole list, so all cards are judged against the same seen times.
    const QMap<QString, QString> seen = lastSeenMap();
    QVariantList cards;
    for (const QVariant &item : m_tickets) {
        const QVariantMap ticket = item.toMap();
        const QVariant status = ticket.value(QStringLiteral("status"));
        const StatusStyle style = statusStyle(status);
        cards.append(QVariantMap{
            {QStringLiteral("id"), ticketIdText(ticket)},
            {QStringLiteral("subject"), ticket.value(QStringLiteral("subject")).toString()},
            {QStringLiteral("preview"), stripDeviceFooter(ticket.value(QStringLiteral("content")).toString())},
            {QStringLiteral("dateText"), ticketDateText(textOf(ticket.value(QStringLiteral("created_at"))), cat)},
            {QStringLiteral("unseen"), ticketHasUnseenReply(ticket, seen)},
            {QStringLiteral("statusLabel"), statusLabel(status, cat)},
            {QStringLiteral("statusColor"), style.color},
            {QStringLiteral("statusIcon"), style.icon},
        });
    }
    return cards;
}

// An empty map stands for no open conversation, so the view must cope with missing keys.
QVariantMap SupportScreenController::conversationHeader() const
{
    if (!m_selectedTicket)
        return {};
    const AppLocalizations *cat = catalogue();
    const QVariant status = m_selectedTicket->value(QStringLiteral("status"));
    const StatusStyle style = statusStyle(status);
    return {
        {QStringLiteral("title"), QStringLiteral("#") + ticketIdText(*m_selectedTicket)},
        {QStringLiteral("subtitle"), m_selectedTicket->value(QStringLiteral("subject")).toString()},
        {QStringLiteral("dateText"), ticketDateText(textOf(m_selectedTicket->value(QStringLiteral("created_at"))), cat)},
        {QStringLiteral("statusLabel"), statusLabel(status, cat)},
        {QStringLiteral("statusColor"), style.color},
        {QStringLiteral("statusIcon"), style.icon},
    };
}

QVariantList SupportScreenController::messageItems() const
{
    const AppLocalizations *cat = catalogue();
    QVariantList items;
    for (const QVariant &item : m_messages) {
        const QVariantMap message = item.toMap();
        const QVariant from = message.value(QStringLiteral("from"));
        // A message without a sender counts as the user's own; any sender other than "user" is
        // shown as the other side.
        items.append(QVariantMap{
            {QStringLiteral("own"), !isPresent(from) || from.toString() == QLatin1String("user")},
            {QStringLiteral("txt"), message.value(QStringLiteral("txt")).toString()},
            {QStringLiteral("timeText"), messageTimeText(textOf(message.value(QStringLiteral("time"))), cat)},
        });
    }
    return items;
}

QMap<QString, QString> SupportScreenController::lastSeenMap() const
{
    const AppDataStore *store = appDataStore();
    return store ? store->ticketLastSeen() : QMap<QString, QString>();
}

void SupportScreenController::setTabIndex(int index)
{
    // There are two tabs, 0 and 1. An index outside them is ignored rather than clamped.
    if (index < 0 || index > 1 || index == m_tabIndex)
        return;
    m_tabIndex = index;
    Q_EMIT tabIndexChanged();
}

RefreshHandler SupportScreenController::refreshHandler()
{
    // The handler is kept by others and may be called after this screen is gone. It holds a
    // guarded pointer for that reason and reads it only before it waits.
    QPointer<SupportScreenController> self(this);
    return RefreshHandler([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto load = self->loadTickets(true);
        co_await load;
    });
}

QString SupportScreenController::listState() const
{
    // The order sets the priority: tickets on hand stay visible during a reload and after a
    // failure. The loading, failed and empty states appear only when there is nothing to list.
    if (!m_tickets.isEmpty())
        return QStringLiteral("list");
    if (m_isLoadingTickets)
        return QStringLiteral("loading");
    return m_loadFailed ? QStringLiteral("failed") : QStringLiteral("empty");
}

// --- Actions ---

void SupportScreenController::viewShown()
{
    // Only the first showing loads. Later ones return here, and a fresh list then needs refresh,
    // retry or a settled send.
    if (m_disposed || m_firstShown)
        return;
    m_firstShown = true;
    watchStore(appDataStore());
    loadTickets();
}

void SupportScreenController::openTicketAt(int index)
{
    // The index comes from the view, whose cards may be older than m_tickets, so it is checked
    // against the present list.
    if (index < 0 || index >= m_tickets.size())
        return;
    appHaptics().lightImpact();
    openTicket(m_tickets.at(index).toMap());
}

void SupportScreenController::onBack()
{
    appHaptics().lightImpact();
    // Back has two levels: it first leaves the conversation, and only from the list does it leave
    // the screen.
    if (m_selectedTicket) {
        closeTicket();
        return;
    }
    if (m_navigator)
        m_navigator->pop();
}

void SupportScreenController::refresh()
{
    if (m_selectedTicket)
        refreshSelectedTicket(true);
    else
        loadTickets(true);
}

void SupportScreenController::retry()
{
    // The failure is told this time because the user asked; a load already under way makes the tap
    // do nothing.
    if (!m_isLoadingTickets)
        loadTickets(true);
}

void SupportScreenController::submit()
{
    submitTicket();
}

void SupportScreenController::send()
{
    sendReply();
}

// Ends all outside influence on the screen and may be called more than once; the destructor calls
// it again. The flag goes first so that the guards in the other methods hold from here on.
void SupportScreenController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    stopAutoRefresh();
    disconnect(m_storeConnection);
    for (const QMetaObject::Connection &c : std::as_const(m_settlementConnections))
        disconnect(c);
    // Coroutines still waiting compare their tokens after they resume, so invalidating both makes
    // them stop before they write results or show messages.
    m_liveness.invalidate();
    m_conversation.invalidate();
}

void SupportScreenController::showError(const QString &text)
{
    if (!m_disposed)
        ZelMessenger::showError(this, text);
}

void SupportScreenController::setTickets(const QVariantList &tickets)
{
    // Two signals, because the list feeds more than the cards: listState depends on whether
    // m_tickets is empty.
    m_tickets = tickets;
    Q_EMIT ticketsChanged();
    Q_EMIT stateChanged();
}

void SupportScreenController::showConnectionError()
{
    showError(english(catalogue(), &AppLocalizations::unableToConnectToServer, "Unable to connect to server"));
}

// Stores m_tickets as it stands, so it has to run after the list was changed. It is called only
// with lists that came from the service or had a confirmed send added.
void SupportScreenController::cacheTickets()
{
    if (AppDataStore *store = appDataStore())
        store->setCachedSupportTickets(m_tickets);
}

// --- The list ---

QCoro::Task<> SupportScreenController::loadTickets(bool userAsked)
{
    // The last known list first: an outage must not read as having no tickets. The
    // store holds the signed-in account's own (it clears another account's).
    if (m_tickets.isEmpty() && !m_disposed) {
        const AppDataStore *store = appDataStore();
        // An empty cached list is not taken over, so the loading state shows instead of a claim
        // that there are no tickets.
        if (const auto cached = store ? store->supportTickets() : std::nullopt; cached && !cached->isEmpty())
            setTickets(*cached);
    }
    QPointer<ApiProvider> provider(apiProvider());
    // Without a provider the cached tickets, if any, remain on show and nothing is reported.
    if (!provider) {
        setFlag(m_isLoadingTickets, false);
        co_return;
    }
    const Liveness::Token alive = m_liveness.token();
    QPointer<SupportScreenController> self(this);
    using Tickets = std::optional<QVariantList>;
    // Captures the guarded provider and not this object, because the call may run on after the
    // runner has given up and the screen has gone.
    auto call = [provider]() { return ticketsOf(provider); };
    // The runner switches the loading flag through this and may do so late; both the object and
    // its token are tested before the member is touched.
    auto loading = [self, alive](bool on) {
        if (self && alive)
            self->setFlag(self->m_isLoadingTickets, on);
    };
    auto run = ApiCallRunner::run<Tickets>(call, this, loading);
    const ApiResult<Tickets> result = co_await run;
    // The pointer is tested first: once the object is destroyed, no member may be read after this
    // wait.
    if (!self || !alive)
        co_return;
    // A failed request keeps what the list and the cache hold (never an empty list over
    // them): the cache feeds the profile's dot, and "No tickets yet" would be wrong.
    if (!result.success || !result.data || !*result.data) {
        m_loadFailed = true;
        Q_EMIT stateChanged();
        // The runner told its own time-out.
        if (result.success && (userAsked || !m_tickets.isEmpty()))
            showConnectionError();
        co_return;
    }
    m_loadFailed = false;
    // Two dereferences: the outer optional is the runner's data, the inner one the provider's
    // answer. Both were checked above.
    setTickets(**result.data);
    cacheTickets();
}

// --- The conversation ---

void SupportScreenController::openTicket(const QVariantMap &ticket)
{
    if (m_disposed)
        return;
    // Tokens of the previous conversation lapse first, so a reload or a reply still on its way for
    // it cannot write into this one.
    m_conversation.invalidate();
    // The order matters: the text in the box is parked under the old ticket's id before
    // m_selectedTicket changes, and the new ticket's draft is fetched after it.
    parkDraft();
    m_selectedTicket = ticket;
    takeDraft();
    m_isLoadingMessages = true;
    Q_EMIT stateChanged();
    Q_EMIT conversationChanged();

    // The only place that asks for diagnostics; the timer's reloads go without them, which keeps
    // the log to one set of lines for each opening.
    m_messages = conversationMessages(ticket, true);
    m_isLoadingMessages = false;
    Q_EMIT stateChanged();
    Q_EMIT conversationChanged();
    markSeen(ticket);
    startAutoRefresh();
    Q_EMIT scrollToBottomRequested();
}

void SupportScreenController::parkDraft()
{
    if (!m_selectedTicket)
        return;
    const QString id = ticketIdText(*m_selectedTicket);
    // An empty box also removes an older draft, so a text the user deleted does not come back when
    // the ticket is opened again.
    if (m_reply.isEmpty())
        m_drafts.remove(id);
    else
        m_drafts.insert(id, m_reply);
}

void SupportScreenController::takeDraft()
{
    // Taking removes the entry, so a draft lives either in the box or in m_drafts, not in both.
    // With no ticket selected the draft is empty, and that clears the box.
    const QString draft = m_selectedTicket ? m_drafts.take(ticketIdText(*m_selectedTicket)) : QString();
    if (draft == m_reply)
        return;
    m_reply = draft;
    Q_EMIT formChanged();
}

// Removes a text that has been sent, wherever it is now: parked under its ticket or back in the
// box. Both are compared trimmed, as the sent text was; a draft that was changed since stays.
void SupportScreenController::dropSentDraft(const QString &idText, const QString &sent)
{
    const auto parked = m_drafts.constFind(idText);
    if (parked != m_drafts.constEnd() && parked->trimmed() == sent)
        m_drafts.erase(parked);
    // Gone and back to that ticket: the box holds the sent text again.
    if (m_selectedTicket && ticketIdText(*m_selectedTicket) == idText && m_reply.trimmed() == sent) {
        m_reply.clear();
        Q_EMIT formChanged();
    }
}

void SupportScreenController::closeTicket()
{
    stopAutoRefresh();
    m_conversation.invalidate();
    // Parking needs the ticket's id and so comes before the reset; takeDraft comes after it, finds
    // no ticket and empties the box.
    parkDraft();
    m_selectedTicket.reset();
    takeDraft();
    m_messages = QVariantList();
    Q_EMIT conversationChanged();
    Q_EMIT stateChanged();
    // The list's dots read the seen times again.
    Q_EMIT ticketsChanged();
}

// Stopping first restarts the interval, so a newly opened ticket is not reloaded early on the
// previous ticket's timing.
void SupportScreenController::startAutoRefresh()
{
    m_autoRefresh.stop();
    m_autoRefresh.start();
}

void SupportScreenController::stopAutoRefresh()
{
    m_autoRefresh.stop();
}

// There is no call for a single ticket here: the whole list is loaded and the open ticket is
// picked out of it. Called by the timer without a spinner and by the user with one.
QCoro::Task<> SupportScreenController::refreshSelectedTicket(bool showSpinner)
{
    QPointer<ApiProvider> provider(apiProvider());
    if (!m_selectedTicket || m_disposed || !provider)
        co_return;
    const Liveness::Token alive = m_liveness.token();
    const Liveness::Token conversation = m_conversation.token();
    QPointer<SupportScreenController> self(this);
    if (showSpinner)
        setFlag(m_isRefreshingTicket, true);
    // Starts as failed so that an exception counts as one. An answer that lacks the open ticket is
    // not a failure; it just changes nothing.
    bool failed = true;
    try {
        auto load = provider->loadSupportTickets();
        const std::optional<QVariantList> answer = co_await load;
        failed = !answer;
        // The test of self comes first because the others are skipped when it fails, and
        // m_selectedTicket may be read only while the object lives. An answer for a conversation
        // left meanwhile is dropped, list included.
        if (self && alive && conversation && answer && m_selectedTicket) {
            for (const QVariant &ticket : *answer) {
                if (!sameTicket(ticket, *m_selectedTicket))
                    continue;
                // List and cache change only when the open ticket is found in the answer, and
                // before the conversation does, so the card and the messages come from the same
                // data.
                setTickets(*answer);
                cacheTickets();
                applyRefreshedTicket(ticket.toMap());
                break;
            }
        }
    } catch (const std::exception &error) {
        qCDebug(lcSupportScreen) << "Error refreshing ticket:" << error.what();
    } catch (...) {
        qCDebug(lcSupportScreen) << "Error refreshing ticket: unknown";
    }
    // Asked for, a failure is told; the timer's stays quiet.
    if (showSpinner && self && alive) {
        if (failed)
            showConnectionError();
        setFlag(m_isRefreshingTicket, false);
    }
}

// Takes over a newer state of the open ticket, leaving the conversation untouched when nothing in
// it is new. This avoids rebuilding the messages at each tick of the timer.
void SupportScreenController::applyRefreshedTicket(const QVariantMap &ticket)
{
    const QVariantList fresh = conversationMessages(ticket, false);
    const auto sameMessage = [](const QVariantMap &a, const QVariantMap &b) {
        for (const char *key : {"txt", "from", "time"}) {
            if (a.value(QLatin1String(key)) != b.value(QLatin1String(key)))
                return false;
        }
        return true;
    };
    // Same count and same last message count as unchanged. Equal sizes make m_messages.last()
    // valid whenever fresh is not empty. A reply added locally carries the device's time, so the
    // service's copy can differ and replace it.
    if (fresh.size() == m_messages.size()
        && (fresh.isEmpty() || sameMessage(fresh.last().toMap(), m_messages.last().toMap())))
        return;
    if (m_disposed)
        return;
    const qsizetype before = m_messages.size();
    m_selectedTicket = ticket;
    m_messages = fresh;
    Q_EMIT conversationChanged();
    markSeen(ticket);
    // Scrolls only when messages were added. A replaced last message, with the count unchanged,
    // leaves the reader's place alone.
    if (fresh.size() > before)
        Q_EMIT scrollToBottomRequested();
}

void SupportScreenController::markSeen(const QVariantMap &ticket)
{
    const QString id = ticketIdText(ticket);
    AppDataStore *store = appDataStore();
    if (id.isEmpty() || m_disposed || !store)
        return;
    // The latest support reply sets the seen time; without one it is the present moment. It is
    // stored in UTC, so that stored times do not depend on the device's time zone.
    const DateTime seen = latestSupportReplyTime(ticket).value_or(nowUtc());
    store->markTicketSeen(id, seen.toUtc().toIso8601());
}

// Builds the conversation with the ticket's own text as its first message, followed by the
// responses in their given order. A ticket with three responses gives four messages, so the result
// is not empty even for a ticket without any.
QVariantList SupportScreenController::conversationMessages(const QVariantMap &ticket, bool diagnostics)
{
    QVariantList messages;
    messages.append(QVariantMap{
        {QStringLiteral("from"), QStringLiteral("user")},
        {QStringLiteral("time"), ticket.value(QStringLiteral("created_at"))},
        {QStringLiteral("txt"), stripDeviceFooter(ticket.value(QStringLiteral("content")).toString())},
    });
    if (const std::optional<QVariantList> responses = responsesOf(ticket, diagnostics)) {
        for (const QVariant &item : *responses) {
            // Entries that are not maps are skipped, because the views and the comparison read
            // each message by key.
            if (item.typeId() == QMetaType::QVariantMap)
                messages.append(item);
        }
    }
    if (diagnostics)
        qCDebug(lcSupportScreen).noquote() << "[SUPPORT DEBUG] total messages:" << messages.size();
    return messages;
}

QString SupportScreenController::stripDeviceFooter(const QString &text)
{
    return stripTicketDeviceFooter(text);
}

SupportScreenController::StatusStyle SupportScreenController::statusStyle(const QVariant &status)
{
    // Lower-cased for the comparison, so the service's spelling in capitals finds the same style.
    // An unlisted status gets the grey one at the end.
    const QString s = statusOf(status).toLower();
    if (s == QLatin1String("open"))
        return {QStringLiteral("#4CAF50"), QStringLiteral("dot-circle")};
    if (s == QLatin1String("admin_responded"))
        return {QStringLiteral("#2196F3"), QStringLiteral("headset")};
    if (s == QLatin1String("user_responded"))
        return {QStringLiteral("#FF9800"), QStringLiteral("hourglass")};
    if (s == QLatin1String("closed"))
        return {QStringLiteral("#E53935"), QStringLiteral("close")};
    return {QStringLiteral("#9E9E9E"), QStringLiteral("help-circle")};
}

QString SupportScreenController::statusLabel(const QVariant &status, const AppLocalizations *cat)
{
    const QString s = statusOf(status);
    const QString lower = s.toLower();
    if (lower == QLatin1String("open"))
        return english(cat, &AppLocalizations::ticketStatusOpen, "OPEN");
    if (lower == QLatin1String("admin_responded"))
        return english(cat, &AppLocalizations::ticketStatusResponded, "RESPONDED");
    if (lower == QLatin1String("user_responded"))
        return english(cat, &AppLocalizations::ticketStatusPending, "PENDING");
    if (lower == QLatin1String("closed"))
        return english(cat, &AppLocalizations::ticketStatusClosed, "CLOSED");
    // A status that is not known here is still shown, in capitals: "on_hold" reads "ON_HOLD".
    return s.toUpper();
}

QString SupportScreenController::ticketDateText(const std::optional<QString> &time, const AppLocalizations *cat)
{
    if (!time)
        return {};
    try {
        // A time that cannot be parsed throws, and the raw text is then shown instead of nothing.
        return ageText(parseServerTime(time), cat, true);
    } catch (...) {
        return *time;
    }
}

QString SupportScreenController::messageTimeText(const std::optional<QString> &time, const AppLocalizations *cat)
{
    if (!time)
        return {};
    // Shortens fractions of a second to six digits: ".123456789Z" becomes ".123456Z". Exactly six
    // digits do not match and stay as they are. Static, so that the pattern is compiled once and
    // not for each message.
    static const QRegularExpression longFraction(QStringLiteral("\\.(\\d{6})\\d+"));
    QString cut = *time;
    cut.replace(longFraction, QStringLiteral(".\\1"));
    try {
        // Messages do not use the date form, so an old one reads "40d ago" where a card shows the
        // date. On failure the uncut text is returned.
        return ageText(parseServerTime(cut), cat, false);
    } catch (...) {
        return *time;
    }
}

// --- Sending ---

QCoro::Task<> SupportScreenController::submitTicket()
{
    // Two guards against double tickets: the throttle limits taps to one a second, and
    // submitBlocked covers a request under way or one whose outcome is open.
    if (!TapThrottle::allow(QStringLiteral("support_submit"), 1s) || submitBlocked() || m_disposed)
        co_return;
    const AppLocalizations *cat = catalogue();
    // The trimmed texts are used for the checks, for the request and for the settlement, so that
    // spaces alone do not pass as content.
    const QString subject = m_subject.trimmed();
    const QString content = m_content.trimmed();
    if (subject.isEmpty() || content.isEmpty()) {
        showError(english(cat, &AppLocalizations::pleaseFillInAllRequiredFields, "Please fill in all required fields"));
        co_return;
    }
    if (subject.size() < kSubjectMin) {
        showError(english(cat, &AppLocalizations::subjectAtLeast5Characters, "Subject must be at least 5 characters"));
        co_return;
    }
    QPointer<ApiProvider> provider(apiProvider());
    if (!provider) {
        showError(english(cat, &AppLocalizations::serviceUnavailable, "Service unavailable"));
        co_return;
    }
    setFlag(m_isSubmitting, true);
    const Liveness::Token alive = m_liveness.token();
    QPointer<SupportScreenController> self(this);
    // Taken before the request goes out, together with the ids already listed. If no answer comes,
    // the settlement receives what was known before the send, not what a later load brought.
    const qint64 sentAt = appClock().wallMicros();
    QSet<QString> knownIds;
    for (const QVariant &ticket : std::as_const(m_tickets))
        knownIds.insert(ticketIdText(ticket.toMap()));
    std::optional<QVariantMap> created;
    std::optional<QString> refusal;
    bool untold = false;
    try {
        // A time-out ends this wait but does not prove that the ticket was not made, so it counts
        // as untold, just as the provider's own SendUntold does. Other exceptions are refusals
        // with a text.
        created = co_await withTimeout(submitTo(provider, subject, content), ApiCallRunner::kLimit);
    } catch (const TimeoutError &) {
        untold = true;
    } catch (const ApiProvider::SendUntold &) {
        untold = true;
    } catch (...) {
        refusal = ApiCallRunner::userMessageFor(std::current_exception());
    }
    if (!self || !alive)
        co_return;
    setFlag(m_isSubmitting, false);
    // No answer is no refusal: the ticket may stand, and a second one must not follow
    // until the service's list settles it.
    if (untold) {
        // The provider was not held during the wait and can be gone by now. Watching the
        // settlements comes before the hand-over, so the new one's signals reach this screen.
        if (provider) {
            watchSettlements();
            provider->settlements().ticket(subject, content, knownIds, sentAt)->readRecords();
        }
        co_return;
    }
    if (refusal) {
        onSubmitFailed(*refusal);
        co_return;
    }
    ApiCallRunner::banners().showSuccess(this, submittedText());
    onSubmitSucceeded(created);
}

QString SupportScreenController::submittedText() const
{
    return english(catalogue(), &AppLocalizations::supportRequestSubmittedSuccessfully,
                   "Your support request has been submitted successfully");
}

void SupportScreenController::onSubmitSucceeded(const std::optional<QVariantMap> &ticket)
{
    if (m_disposed)
        return;
    // The service made it: the form empties even when its answer lacks the ticket, which
    // the list then shows, so nothing invites a second one.
    m_subject.clear();
    m_content.clear();
    Q_EMIT formChanged();
    if (ticket) {
        // The new ticket goes to the front of a copy, and setTickets then replaces the list and
        // signals the change once.
        QVariantList tickets = m_tickets;
        tickets.prepend(*ticket);
        setTickets(tickets);
        cacheTickets();
    } else {
        loadTickets();
    }
    setTabIndex(0);
}

void SupportScreenController::onSubmitFailed(const QString &text)
{
    const AppLocalizations *cat = catalogue();
    // Asked before the validation test because a text can fit both: "wait at least 5 minutes"
    // contains "at least" but has to be shown as a waiting time.
    if (isRateLimitMessage(text)) {
        showRateLimitMessage(text);
        return;
    }
    if (isValidationMessage(text)) {
        // Only validation texts may show the service's own words, and only when something is left
        // after the prefixes are removed.
        const std::optional<QString> detail = validationDetail(text);
        showError(detail && !detail->isEmpty() ? *detail
                                              : english(cat, &AppLocalizations::somethingWentWrong, "Something went wrong"));
        return;
    }
    showError(english(cat, &AppLocalizations::somethingWentWrong, "Something went wrong"));
}

QCoro::Task<> SupportScreenController::sendReply()
{
    // One reply at a time, whichever key or button asks, and none while one's outcome
    // is not known.
    if (replyBlocked() || m_disposed)
        co_return;
    const QString text = m_reply.trimmed();
    if (text.isEmpty() || !m_selectedTicket)
        co_return;
    const AppLocalizations *cat = catalogue();
    // Checked against the status held locally, which can be out of date; the service's own refusal
    // of a closed ticket is handled again below.
    if (m_selectedTicket->value(QStringLiteral("status")).toString().toLower() == QLatin1String("closed")) {
        showError(english(cat, &AppLocalizations::ticketClosedOpenNewOne, "This ticket is closed. Please open a new one."));
        co_return;
    }
    setFlag(m_isSendingReply, true);
    // Two tokens with different scopes: alive covers the screen, conversation covers the ticket
    // now open. The outcome is told as long as the screen lives, but the messages change only if
    // the ticket was not left.
    const Liveness::Token alive = m_liveness.token();
    const Liveness::Token conversation = m_conversation.token();
    QPointer<SupportScreenController> self(this);
    QPointer<ApiProvider> provider(apiProvider());
    if (provider) {
        const QVariant id = m_selectedTicket->value(QStringLiteral("id"));
        const QString idText = ticketIdText(*m_selectedTicket);
        const qint64 sentAt = appClock().wallMicros();
        // Counts the user's replies that already have this text, so that repeating an earlier
        // message, such as "thanks", is not taken for the proof that this one arrived.
        const int knownReplies = userRepliesWithText(*m_selectedTicket, text);
        bool sent = false;
        bool untold = false;
        QString error;
        try {
            auto reply = provider->replyToTicket(id.toLongLong(), text);
            const QVariantMap answer = co_await reply;
            sent = answer.value(QStringLiteral("success")).toBool();
            // Success outranks the untold mark. An exception sets neither, so it ends in the
            // general error below.
            untold = !sent && answer.value(QStringLiteral("untold")).toBool();
            error = answer.value(QStringLiteral("error")).toString();
        } catch (...) {
            sent = false;
        }
        if (self && alive) {
            // The sending flag drops before the settlement is opened; from then on the open
            // settlement stands for the reply whose outcome is not known.
            if (untold) {
                // Not a failure: the reply may stand. The box keeps it, unsent again.
                setFlag(m_isSendingReply, false);
                if (provider) {
                    watchSettlements();
                    provider->settlements().reply(idText, text, knownReplies, sentAt)->readRecords();
                }
                co_return;
            }
            if (sent) {
                // Left meanwhile: the reply shows with the next load of the list.
                if (conversation && m_selectedTicket && ticketIdText(*m_selectedTicket) == idText) {
                    // Put together here with the device's time, so it shows at once; a later
                    // reload brings the service's own copy.
                    appendSentReply({{QStringLiteral("from"), QStringLiteral("user")},
                                     {QStringLiteral("time"), nowUtc().toIso8601()},
                                     {QStringLiteral("txt"), text}});
                    cacheTickets();
                    m_reply.clear();
                    Q_EMIT formChanged();
                    Q_EMIT scrollToBottomRequested();
                } else {
                    dropSentDraft(idText, text);
                }
            } else if (error.isEmpty()) {
                showError(english(cat, &AppLocalizations::somethingWentWrong, "Something went wrong"));
            } else if (isRateLimitMessage(error)) {
                showRateLimitMessage(error);
            } else if (error.toLower().contains(QLatin1String("closed"))) {
                showError(english(cat, &AppLocalizations::ticketClosedOpenNewOne, "This ticket is closed. Please open a new one."));
            } else {
                showError(english(cat, &AppLocalizations::somethingWentWrong, "Something went wrong"));
            }
        }
    }
    if (self && alive)
        setFlag(m_isSendingReply, false);
}

// Adds the reply in three places that have to agree: the messages on show, the selected ticket and
// its entry in m_tickets. If the ticket is no longer in the list, only the messages change.
void SupportScreenController::appendSentReply(const QVariantMap &message)
{
    if (!m_selectedTicket)
        return;
    m_messages.append(message);
    QVariantList tickets = m_tickets;
    if (const std::optional<QVariantMap> updated = appendReplyToTicket(tickets, ticketIdText(*m_selectedTicket), message)) {
        m_selectedTicket = *updated;
        setTickets(tickets);
    }
    Q_EMIT conversationChanged();
}

std::optional<QVariantMap> SupportScreenController::appendReplyToTicket(QVariantList &tickets, const QString &idText,
                                                                        const QVariantMap &message)
{
    // The loop holds a reference, so writing to item changes the caller's list. The first ticket
    // with the id is updated, and its new state is also returned.
    for (QVariant &item : tickets) {
        QVariantMap ticket = item.toMap();
        if (idText.isEmpty() || ticketIdText(ticket) != idText)
            continue;
        QVariantList responses;
        const QVariant value = ticket.value(QStringLiteral("responses"));
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
            const std::optional<Json> parsed = json::parseBounded(value.toString());
            if (parsed && parsed->is_array()
                && std::all_of(parsed->begin(), parsed->end(), [](const Json &m) { return m.is_object(); }))
                responses = json::toVariant(*parsed).toList();
        } else if (value.typeId() == QMetaType::QVariantList) {
            for (const QVariant &m : value.toList()) {
                if (m.typeId() == QMetaType::QVariantMap)
                    responses.append(m);
            }
        }
        responses.append(message);
        ticket.insert(QStringLiteral("responses"), responses);
        item = ticket;
        return ticket;
    }
    return std::nullopt;
}

// --- Sends whose answer did not come ---

MoneySettlement *SupportScreenController::openSend(bool reply) const
{
    ApiProvider *provider = apiProvider();
    if (!provider)
        return nullptr;
    if (!reply)
        return provider->settlements().open(MoneySettlement::Kind::ticket);
    return m_selectedTicket ? provider->settlements().open(MoneySettlement::Kind::reply, ticketIdText(*m_selectedTicket))
                            : nullptr;
}

// Empty means that no send is open. Before the first read of the records it is "checking"; after a
// read that did not settle it, "unknown".
QString SupportScreenController::outcomeOf(const MoneySettlement *send)
{
    if (!send)
        return {};
    return send->reads() == 0 ? QStringLiteral("checking") : QStringLiteral("unknown");
}

QString SupportScreenController::ticketOutcome() const
{
    return outcomeOf(openSend(false));
}

QString SupportScreenController::replyOutcome() const
{
    return outcomeOf(openSend(true));
}

// Covers both phases of a send: the request on its way, and afterwards the settlement that stays
// open when no answer came.
bool SupportScreenController::submitBlocked() const
{
    return m_isSubmitting || openSend(false) != nullptr;
}

QString SupportScreenController::outcomeUnknownText() const
{
    return english(catalogue(), &AppLocalizations::sendOutcomeNotKnownYet,
                   "We could not confirm whether this was sent. We will check again once the server can be reached.");
}

// Ends the hold on the form or the reply box. A dropped send is not reported, and other kinds of
// settlement go by untouched, since the provider's settlements are shared.
void SupportScreenController::sendSettled(MoneySettlement *send)
{
    if (m_disposed || !send || send->outcome() == MoneySettlement::Outcome::dropped
        || (send->kind() != MoneySettlement::Kind::ticket && send->kind() != MoneySettlement::Kind::reply))
        return;
    // Shown: this screen tells it, with what it means for the form and the conversation.
    send->markTold();
    const AppLocalizations *cat = catalogue();
    const bool made = send->outcome() == MoneySettlement::Outcome::taken;
    if (send->kind() == MoneySettlement::Kind::ticket) {
        if (made) {
            // The text goes, unless the user has written another since.
            if (m_subject.trimmed() == send->subject() && m_content.trimmed() == send->text()) {
                m_subject.clear();
                m_content.clear();
                Q_EMIT formChanged();
            }
            ApiCallRunner::banners().showSuccess(this, submittedText());
            setTabIndex(0);
            showSettledList(*send);
        } else {
            // Not made within the window: the form, still as typed, may send it again.
            showError(english(cat, &AppLocalizations::somethingWentWrong, "Something went wrong"));
        }
    } else if (made) {
        dropSentDraft(send->orderId(), send->text());
        showSettledList(*send);
        if (m_selectedTicket && ticketIdText(*m_selectedTicket) == send->orderId()) {
            // Looks for the ticket in the records that settled the send, which saves another
            // request. If it is not among them, a quiet reload fetches it.
            const auto shown = std::find_if(send->records().cbegin(), send->records().cend(), [&](const QVariant &t) {
                return ticketIdText(t.toMap()) == send->orderId();
            });
            if (shown != send->records().cend())
                applyRefreshedTicket(shown->toMap());
            else
                refreshSelectedTicket(false);
        }
    } else {
        showError(english(cat, &AppLocalizations::somethingWentWrong, "Something went wrong"));
    }
    Q_EMIT stateChanged();
}

void SupportScreenController::showSettledList(const MoneySettlement &send)
{
    // The list that showed the send is the freshest there is; without one, it is read.
    if (send.records().isEmpty()) {
        loadTickets();
        return;
    }
    // Records that were read show that the service could be reached, so an earlier failed state no
    // longer applies.
    m_loadFailed = false;
    setTickets(send.records());
    cacheTickets();
}

// --- Refusals ---

bool SupportScreenController::isRateLimitMessage(const QString &text)
{
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("toomanyrequests"))
        || (lower.contains(QLatin1String("wait")) && lower.contains(QLatin1String("minute")))
        || lower.contains(QLatin1String("one ticket per day")) || lower.contains(QLatin1String("try again tomorrow"));
}

bool SupportScreenController::isDailyLimitMessage(const QString &text)
{
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("one ticket per day")) || lower.contains(QLatin1String("try again tomorrow"));
}

std::optional<int> SupportScreenController::waitMinutesIn(const QString &text)
{
    // Takes the first number directly followed by "minute": "wait 5 minutes" gives 5. Text in
    // between, as in "5 more minutes", does not match.
    static const QRegularExpression minutes(QStringLiteral("(\\d+)\\s*minute"));
    const QRegularExpressionMatch match = minutes.match(text.toLower());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // A number too large for an int fails the conversion and gives none, so the caller falls back
    // to the general request to wait.
    const int n = match.captured(1).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString SupportScreenController::rateLimitText(const QString &text, const AppLocalizations *cat)
{
    // The daily limit comes first, so a text that also names minutes still gets the advice to try
    // again tomorrow.
    if (isDailyLimitMessage(text))
        return english(cat, &AppLocalizations::oneTicketPerDayTryTomorrow,
                       "You can only create one ticket per day. Please try again tomorrow");
    if (const std::optional<int> minutes = waitMinutesIn(text))
        return cat ? cat->pleaseWaitBeforeSendingMessage(*minutes)
                   : QStringLiteral("Please wait %1 minutes before sending another message").arg(*minutes);
    return english(cat, &AppLocalizations::pleaseWait, "Please wait");
}

void SupportScreenController::showRateLimitMessage(const QString &text)
{
    showError(rateLimitText(text, catalogue()));
}

bool SupportScreenController::isValidationMessage(const QString &text)
{
    const QString lower = text.toLower();
    // "characters" and "at least" are broad, which is why onSubmitFailed rules out rate limits
    // before it asks here.
    return lower.contains(QLatin1String("badrequest")) || lower.contains(QLatin1String("must be between"))
        || lower.contains(QLatin1String("at least")) || lower.contains(QLatin1String("characters"));
}

// Strips up to two prefixes that end in a colon and a space: "BadRequest: 400: Too short" gives
// "Too short", and "Error: Too short" gives the same. Later separators stay, so "a: b: c: d" gives
// "c: d". Without a separator there is no detail, and nothing after the last one gives an empty
// text.
std::optional<QString> SupportScreenController::validationDetail(const QString &text)
{
    const QString separator = QStringLiteral(": ");
    const qsizetype first = text.indexOf(separator);
    if (first < 0)
        return std::nullopt;
    QString rest = text.mid(first + separator.size());
    const qsizetype second = rest.indexOf(separator);
    if (second >= 0)
        rest = rest.mid(second + separator.size());
    return rest;
}
