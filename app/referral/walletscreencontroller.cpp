#include "walletscreencontroller.h"

#include "apicallrunner.h"
#include "moneysettlement.h"
#include "apiclient.h"
#include "applocalizations.h"
#include "views/dialogresult.h"
#include "endpoints.h"
#include "haptics.h"
#include "localizationscope.h"
#include "money.h"
#include "referralmodels.h"
#include "statescope.h"
#include "variantnumbers.h"
#include "wallettransaction.h"
#include "zelmessenger.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A catalogue message, or its English text while no localisation scope serves the place.
#define TEXT(c, getter, english) ((c) ? (c)->getter() : QStringLiteral(english))

namespace {

QCoro::Task<bool> finished(QCoro::Task<void> task)
{
    co_await task;
    co_return true;
}

QCoro::Task<> reloadVia(QPointer<WalletScreenController> controller)
{
    if (controller)
        co_await controller->reload(true);
}

const QString kCode = QStringLiteral("code");
const QString kMessage = QStringLiteral("message");
const QString kSaid = QStringLiteral("said");

// PUT "/wallet" once on the provider's client: an endpoint first when none is known,
// then the provider's token and the room id. The answer's code and message, and what it
// says about the money ("said": a MoneyAnswer).
QCoro::Task<QVariantMap> sendWithdrawal(ApiClient *client, QString token, WithdrawRequest request)
{
    try {
        if (!client->hasEndpoint()) {
            auto discovering = client->ensureEndpoint();
            co_await discovering;
        }
        client->setAuthToken(token);
        client->applyRoomId();
        auto withdrawing = WalletApi(*client).withdraw(std::move(request));
        const ApiResponse<Json> answer = co_await withdrawing;
        co_return QVariantMap{{kCode, answer.code}, {kMessage, answer.message}, {kSaid, int(moneyAnswerOf(answer))}};
    } catch (const std::exception &e) {
        // No endpoint to send it to: it never left.
        co_return QVariantMap{{kCode, -1}, {kMessage, QString::fromUtf8(e.what())}, {kSaid, int(MoneyAnswer::unsent)}};
    }
}

MoneyAnswer saidOf(const QVariantMap &result)
{
    return MoneyAnswer(result.value(kSaid).toInt());
}

} // namespace

WalletScreenController::WalletScreenController(QObject *parent) : QObject(parent) {}

WalletScreenController::~WalletScreenController() = default;

ApiProvider *WalletScreenController::apiProvider() const
{
    return m_providerWatch.provider();
}

void WalletScreenController::setApiProvider(ApiProvider *provider)
{
    if (m_providerWatch.give(provider))
        Q_EMIT providerChanged();
}

namespace {

// The balance card's state: known figures, or why there are none.
QString balanceStateOf(const ApiProvider *p)
{
    if (!p)
        return QStringLiteral("none");
    const LoadMark &mark = p->walletLoad();
    if (mark.known)
        return QStringLiteral("known");
    if (!p->isLoggedIn())
        return QStringLiteral("none");
    return mark.unknownAfterFailure() ? QStringLiteral("failed") : QStringLiteral("loading");
}

} // namespace

