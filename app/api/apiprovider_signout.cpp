// Sign-out and account deletion of the state object. Both end the same way: the
// provider's per-user state reset, the store's per-user caches cleared, the account's
// end announced, the listeners told. None of them stops the tunnel.

#include "apiprovider.h"
#include "providercall.h"
#include "resultmap.h"

namespace {

const QString kNoEmail = QStringLiteral("User email not found");

// Builds the two-key map that sendDeleteAccountCode returns on every path, so its caller reads
// success and message without checking that they exist.
QVariantMap codeAnswer(bool success, const QString &message)
{
    return {{QStringLiteral("success"), success}, {QStringLiteral("message"), message}};
}

} // namespace

// A nonzero code is handed back with the account state left as it was; the local state is cleared
// only after code 0. The service's own map is returned in both cases.
QCoro::Task<QVariantMap> ApiProvider::logout(bool localOnly)
{
    QPointer<ApiProvider> self(this);
    auto signingOut = m_apiService.logout(localOnly);
    const QVariantMap result = co_await signingOut;
    // The provider may be destroyed while the call is suspended, so self is tested before any
    // member is touched. The result lives in the coroutine frame and can still be returned.
    if (!self || resultmap::code(result) != 0)
        co_return result;
    resetUserState();
    if (m_store)
        m_store->clearUserData();
    endAccount();
    notify();
    co_return result;
}

// Early refusals travel only in the returned map: with no email on record it is success false and
// "User email not found", while m_errorMessage stays untouched. A failure of the call itself is
// also stored there and announced.
QCoro::Task<QVariantMap> ApiProvider::sendDeleteAccountCode(QString password)
{
    if (isUsernameAccount())
        co_return codeAnswer(false, kUsernameDeletionText);
    const QString email = m_user ? m_user->value(QStringLiteral("email")).toString() : QString();
    if (email.isEmpty())
        co_return codeAnswer(false, kNoEmail);
    QPointer<ApiProvider> self(this);
    ApiService *service = &m_apiService;
    const QVariantMap device = deviceDescriptorForCall();
    auto call = runProviderCall<QVariantMap>(
        self, [service, device, email, password]() { return service->sendDeleteAccountCode(device, email, password); });
    const std::optional<ApiResult<QVariantMap>> ran = co_await call;
    // No outcome to report: the message is empty and m_errorMessage keeps its earlier value.
    if (!ran)
        co_return codeAnswer(false, QString());
    if (!ran->success)
        m_errorMessage = ran->error;
    else if (resultmap::code(*ran->data) == 0)
        co_return codeAnswer(true, resultmap::message(*ran->data));
    else
        m_errorMessage = resultmap::messageOr(*ran->data, QStringLiteral("Failed to send verification code"));
    notify();
    co_return codeAnswer(false, m_errorMessage.value_or(QString()));
}

// The answer is a bare bool, so each refusal puts its text in m_errorMessage and notifies before
// returning false.
QCoro::Task<bool> ApiProvider::deleteAccount(QString password, QString code)
{
    if (isUsernameAccount()) {
        m_errorMessage = kUsernameDeletionText;
        notify();
        co_return false;
    }
    const QString email = m_user ? m_user->value(QStringLiteral("email")).toString() : QString();
    if (email.isEmpty()) {
        m_errorMessage = kNoEmail;
        notify();
        co_return false;
    }
    ApiService *service = &m_apiService;
    const QVariantMap device = deviceDescriptorForCall();
    auto deleting =
        runDeletion([service, device, email, password, code]() { return service->deleteAccount(device, email, password, code); });
    co_return co_await deleting;
}

QCoro::Task<bool> ApiProvider::deleteUsernameAccount(QString password)
{
    // A missing name and an empty one are refused alike, before any call is made.
    const QString name = username().value_or(QString());
    if (name.isEmpty()) {
        m_errorMessage = QStringLiteral("Username not found");
        notify();
        co_return false;
    }
    ApiService *service = &m_apiService;
    const QVariantMap device = deviceDescriptorForCall();
    auto deleting =
        runDeletion([service, device, password, name]() { return service->deleteUsernameAccount(device, password, name); });
    co_return co_await deleting;
}

// Shared end of both deletions. Only code 0 clears the account state and yields true; any other
// outcome leaves the account in place.
QCoro::Task<bool> ApiProvider::runDeletion(std::function<QCoro::Task<QVariantMap>()> call)
{
    QPointer<ApiProvider> self(this);
    // A deletion ends the session itself, so its answer is not bound to the session it
    // began under.
    auto run = runProviderCall<QVariantMap>(self, std::move(call), {.sessionBound = false});
    const std::optional<ApiResult<QVariantMap>> ran = co_await run;
    // Ends without an error text or a notification, unlike the failures below.
    if (!ran)
        co_return false;
    if (!ran->success) {
        m_errorMessage = ran->error;
    } else if (resultmap::code(*ran->data) == 0) {
        // The account is gone, and what it left open with it.
        m_settlements->forget(m_account);
        // Follows the forget above, which still needs m_account as it stood before the reset.
        resetUserState();
        if (m_store)
            m_store->clearUserData();
        endAccount();
        notify();
        co_return true;
    } else {
        m_errorMessage = resultmap::messageOr(*ran->data, QStringLiteral("Account deletion failed"));
    }
    // Reached by both failure branches, once m_errorMessage is set.
    notify();
    co_return false;
}
