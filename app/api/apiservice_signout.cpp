// Sign-out and account deletion in the session holder. Sign-out never fails: whatever
// the revoke does, the session is cleared here and in storage. Nothing here writes a
// password, a code or a token to the log.

#include "apicallrunner.h"
#include "apiservice.h"
#include "endpoints.h"

#include <QDebug>

namespace {

const QString kLogoutSuccessful = QStringLiteral("Logout successful");
const QString kDeletionFailed = QStringLiteral("Account deletion failed");
const QString kCodeFailed = QStringLiteral("Failed to send verification code");

QString orFallback(const QString &message, const QString &fallback)
{
    return message.isEmpty() ? fallback : message;
}

// Goes by way of JSON so that DeviceFields::fromJson alone decides which keys of the descriptor
// count.
DeviceFields fieldsOf(const QVariantMap &descriptor)
{
    return DeviceFields::fromJson(json::fromVariant(descriptor));
}

// Shared between logout and a revoke that may outlast it, hence held by shared_ptr: whichever ends
// last frees it.
struct RevokeOutcome
{
    // Needed beside the code, whose default 0 would otherwise read as a successful revoke when no
    // answer came.
    bool answered = false;
    qint64 code = 0;
    QString message;
};

// Runs on past the sign-out's wait when the service is slow; it only fills outcome.
QCoro::Task<> revokeDevice(ApiClient *client, QString serial, std::shared_ptr<RevokeOutcome> outcome)
{
    // The client is a bare pointer and must outlive this task, including the time after logout has
    // stopped waiting. If the request raises, the outcome keeps answered at false.
    auto removing = DeviceApi(*client).removeDevice(serial);
    const ApiResponse<NoData> answer = co_await removing;
    outcome->answered = true;
    outcome->code = answer.code;
    outcome->message = answer.message;
}

// The deletion request both one-step and code deletions send; a deleted account's
// session is cleared without a revoke.
QCoro::Task<QVariantMap> sendDeletion(ApiService *service, DeleteAccountRequest request)
{
    try {
        auto sending = AuthApi(service->client()).deleteAccount(std::move(request));
        const ApiResponse<Json> answer = co_await sending;
        // A refused deletion returns before the sign-out, so the user stays signed in and can try
        // again.
        if (answer.code != 0)
            co_return ApiService::resultMap(answer.code, orFallback(answer.message, kDeletionFailed));
        // Local only, since the account is gone and its token has nothing left to revoke.
        auto signingOut = service->logout(true);
        co_await signingOut;
        co_return ApiService::resultMap(0, QStringLiteral("Account deleted successfully"),
                                        answer.data ? json::toVariant(*answer.data) : QVariant());
    } catch (...) {
        co_return ApiService::resultMap(500, QStringLiteral("Account deletion error: ")
                                                 + ApiCallRunner::errorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<QVariantMap> ApiService::logout(bool localOnly)
{
    // A full sign-out first reads the stored session, because the token and device needed for the
    // revoke may not be in memory yet.
    if (!localOnly) {
        auto loading = loadStoredSession();
        co_await loading;
        syncClientToken();
    }
    // The device information comes first and the current device id second. A serial of blanks
    // trims to empty and so also falls back to the id.
    QString serial = m_deviceInfo ? m_deviceInfo->value(QStringLiteral("serial")).toString().trimmed() : QString();
    if (serial.isEmpty())
        serial = m_currentDeviceId.value_or(QString());

    QString message = kLogoutSuccessful;
    // Without a serial or a token there is nothing to revoke; such a sign-out, like a local one,
    // reports plain success.
    if (!localOnly && !serial.isEmpty() && m_authToken) {
        auto outcome = std::make_shared<RevokeOutcome>();
        auto revoking = revokeDevice(&m_client, serial, outcome);
        // Limits the wait, not the revoke: after kRevokeLimit the sign-out goes on while the
        // request may still finish.
        auto waiting = waitAtMost(std::move(revoking), kRevokeLimit);
        const bool inTime = co_await waiting;
        // Covers both the wait that ran out and a revoke that ended without an answer.
        if (!inTime || !outcome->answered) {
            qDebug().noquote() << "[ApiService] Remote logout cleanup failed";
            message = QStringLiteral("Logged out locally; Server session could not be revoked");
        } else if (outcome->code != 0) {
            // The service's text is used unless it is blank; a blank one gives the standard
            // wording.
            const bool explained = !outcome->message.trimmed().isEmpty();
            message = QStringLiteral("Logged out locally; ")
                      + (explained ? outcome->message : QStringLiteral("server session could not be revoked"));
        }
    }

    // Clearing starts after the revoke was sent and waited for, as that request needs the token.
    // syncClientToken() has to follow setAuthToken(), or the client would go on sending the old
    // one.
    setCurrentUser(std::nullopt);
    setAuthToken(std::nullopt);
    m_currentDeviceId.reset();
    forgetRestoredSession();
    syncClientToken();
    m_devices.clear();
    m_orders.clear();
    clearCachedData();
    auto clearing = clearSession();
    co_await clearing;
    // Listeners are told last, when memory and storage are both cleared, so a screen that reacts
    // finds no rest of the old session.
    publishUser(std::nullopt);
    publishDevices();
    publishOrders();
    // The code is 0 in every case; a failed revoke shows only in the message.
    co_return resultMap(0, message);
}

QCoro::Task<QVariantMap> ApiService::sendDeleteAccountCode(QVariantMap device, QString email, QString password)
{
    try {
        // The same deletion request as deleteAccount sends, but with no code filled in; the
        // service's demand for one is the wanted outcome.
        DeleteAccountRequest request;
        request.email = email;
        request.password = password;
        request.device = fieldsOf(device);
        auto sending = AuthApi(m_client).deleteAccount(std::move(request));
        const ApiResponse<Json> answer = co_await sending;
        const QVariantMap required{{QStringLiteral("verification_required"), true}};
        // This refusal is a success here: 401 with "Verification code required" gives code 0 and
        // verification_required, while 401 with "Wrong password" goes on to the failure below. The
        // text is lowered first, so its case does not matter.
        if (answer.code == 401 && answer.message.toLower().contains(QLatin1String("verification")))
            co_return resultMap(0, QStringLiteral("Verification code sent to your email"), required);
        if (answer.code != 0)
            co_return resultMap(answer.code, orFallback(answer.message, kCodeFailed));
        // Code 0 from the service also leads to the code step, and the local session is left as it
        // is.
        co_return resultMap(0, orFallback(answer.message, QStringLiteral("Verification code sent")), required);
    } catch (...) {
        co_return resultMap(500, kCodeFailed + QStringLiteral(": ") + ApiCallRunner::errorText(std::current_exception()));
    }
}

QCoro::Task<QVariantMap> ApiService::deleteAccount(QVariantMap device, QString email, QString password, QString code)
{
    // A plain function, not a coroutine: it fills the request and hands back sendDeletion's task.
    // The request is moved into that task, so nothing there refers to these locals.
    DeleteAccountRequest request;
    request.email = email;
    request.password = password;
    request.device = fieldsOf(device);
    request.code = code;
    return sendDeletion(this, std::move(request));
}

QCoro::Task<QVariantMap> ApiService::deleteUsernameAccount(QVariantMap device, QString password, QString username)
{
    DeleteAccountRequest request;
    // The username stands in for the email, and no code is set, so this deletion is done in one
    // step.
    request.username = username;
    request.password = password;
    request.device = fieldsOf(device);
    return sendDeletion(this, std::move(request));
}