void WalletScreenController::setNavigator(Navigator *navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void WalletScreenController::setOpener(QObject *opener)
{
    if (m_opener == opener)
        return;
    m_opener = opener;
    Q_EMIT openerChanged();
}

RefreshHandler WalletScreenController::refreshHandler()
{
    QPointer<WalletScreenController> self(this);
    return RefreshHandler([self]() { return reloadVia(self); });
}

const AppLocalizations *WalletScreenController::catalogue() const
{
    return catalogueOf(this);
}

// ---- the snapshot ----

void WalletScreenController::takeSnapshot()
{
    const ApiProvider *p = apiProvider();
    m_hasProvider = p != nullptr;
    m_balanceState = balanceStateOf(p);
    if (!p || (!p->walletTransactionsLoad().known && !p->isLoggedIn() && p->walletTransactions().isEmpty()))
        m_transactionsState = LoadState::empty;
    else
        m_transactionsState = loadStateOf(p->walletTransactionsLoad(), !p->walletTransactions().isEmpty());
    m_balance = p ? p->walletBalance() : 0;
    m_held = p ? p->heldBalance() : 0;
    m_available = p ? p->availableBalance() : 0;
    m_walletId = p ? p->walletId() : QString();
    m_transactions = p ? p->walletTransactions() : QVariantList();
    m_products = p ? p->products() : QVariantList();
    if (p) {
        connect(&p->settlements(), &MoneySettlements::changed, this, &WalletScreenController::confirmingChanged,
                Qt::UniqueConnection);
        // What the screen shows of an account goes with it: the next build is empty.
        connect(p, &ApiProvider::accountEnded, this, &WalletScreenController::takeSnapshot, Qt::UniqueConnection);
    }
    Q_EMIT snapshotChanged();
    Q_EMIT confirmingChanged();
}

QString WalletScreenController::confirmingText() const
{
    const AppLocalizations *c = catalogue();
    return TEXT(c, withdrawalBeingConfirmed, "Confirming your withdrawal...");
}

QString WalletScreenController::balanceText() const
{
    return m_balanceState == QLatin1String("known") ? formatAudCents(double(m_balance)) : QStringLiteral("\u2014");
}

QString WalletScreenController::listState() const
{
    // A list known shows what the filter keeps of it, maybe nothing.
    if (m_transactionsState == LoadState::list)
        return shownTransactions().isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
    return loadStateText(m_transactionsState);
}

QString WalletScreenController::currencyLabel() const
{
    return AppConstants::audLabel();
}

QString WalletScreenController::heldText() const
{
    return formatAudCents(double(m_held));
}

QString WalletScreenController::availableText() const
{
    return formatAudCents(double(m_available));
}

QVariantList WalletScreenController::shownTransactions() const
{
    if (m_filter == QLatin1String("all"))
        return m_transactions;
    const bool credits = m_filter == QLatin1String("credit");
    QVariantList out;
    for (const QVariant &entry : m_transactions)
        if (WalletTransaction::isCredit(entry.toMap()) == credits)
            out << entry;
    return out;
}

QVariantList WalletScreenController::rows() const
{
    const AppLocalizations *c = catalogue();
    const ApiProvider *p = apiProvider();
    const ProductNames *names = p ? p->productNames() : nullptr;
    QVariantList out;
    const QVariantList shown = shownTransactions();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QVariantMap t = shown.at(i).toMap();
        const QVariant created = t.value(QStringLiteral("created_at"));
        out << QVariantMap{
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("title"), WalletTransaction::title(c, t, m_products, names)},
            {QStringLiteral("subtitle"),
             timeAgoText(created.isNull() ? std::nullopt : std::optional<QString>(created.toString()))},
            {QStringLiteral("amountText"), WalletTransaction::amountText(t)},
            {QStringLiteral("color"), argbColorText(WalletTransaction::accentColor(t))},
            {QStringLiteral("iconSource"), WalletTransaction::icon(t)},
        };
    }
    return out;
}

QVariantMap WalletScreenController::details(int index) const
{
    const QVariantList shown = shownTransactions();
    if (index < 0 || index >= shown.size())
        return {};
    const QVariantMap t = shown.at(index).toMap();
    const AppLocalizations *c = catalogue();
    const ApiProvider *p = apiProvider();
    const qint64 amount = WalletTransaction::signedAmount(t);
    auto text = [&t](const char *key) {
        const QVariant v = t.value(QLatin1String(key));
        return v.isNull() ? QString() : v.toString();
    };
    const qint64 magnitude = amount == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                                           : std::abs(amount);
    return {
        // Green only above zero: a zero credit is green in the list, red here.
        {QStringLiteral("accent"), argbColorText(amount > 0 ? WalletTransaction::kCreditColor : WalletTransaction::kDebitColor)},
        {QStringLiteral("id"), text("id")},
        {QStringLiteral("type"), WalletTransaction::reasonLabel(c, text("reason"))},
        {QStringLiteral("status"), TEXT(c, completed, "Completed")},
        {QStringLiteral("time"), text("created_at")},
        {QStringLiteral("amount"), formatAudCents(double(magnitude))},
        {QStringLiteral("description"),
         WalletTransaction::title(c, t, m_products, p ? p->productNames() : nullptr)},
    };
}

// ---- lifecycle and taps ----

void WalletScreenController::start()
{
    takeSnapshot();
    reload();
}

void WalletScreenController::rebuild()
{
    takeSnapshot();
}

void WalletScreenController::setFilter(const QString &filter)
{
    appHaptics().selectionClick();
    m_filter = filter;
    takeSnapshot();
}

void WalletScreenController::refresh()
{
    reload(true);
}

void WalletScreenController::retry()
{
    reload(true);
}

void WalletScreenController::back()
{
    appHaptics().lightImpact();
    if (m_navigator)
        m_navigator->pop();
}

void WalletScreenController::dispose()
{
    m_disposed = true;
    m_liveness.invalidate();
}

