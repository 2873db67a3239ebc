// The account operations of the state object: sign-in, registration, the silent guest
// account, the password reset, the auth check and the session refresh. Failures become
// the errorMessage text the screens show; the silent guest account only logs them.

#include "apicallrunner.h"
#include "apiprovider.h"
#include "clock.h"
#include "deviceinfo.h"
#include "sharedhttpclient.h"

#include <QDebug>

using namespace std::chrono_literals;

namespace {

const QString kStarted = QStringLiteral("STARTED");

QString messageOf(const QVariantMap &result)
{
    const QVariant message = result.value(QStringLiteral("message"));
    return message.isNull() ? QString() : message.toString();
}

qint64 codeOf(const QVariantMap &result)
{
    return result.value(QStringLiteral("code")).toLongLong();
}

QString messageOr(const QVariantMap &result, const QString &fallback)
{
    const QString message = messageOf(result);
    return message.isEmpty() ? fallback : message;
}

using Failure = std::shared_ptr<std::optional<QString>>;

// The calls handed to the runner are plain coroutines with their own copies: the runner
// may give up on one and drop the function that started it while the call runs on.
QCoro::Task<bool> loginCall(QPointer<ApiProvider> self, ApiService *service, QString identifier, QString password,
                            std::optional<QString> failureText, ApiProvider::LoginUnavailableTexts unavailableTexts,
                            Failure failure)
{
    const QVariantMap answer = co_await service->login(identifier, password);
    const qint64 code = codeOf(answer);
    if (code == 0) {
        service->client().clearDiscoveryFailure();
        if (self)
            co_await self->loadAuthenticatedData();
        if (self)
            co_await self->refreshMembership();
        co_return true;
    }
    const auto discovery = service->client().discoveryFailure();
    if ((code == -1 || code == 408) && discovery)
        *failure = unavailableTexts.forFailure(discovery);
    else
        *failure = messageOr(answer, failureText.value_or(QString()));
    co_return false;
}

QCoro::Task<bool> registrationCodeCall(ApiService *service, QString email, QString password, Failure failure)
{
    const QVariantMap answer = co_await service->registerAccount(email, password);
    if (codeOf(answer) == 0)
        co_return true;
    *failure = messageOr(answer, QStringLiteral("Failed to send verification code"));
    co_return false;
}

QCoro::Task<bool> registrationCall(QPointer<ApiProvider> self, ApiService *service, std::optional<QString> email,
                                   QString password, std::optional<QString> username, std::optional<QString> code,
                                   std::optional<QString> referralCode, Failure failure)
{
    const QVariantMap answer = co_await service->registerAccount(email, password, username, code, referralCode);
    if (codeOf(answer) != 0) {
        *failure = messageOr(answer, QStringLiteral("Registration failed"));
        co_return false;
    }
    if (self)
        co_await self->loadAuthenticatedData();
    if (self)
        co_await self->claimBonus(QStringLiteral("welcome_bonus"));
    if (self && referralCode && !referralCode->isEmpty())
        co_await self->claimBonus(QStringLiteral("refer_bonus"));
    co_return true;
}

} // namespace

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

QVariantMap ApiProvider::deviceDescriptorForCall() const
{
    if (m_store) {
        if (const auto info = m_store->deviceInfo())
            return *info;
    }
    return readDeviceDescriptor();
}

QCoro::Task<void> ApiProvider::stopTunnelForAuth()
{
    TunnelControl *tunnel = m_zelProvider;
    if (!tunnel || tunnel->tunnelStatus() != kStarted)
        co_return;
    qDebug().noquote() << "[ApiProvider] Stopping ZEL service before auth API call";
    co_await tunnel->stopTunnel();
    // The request goes out after 2 s at the latest, whether or not the tunnel came down.
    for (int waits = 0; waits < kTunnelStopPolls && tunnel->tunnelStatus() == kStarted; ++waits)
        co_await sleepFor(kTunnelStopPollInterval);
    resetSharedHttpClient();
}

