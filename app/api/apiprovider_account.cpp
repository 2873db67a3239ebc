// The account operations of the state object: sign-in, registration, the silent guest
// account, the password reset, the auth check and the session refresh. Failures become
// the errorMessage text the screens show; the silent guest account only logs them.

#include "apicallrunner.h"
#include "apiprovider.h"
#include "clock.h"
#include "deviceinfo.h"
#include "providercall.h"
#include "resultmap.h"
#include "sharedhttpclient.h"

#include <QDebug>

using namespace std::chrono_literals;

namespace {

// The one tunnel status that counts as up here. It is matched exactly, so any other status makes
// stopTunnelForAuth return at once and lets the silent guest sign-up go ahead.
const QString kStarted = QStringLiteral("STARTED");

using Failure = std::shared_ptr<std::optional<QString>>;

// After a new session: the account data, then the membership.
QCoro::Task<void> loadAccountData(QPointer<ApiProvider> self)
{
    if (self) {
        auto loading = self->loadAuthenticatedData();
        co_await loading;
    }
    if (self) {
        auto refreshing = self->refreshMembership();
        co_await refreshing;
    }
}

// The calls handed to the runner are plain coroutines with their own copies: the runner
// may give up on one and drop the function that started it while the call runs on.
QCoro::Task<bool> loginCall(QPointer<ApiProvider> self, ApiService *service, QString identifier, QString password,
                            std::optional<QString> failureText, ApiProvider::LoginUnavailableTexts unavailableTexts,
                            Failure failure)
{
    auto signingIn = service->login(identifier, password);
    const QVariantMap answer = co_await signingIn;
    const qint64 code = resultmap::code(answer);
    if (code == 0) {
        // A session was just opened, so an older discovery failure no longer applies. Left in
        // place, it would pick the text for the next login that ends in -1 or 408.
        service->client().clearDiscoveryFailure();
        auto loading = loadAccountData(self);
        co_await loading;
        co_return true;
    }
    // Read after the answer has arrived, so it reflects the state the request left behind and not
    // the one it began with.
    const auto discovery = service->client().discoveryFailure();
    // Only -1 and 408 are put down to discovery, and only if a failure is on record. Code 408 with
    // serverUnreachable recorded shows the serverUnreachable text; code 401 with the same record
    // shows the answer's own message, or failureText if it has none.
    if ((code == -1 || code == 408) && discovery)
        *failure = unavailableTexts.forFailure(discovery);
    else
        *failure = resultmap::messageOr(answer, failureText.value_or(QString()));
    co_return false;
}

// Uses the same service method as the registration itself, but with only the email and password.
// Success means the code was requested: no session data is loaded and no bonus is claimed.
QCoro::Task<bool> registrationCodeCall(ApiService *service, QString email, QString password, Failure failure)
{
    auto requesting = service->registerAccount(email, password);
    const QVariantMap answer = co_await requesting;
    if (resultmap::code(answer) == 0)
        co_return true;
    *failure = resultmap::messageOr(answer, QStringLiteral("Failed to send verification code"));
    co_return false;
}

QCoro::Task<bool> registrationCall(QPointer<ApiProvider> self, ApiService *service, std::optional<QString> email,
                                   QString password, std::optional<QString> username, std::optional<QString> code,
                                   std::optional<QString> referralCode, Failure failure)
{
    auto registering = service->registerAccount(email, password, username, code, referralCode);
    const QVariantMap answer = co_await registering;
    if (resultmap::code(answer) != 0) {
        *failure = resultmap::messageOr(answer, QStringLiteral("Registration failed"));
        co_return false;
    }
    // From here on the account exists, so the result stays true even if the provider disappears;
    // the remaining steps are then skipped one by one.
    if (self) {
        auto loading = self->loadAuthenticatedData();
        co_await loading;
    }
    // Claimed after the account data has loaded. What the claim returns is not looked at, so a
    // refused bonus does not turn the registration into a failure.
    if (self) {
        auto claiming = self->claimBonus(QStringLiteral("welcome_bonus"));
        co_await claiming;
    }
    // An absent referral code and an empty one are treated alike: neither triggers the second
    // claim.
    if (self && referralCode && !referralCode->isEmpty()) {
        auto claiming = self->claimBonus(QStringLiteral("refer_bonus"));
        co_await claiming;
    }
    co_return true;
}

// Sign-in and registration: the call answers a flag and leaves its own failure text,
// unless the runner gave up on it or it raised, when the runner's text is the one shown.
QCoro::Task<bool> runFlagCall(QPointer<ApiProvider> self, std::function<QCoro::Task<bool>(Failure)> call,
                              std::function<void(const QString &)> setError)
{
    // Written inside the call, so a late result cannot overwrite a newer text after
    // the runner gave up.
    auto failure = std::make_shared<std::optional<QString>>();
    // These flows set the token themselves: their answers are not bound to the session
    // they started under.
    auto run = runProviderCall<bool>(self, [call, failure]() { return call(failure); }, {.sessionBound = false});
    // An empty optional means there is no result to report. Returning here keeps setError and
    // self->notify() out of reach, and both of them need a living provider.
    const std::optional<ApiResult<bool>> ran = co_await run;
    if (!ran)
        co_return false;
    // Two layers can fail. A time-out or a raised error gives success false and the runner's text.
    // A refused login gives success true, data false and a filled failure text. A good login
    // leaves the text empty, so setError is not called and only the notification goes out.
    const ApiResult<bool> &result = *ran;
    if (!result.success)
        setError(result.error.value_or(QString()));
    else if (*failure)
        setError(**failure);
    self->notify();
    co_return result.data.value_or(false);
}

QCoro::Task<bool> authCheckCall(QPointer<ApiProvider> self, ApiService *service, bool fast)
{
    // The check is a shared task, so callers may be waiting on the same one; the answer is only
    // read here, and each caller loads the account data for itself.
    const SharedTask<QVariantMap> check = service->checkAuthOnce(fast);
    const QVariantMap answer = co_await check;
    // Code 0 alone is not enough, since it only says that the check was answered. If data or its
    // authenticated entry is missing, the conversions give false and the user counts as signed
    // out.
    const bool authenticated = resultmap::code(answer) == 0
                               && answer.value(QStringLiteral("data")).toMap().value(QStringLiteral("authenticated")).toBool();
    if (authenticated && self) {
        auto loading = self->loadAuthenticatedData(fast);
        co_await loading;
    }
    co_return authenticated;
}

} // namespace