QCoro::Task<void> WalletScreenController::reload(bool asked)
{
    const Liveness::Token mounted = m_liveness.token();
    QPointer<WalletScreenController> self(this);
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider || !provider->isLoggedIn())
        co_return;
    ApiProvider *p = provider;
    const SessionGuard session(p->apiService());
    ++m_reloads;
    Q_EMIT refreshingChanged();
    auto wallet = ApiCallRunner::guard<bool>([p]() { return finished(p->loadWallet()); }, this, false);
    auto rules = ApiCallRunner::guard<bool>([p]() { return finished(p->loadReferralRules()); }, this, false);
    // With nothing known, a retry shows the loading state at once, not the failure.
    if (mounted)
        takeSnapshot();
    co_await wallet;
    co_await rules;
    if (!self)
        co_return;
    --m_reloads;
    Q_EMIT refreshingChanged();
    if (!mounted)
        co_return;
    takeSnapshot();
    // Both loads are bounded by the runner's limit, so this comes within a request's
    // time-out. The payout settings are the withdrawal's, which tells of them itself.
    if (asked && provider && session.stillCurrent()
        && (provider->walletLoad().failed || provider->walletTransactionsLoad().failed))
        ZelMessenger::showError(this, TEXT(catalogue(), unableToConnectToServer, "Unable to connect to server"));
}

// ---- withdrawal ----

int WalletScreenController::balanceFontSize(double fullSize, double fullWidth, double availableWidth) const
{
    const int full = std::max(1, int(std::lround(fullSize)));
    // Not laid out yet, or it fits: the full size.
    if (fullWidth <= 0 || availableWidth <= 0 || fullWidth <= availableWidth)
        return full;
    // Rounded down, so the smaller text never needs more than the width it was given.
    return std::clamp(int(std::floor(fullSize * availableWidth / fullWidth)), 1, full);
}

qint64 WalletScreenController::minimumWithdrawal(const QVariantMap &payoutSettings)
{
    return wholeCentsOr(payoutSettings.value(QStringLiteral("min_withdraw_config")), kDefaultMinimumWithdrawal);
}

bool WalletScreenController::withdrawalPending() const
{
    const ApiProvider *p = apiProvider();
    return p && p->settlements().withdrawalOpen();
}

bool WalletScreenController::withdrawalConfirming() const
{
    const ApiProvider *p = apiProvider();
    const MoneySettlement *s = p ? p->settlements().open(MoneySettlement::Kind::withdrawal) : nullptr;
    return s && s->readingRecords();
}

QCoro::Task<void> WalletScreenController::withdrawalSettled() const
{
    const ApiProvider *p = apiProvider();
    const QPointer<MoneySettlement> s = p ? p->settlements().open(MoneySettlement::Kind::withdrawal) : nullptr;
    if (!s)
        co_return;
    const SharedTask<MoneySettlement::Outcome> done = s->finished();
    co_await done;
}

void WalletScreenController::withdraw()
{
    appHaptics().lightImpact();
    // An available amount not read is no zero to weigh against the minimum.
    if (m_balanceState != QLatin1String("known")) {
        const AppLocalizations *c = catalogue();
        ZelMessenger::showError(this, TEXT(c, unableToConnectToServer, "Unable to connect to server"));
        return;
    }
    startWithdrawal(m_available);
}

QCoro::Task<void> WalletScreenController::startWithdrawal(qint64 available)
{
    // A withdrawal still open may have taken the balance already.
    if (m_starting || m_dialogOpen || withdrawalPending())
        co_return;
    const Liveness::Token mounted = m_liveness.token();
    const AppLocalizations *c = catalogue();
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider || !provider->isLoggedIn()) {
        ZelMessenger::showError(this, TEXT(c, pleaseLoginToContinue, "Please login to continue"));
        co_return;
    }
    m_starting = true;
    QVariantMap payout = provider->payoutSettings();
    if (payout.isEmpty()) {
        ApiProvider *p = provider;
        auto loading = ApiCallRunner::guard<bool>([p]() { return finished(p->loadReferralRules()); }, this, false);
        co_await loading;
        if (!mounted)
            co_return;
        if (provider)
            payout = provider->payoutSettings();
    }
    m_starting = false;
    c = catalogue();
    if (payout.isEmpty()) {
        ZelMessenger::showError(this, TEXT(c, withdrawalFeeInfoUnavailable,
                                           "Withdrawal fee information not available. Please try again later."));
        co_return;
    }
    const qint64 minimum = minimumWithdrawal(payout);
    if (available < minimum) {
        ZelMessenger::showError(this, TEXT(c, minimumWithdrawalBalance, "Minimum withdrawal balance") +
                                          QStringLiteral(": ") + formatAudCents(double(minimum)));
        co_return;
    }
    if (!m_opener)
        co_return;
    QVariant answer;
    const QVariantMap args{{QStringLiteral("amountCents"), available}, {QStringLiteral("payoutSettings"), payout}};
    if (!QMetaObject::invokeMethod(m_opener, "openWithdrawalDialog", Q_RETURN_ARG(QVariant, answer),
                                   Q_ARG(QVariant, args)))
        co_return;
    auto *result = qobject_cast<DialogResult *>(answer.value<QObject *>());
    if (!result || result->isDone())
        co_return;
    m_dialogOpen = true;
    QPointer<WalletScreenController> self(this);
    connect(result, &DialogResult::finished, this, [self]() {
        if (self)
            self->m_dialogOpen = false;
    });
    connect(result, &QObject::destroyed, this, [self]() {
        if (self)
            self->m_dialogOpen = false;
    });
}