QCoro::Task<bool> ApiProvider::login(QString identifier, QString password, std::optional<QString> failureText,
                                     std::optional<QString> discoveringText, LoginUnavailableTexts unavailableTexts)
{
    ApiClient &client = m_apiService.client();
    if (!client.hasEndpoint()) {
        m_errorMessage = client.isDiscovering() ? discoveringText.value_or(QString())
                                                : unavailableTexts.forFailure(client.discoveryFailure());
        notify();
        co_return false;
    }
    QPointer<ApiProvider> self(this);
    co_await stopTunnelForAuth();
    if (!self)
        co_return false;
    if (m_store) {
        if (const auto info = m_store->deviceInfo())
            m_apiService.setDeviceInfo(*info);
    }

    // The failure text of the call, set inside it so a late result cannot overwrite a
    // newer one after the runner gave up.
    auto failure = std::make_shared<std::optional<QString>>();
    ApiService *service = &m_apiService;
    auto call0 = ApiCallRunner::run<bool>(
        [self, service, identifier, password, failureText, unavailableTexts, failure]() {
            return loginCall(self, service, identifier, password, failureText, unavailableTexts, failure);
        },
        nullptr, [self](bool loading) {
            if (self)
                self->setLoading(loading);
        },
        false);
    const ApiResult<bool> result = co_await call0;
    if (!self)
        co_return false;
    if (!result.success)
        m_errorMessage = result.error;
    else if (*failure)
        m_errorMessage = **failure;
    notify();
    co_return result.data.value_or(false);
}

QCoro::Task<bool> ApiProvider::sendRegistrationCode(QString email, QString password)
{
    QPointer<ApiProvider> self(this);
    co_await stopTunnelForAuth();
    if (!self)
        co_return false;
    m_apiService.setDeviceInfo(deviceDescriptorForCall());
    auto failure = std::make_shared<std::optional<QString>>();
    ApiService *service = &m_apiService;
    auto call1 = ApiCallRunner::run<bool>(
        [service, email, password, failure]() { return registrationCodeCall(service, email, password, failure); },
        nullptr, [self](bool loading) {
            if (self)
                self->setLoading(loading);
        },
        false);
    const ApiResult<bool> result = co_await call1;
    if (!self)
        co_return false;
    if (!result.success)
        m_errorMessage = result.error;
    else if (*failure)
        m_errorMessage = **failure;
    notify();
    co_return result.data.value_or(false);
}

QCoro::Task<bool> ApiProvider::registerAccount(std::optional<QString> email, QString password,
                                               std::optional<QString> username, std::optional<QString> code,
                                               std::optional<QString> referralCode)
{
    QPointer<ApiProvider> self(this);
    co_await stopTunnelForAuth();
    if (!self)
        co_return false;
    m_apiService.setDeviceInfo(deviceDescriptorForCall());
    auto failure = std::make_shared<std::optional<QString>>();
    ApiService *service = &m_apiService;
    auto call2 = ApiCallRunner::run<bool>(
        [self, service, email, password, username, code, referralCode, failure]() {
            return registrationCall(self, service, email, password, username, code, referralCode, failure);
        },
        nullptr, [self](bool loading) {
            if (self)
                self->setLoading(loading);
        },
        false);
    const ApiResult<bool> result = co_await call2;
    if (!self)
        co_return false;
    if (!result.success)
        m_errorMessage = result.error;
    else if (*failure)
        m_errorMessage = **failure;
    notify();
    co_return result.data.value_or(false);
}