// Returns a reference to one of this object's own texts, so the object must outlive its use; the
// callers here copy the text at once. No recorded failure and a failure of unknown reason give the
// same text.
const QString &ApiProvider::LoginUnavailableTexts::forFailure(const std::optional<DiscoveryFailure> &failure) const
{
    if (!failure)
        return unknown;
    switch (failure->reason) {
    case DiscoveryFailureReason::serverUnreachable: return serverUnreachable;
    case DiscoveryFailureReason::noNetwork: return noNetwork;
    case DiscoveryFailureReason::cloudflareBlocked: return cloudflareBlocked;
    case DiscoveryFailureReason::bitlyBlocked: return bitlyBlocked;
    case DiscoveryFailureReason::githubBlocked: return githubBlocked;
    case DiscoveryFailureReason::unknown: break;
    }
    return unknown;
}

// The stored descriptor wins, and the device is read afresh only if there is no store or nothing
// is stored in it. Every account call except login takes its descriptor from here or sends this
// one.
QVariantMap ApiProvider::deviceDescriptorForCall() const
{
    if (m_store) {
        if (const auto info = m_store->deviceInfo())
            return *info;
    }
    return readDeviceDescriptor();
}

// Awaited before the login and registration requests, so that they do not start while the tunnel
// is still reported as up. With no tunnel, or one in another status, it returns without waiting
// and without resetting the HTTP client.
QCoro::Task<void> ApiProvider::stopTunnelForAuth()
{
    TunnelControl *tunnel = m_zelProvider;
    if (!tunnel || tunnel->tunnelStatus() != kStarted)
        co_return;
    qDebug().noquote() << "[ApiProvider] Stopping ZEL service before auth API call";
    // The end of this call is not taken as proof that the tunnel is down; the loop below watches
    // the status itself.
    auto stopping = tunnel->stopTunnel();
    co_await stopping;
    // The request goes out after 2 s at the latest, whether or not the tunnel came down.
    for (int waits = 0; waits < kTunnelStopPolls && tunnel->tunnelStatus() == kStarted; ++waits) {
        auto waiting = sleepFor(kTunnelStopPollInterval);
        co_await waiting;
    }
    // Also reached when the polls run out with the status still STARTED, so the request that
    // follows starts from a reset client either way.
    resetSharedHttpClient();
}