QCoro::Task<void> WalletScreenController::submitWithdrawal(WithdrawalValues values, QPointer<QObject> dialog)
{
    // From here on nothing leans on this screen or the dialog: either may go while the
    // request runs, and its outcome is still told on the root view.
    QPointer<WalletScreenController> screen(this);
    const AppLocalizations *c = dialog ? catalogueOf(dialog) : catalogue();
    const QString submitted = TEXT(c, withdrawalRequestSubmitted, "Withdrawal request submitted successfully");
    const QString failed = TEXT(c, somethingWentWrong, "Something went wrong");
    const QString unreachable = TEXT(c, unableToConnectToServer, "Unable to connect to server");
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider) {
        ZelMessenger::showError(dialog, TEXT(c, serviceUnavailable, "Service unavailable"));
        co_return;
    }
    // One withdrawal of this account at a time, whichever dialog, sign-in or run sent it.
    if (provider->settlements().withdrawalOpen() || m_submitting)
        co_return;
    const std::optional<QString> token = provider->authToken();
    if (!token) {
        ZelMessenger::showError(dialog, TEXT(c, pleaseLoginToContinue, "Please login to continue"));
        co_return;
    }
    const SessionGuard session(provider->apiService());
    // What the wallet showed before: a withdrawal taken shows as a transaction of this
    // amount that was not there. A list not read yet is read first, else every earlier
    // withdrawal of that amount would look new.
    const qint64 amount = provider->availableBalance();
    QVariantList before = provider->walletTransactions();
    if (!provider->walletTransactionsLoad().known) {
        m_submitting = true;
        auto listing = provider->apiService().getWalletTransactions();
        const QVariantMap listed = co_await listing;
        if (screen)
            m_submitting = false;
        if (!provider || !session.stillCurrent())
            co_return;
        const QVariant data = listed.value(QStringLiteral("data"));
        if (listed.value(kCode).toLongLong() != 0 || data.typeId() != QMetaType::QVariantMap) {
            ZelMessenger::showError(dialog, unreachable);
            co_return;
        }
        before = data.toMap().value(QStringLiteral("transactions")).toList();
        if (provider->settlements().withdrawalOpen())
            co_return;
    }
    QSet<QString> known;
    for (const QVariant &t : std::as_const(before))
        known.insert(t.toMap().value(QStringLiteral("id")).toString());
    const WithdrawRequest body{values.name, values.account, values.address, values.city, values.post, values.currency};
    // Open from before the request leaves: a second submit, from any dialog, finds it.
    QPointer<MoneySettlement> settlement =
        provider->settlements().withdrawal(amount, known, [screen, provider, dialog](const MoneySettlement &settled) {
            if (settled.outcome() == MoneySettlement::Outcome::taken && dialog)
                QMetaObject::invokeMethod(dialog, "requestClose");
            settled.tell(dialog ? dialog.data() : screen.data());
            reloadAfterWithdrawal(screen, provider);
        });
    // No limit of its own: the request's time-outs bound it, and only the service's
    // answer, or its records, tell whether the money left.
    auto sending = sendWithdrawal(&provider->apiService().client(), *token, body);
    const QVariantMap result = co_await sending;
    // Another account now, or none: nothing of it is told here.
    if (!settlement || !settlement->isOpen() || !session.stillCurrent() || !provider)
        co_return;
    const MoneyAnswer said = saidOf(result);
    const qint64 code = result.value(kCode).toLongLong();
    if (said == MoneyAnswer::notTold) {
        // It may have gone: the dialog stays, its submit disabled, and the wallet offers
        // no second withdrawal, until the wallet's records say.
        settlement->readRecords();
        co_return;
    }
    settlement->markTold();
    if (said == MoneyAnswer::told && code == 0) {
        settlement->resolve(MoneySettlement::Outcome::taken);
        if (dialog)
            QMetaObject::invokeMethod(dialog, "requestClose");
        ZelMessenger::showSuccess(nullptr, submitted);
        reloadAfterWithdrawal(screen, provider);
        co_return;
    }
    // Refused by the service, or never sent: the form stays as typed for another try.
    settlement->resolve(MoneySettlement::Outcome::notTaken);
    const QString message = result.value(kMessage).toString();
    ZelMessenger::showError(nullptr, message.isEmpty() ? failed : message);
}

void WalletScreenController::reloadAfterWithdrawal(QPointer<WalletScreenController> screen,
                                                   QPointer<ApiProvider> provider)
{
    if (screen && !screen->m_disposed) {
        screen->reload();
    } else if (provider) {
        provider->loadWallet();
        provider->loadReferralRules();
    }
}