QCoro::Task<bool> ApiProvider::createGuestAccountSilently(bool)
{
    if (!m_apiService.client().hasEndpoint()) {
        qDebug().noquote() << "[ApiProvider] Cannot create guest account - client not initialized";
        co_return false;
    }
    if (m_zelProvider && m_zelProvider->tunnelStatus() == kStarted) {
        qDebug().noquote() << "[ApiProvider] Silent guest bootstrap skipped: tunnel is up";
        co_return false;
    }
    QPointer<ApiProvider> self(this);
    try {
        co_await stopTunnelForAuth();
        if (!self)
            co_return false;
        m_apiService.setDeviceInfo(deviceDescriptorForCall());
        const QVariantMap answer = co_await m_apiService.createGuestAccount();
        if (!self)
            co_return false;
        if (answer.value(QStringLiteral("guarded")).toBool()) {
            qDebug().noquote() << "[ApiProvider] Silent guest bootstrap stood down";
            co_return true;
        }
        if (codeOf(answer) != 0) {
            qDebug().noquote() << "[ApiProvider] Silent guest account creation failed: " + messageOf(answer);
            co_return false;
        }
        m_apiService.client().clearDiscoveryFailure();
        co_await loadAuthenticatedData();
        if (self)
            co_await refreshMembership();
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

QCoro::Task<QVariantMap> ApiProvider::sendPasswordResetCode(QString email, QString newPassword)
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const QVariantMap device = deviceDescriptorForCall();
    auto call3 = ApiCallRunner::run<QVariantMap>(
        [service, device, email, newPassword]() { return service->sendPasswordResetCode(device, email, newPassword); },
        nullptr, [self](bool loading) {
            if (self)
                self->setLoading(loading);
        },
        false);
    const ApiResult<QVariantMap> result = co_await call3;
    if (result.success && codeOf(*result.data) == 0)
        co_return QVariantMap{{QStringLiteral("success"), true}, {QStringLiteral("message"), messageOf(*result.data)}};
    const QString error = result.success ? messageOr(*result.data, QStringLiteral("Failed to send verification code"))
                                         : result.error.value_or(QString());
    if (self) {
        m_errorMessage = error;
        notify();
    }
    co_return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("message"), error}};
}

QCoro::Task<bool> ApiProvider::resetPassword(QString email, QString code, QString newPassword)
{
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const QVariantMap device = deviceDescriptorForCall();
    auto call4 = ApiCallRunner::run<QVariantMap>(
        [service, device, email, newPassword, code]() { return service->resetPassword(device, email, newPassword, code); },
        nullptr, [self](bool loading) {
            if (self)
                self->setLoading(loading);
        },
        false);
    const ApiResult<QVariantMap> result = co_await call4;
    if (!self)
        co_return false;
    if (!result.success) {
        m_errorMessage = result.error;
        notify();
        co_return false;
    }
    if (codeOf(*result.data) != 0) {
        m_errorMessage = messageOr(*result.data, QStringLiteral("Password reset failed"));
        notify();
        co_return false;
    }
    co_await loadAuthenticatedData();
    if (self)
        co_await refreshMembership();
    if (self)
        co_await loadShopData();
    if (self)
        notify();
    co_return true;
}

QCoro::Task<bool> ApiProvider::checkAuthStatus(bool fast)
{
    ApiService *service = &m_apiService;
    QPointer<ApiProvider> self(this);
    auto call5 = ApiCallRunner::guard<QVariantMap>(
        [service, fast]() { return service->checkAuthOnce(fast).toTask(); }, nullptr, false);
    const ApiResult<QVariantMap> result = co_await call5;
    if (!self)
        co_return false;
    if (!result.success) {
        m_errorMessage = result.error;
        notify();
        co_return false;
    }
    const QVariantMap &answer = *result.data;
    const bool authenticated = codeOf(answer) == 0
                               && answer.value(QStringLiteral("data")).toMap().value(QStringLiteral("authenticated")).toBool();
    if (authenticated)
        co_await loadAuthenticatedData(fast);
    co_return authenticated;
}

QCoro::Task<void> ApiProvider::refreshSession()
{
    QPointer<ApiProvider> self(this);
    co_await m_apiService.ensureStartupSequence();
    if (self)
        notify();
}

QCoro::Task<bool> ApiProvider::claimBonus(QString name)
{
    // The shop feature claims bonuses; until it lands a claim does nothing.
    Q_UNUSED(name);
    co_return false;
}