QCoro::Task<bool> ApiProvider::login(QString identifier, QString password, std::optional<QString> failureText,
                                     std::optional<QString> discoveringText, LoginUnavailableTexts unavailableTexts)
{
    ApiClient &client = m_apiService.client();
    // Tested before the tunnel is touched: with no endpoint the login ends here and a running
    // tunnel stays up. While discovery is still going on the text says so; otherwise it is chosen
    // by the last discovery failure.
    if (!client.hasEndpoint()) {
        m_errorMessage = client.isDiscovering() ? discoveringText.value_or(QString())
                                                : unavailableTexts.forFailure(client.discoveryFailure());
        notify();
        co_return false;
    }
    QPointer<ApiProvider> self(this);
    auto stopping = stopTunnelForAuth();
    co_await stopping;
    // Stopping the tunnel can take seconds. If the provider went away meanwhile, no member may be
    // used any more, and m_apiService is one of them.
    if (!self)
        co_return false;
    // Unlike the registration calls, login does not read the device when nothing is stored; the
    // service then keeps whatever device info it already had.
    if (m_store) {
        if (const auto info = m_store->deviceInfo())
            m_apiService.setDeviceInfo(*info);
    }

    ApiService *service = &m_apiService;
    // The call lambda captures copies and the guarded pointer, as it may outlive this function.
    // The error lambda holds a plain this, which works only because runFlagCall uses it after a
    // result has come back and never from inside the call.
    auto flow = runFlagCall(
        self,
        [self, service, identifier, password, failureText, unavailableTexts](Failure failure) {
            return loginCall(self, service, identifier, password, failureText, unavailableTexts, failure);
        },
        [this](const QString &text) { m_errorMessage = text; });
    co_return co_await flow;
}

QCoro::Task<bool> ApiProvider::sendRegistrationCode(QString email, QString password)
{
    QPointer<ApiProvider> self(this);
    auto stopping = stopTunnelForAuth();
    co_await stopping;
    if (!self)
        co_return false;
    // Set after the wait and before the request is built, so the service has the current
    // descriptor when registerAccount runs.
    m_apiService.setDeviceInfo(deviceDescriptorForCall());
    ApiService *service = &m_apiService;
    auto flow = runFlagCall(
        self, [service, email, password](Failure failure) { return registrationCodeCall(service, email, password, failure); },
        [this](const QString &text) { m_errorMessage = text; });
    co_return co_await flow;
}

QCoro::Task<bool> ApiProvider::registerAccount(std::optional<QString> email, QString password,
                                               std::optional<QString> username, std::optional<QString> code,
                                               std::optional<QString> referralCode)
{
    QPointer<ApiProvider> self(this);
    auto stopping = stopTunnelForAuth();
    co_await stopping;
    if (!self)
        co_return false;
    m_apiService.setDeviceInfo(deviceDescriptorForCall());
    ApiService *service = &m_apiService;
    auto flow = runFlagCall(
        self,
        [self, service, email, password, username, code, referralCode](Failure failure) {
            return registrationCall(self, service, email, password, username, code, referralCode, failure);
        },
        [this](const QString &text) { m_errorMessage = text; });
    co_return co_await flow;
}

// Runs without the runner, so it has to catch exceptions itself and has no time limit of its own.
// The bool parameter is ignored.
QCoro::Task<bool> ApiProvider::createGuestAccountSilently(bool)
{
    if (!m_apiService.client().hasEndpoint()) {
        qDebug().noquote() << "[ApiProvider] Cannot create guest account - client not initialized";
        co_return false;
    }
    // A running tunnel is left alone here, where the sign-in the user asked for would stop it.
    // That is why the stopTunnelForAuth call below normally has nothing to do.
    if (m_zelProvider && m_zelProvider->tunnelStatus() == kStarted) {
        qDebug().noquote() << "[ApiProvider] Silent guest bootstrap skipped: tunnel is up";
        co_return false;
    }
    QPointer<ApiProvider> self(this);
    try {
        auto stopping = stopTunnelForAuth();
    co_await stopping;
        if (!self)
            co_return false;
        m_apiService.setDeviceInfo(deviceDescriptorForCall());
        auto registering = m_apiService.createGuestAccount();
        const QVariantMap answer = co_await registering;
        if (!self)
            co_return false;
        // A guarded answer is tested before the code and counts as success, yet no account data is
        // loaded. A true result therefore does not prove that a new account was made.
        if (answer.value(QStringLiteral("guarded")).toBool()) {
            qDebug().noquote() << "[ApiProvider] Silent guest bootstrap stood down";
            co_return true;
        }
        if (resultmap::code(answer) != 0) {
            qDebug().noquote() << "[ApiProvider] Silent guest account creation failed: " + resultmap::message(answer);
            co_return false;
        }
        m_apiService.client().clearDiscoveryFailure();
        auto loading = loadAccountData(self);
        co_await loading;
        // The account was already created at this point, so a vanished provider still gives true,
        // whereas the same test before the answer is examined gives false.
        if (!self)
            co_return true;
        qDebug().noquote() << "[ApiProvider] Guest account created silently";
        notify();
        co_return true;
    } catch (...) {
        qDebug().noquote() << "[ApiProvider] Silent guest account creation error: "
                                  + ApiCallRunner::errorText(std::current_exception());
        co_return false;
    }
}

