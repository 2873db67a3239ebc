#include "walletscreencontroller.h"

#include "apicallrunner.h"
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

// The request that is still unanswered, whichever screen or dialog sent it, and the
// session it went under: another account's wallet neither waits for it nor shows it.
struct PendingWithdrawal
{
    SharedTask<QVariantMap> request;
    std::optional<SessionGuard> session;
};

PendingWithdrawal &pendingWithdrawal()
{
    static PendingWithdrawal pending;
    return pending;
}

// The current session's request; none when it was another's.
SharedTask<QVariantMap> pendingRequest()
{
    const PendingWithdrawal &pending = pendingWithdrawal();
    return pending.session && pending.session->stillCurrent() ? pending.request : SharedTask<QVariantMap>();
}

QCoro::Task<bool> finished(QCoro::Task<void> task)
{
    co_await task;
    co_return true;
}

QCoro::Task<> reloadVia(QPointer<WalletScreenController> controller)
{
    if (controller)
        co_await controller->reload();
}

// PUT "/wallet" once on the provider's client: an endpoint first when none is known,
// then the provider's token and the room id.
QCoro::Task<QVariantMap> sendWithdrawal(ApiClient *client, QString token, WithdrawRequest request)
{
    if (!client->hasEndpoint()) {
        auto discovering = client->ensureEndpoint();
        co_await discovering;
    }
    client->setAuthToken(token);
    client->applyRoomId();
    auto withdrawing = WalletApi(*client).withdraw(std::move(request));
    const ApiResponse<Json> answer = co_await withdrawing;
    co_return QVariantMap{{QStringLiteral("code"), answer.code}, {QStringLiteral("message"), answer.message}};
}

bool accepted(const QVariantMap &result)
{
    return result.value(QStringLiteral("code")).toLongLong() == 0;
}

// The request went and the client stopped waiting for its answer: the service may have
// taken the withdrawal all the same.
bool unanswered(const QVariantMap &result)
{
    return result.value(QStringLiteral("code")).toLongLong() == 408;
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
    m_balance = p ? p->walletBalance() : 0;
    m_held = p ? p->heldBalance() : 0;
    m_available = p ? p->availableBalance() : 0;
    m_walletId = p ? p->walletId() : QString();
    m_transactions = p ? p->walletTransactions() : QVariantList();
    m_products = p ? p->products() : QVariantList();
    m_spinner = p && p->isLoading();
    Q_EMIT snapshotChanged();
}

QString WalletScreenController::balanceText() const
{
    return formatAudCents(double(m_balance));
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
    reload();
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

QCoro::Task<void> WalletScreenController::reload()
{
    const Liveness::Token mounted = m_liveness.token();
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider || !provider->isLoggedIn())
        co_return;
    ApiProvider *p = provider;
    auto wallet = ApiCallRunner::guard<bool>([p]() { return finished(p->loadWallet()); }, this, false);
    auto rules = ApiCallRunner::guard<bool>([p]() { return finished(p->loadReferralRules()); }, this, false);
    co_await wallet;
    co_await rules;
    if (mounted)
        takeSnapshot();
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

bool WalletScreenController::withdrawalPending()
{
    const SharedTask<QVariantMap> request = pendingRequest();
    return request.isValid() && !request.isDone();
}

QCoro::Task<void> WalletScreenController::withdrawalSettled()
{
    const SharedTask<QVariantMap> request = pendingRequest();
    if (!request.isValid() || request.isDone())
        co_return;
    try {
        co_await request;
    } catch (...) {
    }
}

void WalletScreenController::withdraw()
{
    appHaptics().lightImpact();
    startWithdrawal(m_available);
}

QCoro::Task<void> WalletScreenController::startWithdrawal(qint64 available)
{
    if (m_starting || m_dialogOpen)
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
    if (withdrawalPending())
        co_return;
    QPointer<ApiProvider> provider = apiProvider();
    if (!provider) {
        ZelMessenger::showError(dialog, TEXT(c, serviceUnavailable, "Service unavailable"));
        co_return;
    }
    const std::optional<QString> token = provider->authToken();
    if (!token) {
        ZelMessenger::showError(dialog, TEXT(c, pleaseLoginToContinue, "Please login to continue"));
        co_return;
    }
    const SessionGuard session(provider->apiService());
    const WithdrawRequest body{values.name, values.account, values.address, values.city, values.post, values.currency};
    const SharedTask<QVariantMap> request(sendWithdrawal(&provider->apiService().client(), *token, body));
    pendingWithdrawal() = PendingWithdrawal{request, session};

    auto guarded = ApiCallRunner::guard<QVariantMap>([request]() { return request.toTask(); }, nullptr, false);
    const ApiResult<QVariantMap> settled = co_await guarded;
    QVariantMap result;
    bool told = false;
    if (settled.success && settled.data) {
        result = *settled.data;
    } else {
        if (session.stillCurrent())
            ZelMessenger::showError(nullptr, settled.error.value_or(ApiCallRunner::kTimeoutText));
        told = true;
        // The limit does not cancel the request: its late answer still counts, but a
        // late failure adds nothing to the banner above.
        if (request.isDone())
            co_return;
        try {
            result = co_await request;
        } catch (...) {
            co_return;
        }
        if (!accepted(result) && !unanswered(result))
            co_return;
    }
    // An answer that came for an earlier sign-in is not this account's business.
    if (!session.stillCurrent() || !provider)
        co_return;
    if (unanswered(result)) {
        // No refusal either: the dialog goes rather than send the same money out again,
        // and the wallet's reload shows what the service made of it.
        if (dialog)
            QMetaObject::invokeMethod(dialog, "requestClose");
        if (!told)
            ZelMessenger::showError(nullptr, ApiCallRunner::kTimeoutText);
        reloadAfterWithdrawal(screen, provider);
        co_return;
    }
    if (!accepted(result)) {
        const QString message = result.value(QStringLiteral("message")).toString();
        ZelMessenger::showError(nullptr, message.isEmpty() ? failed : message);
        co_return;
    }
    if (dialog)
        QMetaObject::invokeMethod(dialog, "requestClose");
    ZelMessenger::showSuccess(nullptr, submitted);
    reloadAfterWithdrawal(screen, provider);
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