// The outcome is returned as a map with success and message, and a failure text also goes to
// m_errorMessage. The tunnel is not stopped for this call.
QCoro::Task<QVariantMap> ApiProvider::sendPasswordResetCode(QString email, QString newPassword)
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const QVariantMap device = deviceDescriptorForCall();
    auto call = runProviderCall<QVariantMap>(
        self, [service, device, email, newPassword]() { return service->sendPasswordResetCode(device, email, newPassword); },
        {.sessionBound = false});
    const std::optional<ApiResult<QVariantMap>> ran = co_await call;
    if (!ran)
        co_return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("message"), QString()}};
    const ApiResult<QVariantMap> &result = *ran;
    // data is dereferenced only after success has been tested, since a failed run need not carry
    // any. Success means the call was answered; code 0 means it was also accepted.
    if (result.success && resultmap::code(*result.data) == 0)
        co_return QVariantMap{{QStringLiteral("success"), true}, {QStringLiteral("message"), resultmap::message(*result.data)}};
    // An answer with a non-zero code shows its own message or the fixed text. A run that failed
    // shows the runner's error, or an empty text if it gave none.
    const QString error = result.success ? resultmap::messageOr(*result.data, QStringLiteral("Failed to send verification code"))
                                         : result.error.value_or(QString());
    m_errorMessage = error;
    notify();
    co_return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("message"), error}};
}

QCoro::Task<bool> ApiProvider::resetPassword(QString email, QString code, QString newPassword)
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const QVariantMap device = deviceDescriptorForCall();
    // The service takes the new password before the code, the reverse of this method's parameters.
    // Both are strings, so a swap would still compile.
    auto call = runProviderCall<QVariantMap>(
        self, [service, device, email, newPassword, code]() { return service->resetPassword(device, email, newPassword, code); },
        {.sessionBound = false});
    const std::optional<ApiResult<QVariantMap>> ran = co_await call;
    if (!ran)
        co_return false;
    const ApiResult<QVariantMap> &result = *ran;
    if (!result.success) {
        // The optional is assigned as it is, so a missing error stays absent here, while
        // runFlagCall turns it into an empty string.
        m_errorMessage = result.error;
        notify();
        co_return false;
    }
    if (resultmap::code(*result.data) != 0) {
        m_errorMessage = resultmap::messageOr(*result.data, QStringLiteral("Password reset failed"));
        notify();
        co_return false;
    }
    // An accepted reset is handled like a sign-in: account data and membership first, then the
    // shop. This happens after the runner has finished, so its time limit does not cover these
    // loads.
    auto loading = loadAccountData(self);
    co_await loading;
    if (self) {
        auto loadingShop = loadShopData();
        co_await loadingShop;
    }
    if (self)
        notify();
    co_return true;
}

QCoro::Task<bool> ApiProvider::checkAuthStatus(bool fast)
{
    ApiService *service = &m_apiService;
    QPointer<ApiProvider> self(this);
    // The account data loads inside the guard: a slow load ends as its time-out and a
    // raising one is caught there. The auth check tells a changed session apart itself.
    auto call = runProviderCall<bool>(
        self, [self, service, fast]() { return authCheckCall(self, service, fast); },
        {.loading = nullptr, .sessionBound = false});
    const std::optional<ApiResult<bool>> ran = co_await call;
    if (!ran)
        co_return false;
    // Only a failed run sets an error text. A check that was answered with "not signed in" returns
    // false and leaves m_errorMessage as it was.
    const ApiResult<bool> &result = *ran;
    if (!result.success) {
        m_errorMessage = result.error;
        notify();
        co_return false;
    }
    co_return result.data.value_or(false);
}

QCoro::Task<void> ApiProvider::refreshSession()
{
    QPointer<ApiProvider> self(this);
    // The shared task is held in a local copy, so waiting on it does not go through the provider,
    // which may be destroyed in the meantime. Listeners are notified once it ends, whatever it
    // achieved.
    const SharedTask<> sequence = m_apiService.ensureStartupSequence();
    co_await sequence;
    if (self)
        notify();
}
