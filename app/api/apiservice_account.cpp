// The account operations of the session holder: sign-in, registration, the silent guest
// account and the password reset. Each answers a result map and never raises; nothing
// here writes a password, a code or a token to the log.

#include "apicallrunner.h"
#include "apiservice.h"
#include "endpoints.h"

#include <QDebug>

namespace {

// Goes through User::toJson(), so the map kept as m_currentUser has the keys of the JSON form.
QVariantMap userMapOf(const User &user)
{
    return json::toVariant(user.toJson()).toMap();
}

// None when the profile names no device; adoptProfile() then clears m_currentDeviceId instead of
// keeping the id of an earlier session.
std::optional<QString> deviceIdOf(const User &user)
{
    return user.device ? std::optional<QString>(user.device->id) : std::nullopt;
}

// Keys that resetPassword() writes directly, before it has a profile to hand to adoptProfile().
const QString kAuthTokenKey = QStringLiteral("auth_token");
const QString kCurrentDeviceIdKey = QStringLiteral("current_device_id");

// Lowers the auth-in-progress count on every way out of an operation, a destroyed
// coroutine frame included.
class AuthFlowScope
{
public:
    // login(), registerAccount() and resetPassword() each hold a scope from their first statement.
    // createGuestAccount() reads the count around its awaits and gives way while it is above zero.
    explicit AuthFlowScope(ApiService &service) : m_service(service) { m_service.beginAuthFlow(); }
    ~AuthFlowScope() { m_service.endAuthFlow(); }
    // A copy would call endAuthFlow() a second time for a single beginAuthFlow() and unbalance the
    // count.
    AuthFlowScope(const AuthFlowScope &) = delete;
    AuthFlowScope &operator=(const AuthFlowScope &) = delete;

private:
    ApiService &m_service;
};

QString orFallback(const QString &message, const QString &fallback)
{
    return message.isEmpty() ? fallback : message;
}

// Call it only from inside a catch block: std::current_exception() is null when no exception is
// being handled.
QString currentErrorText()
{
    return ApiCallRunner::errorText(std::current_exception());
}

// The profile behind a new token; none when the fetch raised.
QCoro::Task<std::optional<ApiResponse<User>>> fetchProfile(ApiClient &client)
{
    // Callers must tell three outcomes apart: no value when the fetch raised, an answer with a
    // non-zero code, and an answer with code 0, whose data may still be missing.
    try {
        auto fetching = UserApi(client).fetchUser();
        co_return co_await fetching;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Without a descriptor the fields are read from an empty JSON object, so the request is still
// built.
DeviceFields fieldsOf(const std::optional<QVariantMap> &descriptor)
{
    return DeviceFields::fromJson(descriptor ? json::fromVariant(*descriptor) : Json::object());
}

} // namespace

// Both keys are present whatever the state; a missing token or user is an invalid QVariant. A
// reader has to test the value, not the key.
QVariantMap ApiService::sessionData() const
{
    return {{QStringLiteral("token"), m_authToken ? QVariant(*m_authToken) : QVariant()},
            {QStringLiteral("user"), m_currentUser ? QVariant(*m_currentUser) : QVariant()}};
}

QCoro::Task<> ApiService::adoptProfile(QVariantMap user, std::optional<QString> deviceId)
{
    // The user, the device id and the marks in the device list are all set before the await, so
    // code that runs while the session is being stored already finds the new state. The id must
    // come before markCurrentDevice().
    setCurrentUser(user);
    m_currentDeviceId = deviceId;
    markCurrentDevice();
    auto persisting = persistSession();
    co_await persisting;
    // Reads the member again instead of the parameter: if the user was replaced while the session
    // was being stored, the one held now is published.
    publishUser(m_currentUser);
}

QCoro::Task<> ApiService::dropNewToken()
{
    // The token and the device id leave memory before the first suspension, so code that runs
    // while the store is being cleared already finds no session.
    setAuthToken(std::nullopt);
    m_currentDeviceId.reset();
    syncClientToken();
    auto clearing = clearSession();
    co_await clearing;
}

// Signs in with two requests: one for the token, then one for the profile that the token opens.
// Code 0 needs both. A token without a profile answers 500 but can leave the token in place.
QCoro::Task<QVariantMap> ApiService::login(QString identifier, QString password)
{
    AuthFlowScope flow(*this);
    try {
        // Only the identifier is trimmed; the password goes out as typed. An @ anywhere makes it
        // an email, so " a@b " is sent as the email "a@b" and "ann" as a username.
        const QString trimmed = identifier.trimmed();
        LoginRequest request;
        if (trimmed.contains(QLatin1Char('@')))
            request.email = trimmed;
        else
            request.username = trimmed;
        request.password = password;
        request.device = fieldsOf(m_deviceInfo);
        auto sending = AuthApi(m_client).login(std::move(request));
        const ApiResponse<AuthToken> answer = co_await sending;
        // A success without a token would report a sign-in that made no session.
        if (answer.code == 0 && (!answer.data || answer.data->token.isEmpty()))
            co_return resultMap(500, QStringLiteral("Login failed"));
        // Past this check answer.data holds a non-empty token: code 0 without one has returned
        // above, and any other code returns here.
        if (answer.code != 0)
            co_return resultMap(answer.code, orFallback(answer.message, QStringLiteral("Login failed")));

        // The token has to reach the client before the profile is requested, because fetchUser()
        // is given no token of its own.
        setAuthToken(answer.data->token);
        syncClientToken();
        auto fetching = fetchProfile(m_client);
        const std::optional<ApiResponse<User>> profile = co_await fetching;
        if (profile && profile->code == 0 && profile->data) {
            auto adopting = adoptProfile(userMapOf(*profile->data), deviceIdOf(*profile->data));
            co_await adopting;
            co_return resultMap(0, QStringLiteral("Login successful"), sessionData());
        }
        // No profile: the token stays, stored with its time, and the next auth check
        // completes the session or clears it.
        if (m_authToken && m_sessionStore) {
            auto storing = storeToken();
            co_await storing;
        } else {
            // Reached when there is no store to keep the token in, or when the token was cleared
            // while the profile was being fetched.
            auto dropping = dropNewToken();
            co_await dropping;
        }
        co_return resultMap(500, QStringLiteral("Failed to retrieve user profile after login"));
    } catch (...) {
        co_return resultMap(500, QStringLiteral("Login error: ") + currentErrorText());
    }
}

// Can take two calls: one without a code, which may end with a verification code being sent, and a
// second one that passes that code along.
QCoro::Task<QVariantMap> ApiService::registerAccount(std::optional<QString> email, QString password,
                                                     std::optional<QString> username, std::optional<QString> code,
                                                     std::optional<QString> referralCode)
{
    AuthFlowScope flow(*this);
    try {
        RegisterRequest request;
        // The username wins: when both are given, the email is not put into the request.
        if (username)
            request.username = username;
        else
            request.email = email;
        request.password = password;
        request.device = fieldsOf(m_deviceInfo);
        request.code = code;
        request.referrer = referralCode;
        auto sending = AuthApi(m_client).registerAccount(std::move(request));
        const ApiResponse<AuthToken> answer = co_await sending;

        // Only a call without a code may read this 401 as progress; with a code, the same answer
        // is reported as a 401 failure. The text is matched in any letter case. The result has
        // code 0 but is given no session data, as nobody is signed in yet.
        if (answer.code == 401 && !code && answer.message.toLower().contains(QLatin1String("verification required")))
            co_return resultMap(0, QStringLiteral("Verification code sent"));

        if (answer.code == 0 && answer.data && !answer.data->token.isEmpty()) {
            setAuthToken(answer.data->token);
            syncClientToken();
            auto fetching = fetchProfile(m_client);
            const std::optional<ApiResponse<User>> profile = co_await fetching;
            if (!profile) {
                // Stricter than login(): a profile fetch that raised ends the new session here
                // instead of leaving the token for a later check.
                auto dropping = dropNewToken();
                co_await dropping;
                co_return resultMap(500, QStringLiteral("Failed to retrieve user profile after registration"));
            }
            if (profile->code == 0 && profile->data) {
                auto adopting = adoptProfile(userMapOf(*profile->data), deviceIdOf(*profile->data));
                co_await adopting;
                co_return resultMap(0, QStringLiteral("Registration successful"), sessionData());
            }
            setAuthToken(std::nullopt);
            syncClientToken();
            if (profile->code == 0)
                co_return resultMap(500, QStringLiteral("Failed to retrieve user profile"));
            // The refusal keeps its own code, so a 403 on the profile reaches the caller as 403.
            // Code 0 without data was turned into 500 above, so it cannot read as success.
            co_return resultMap(profile->code, orFallback(profile->message, QStringLiteral("Failed to retrieve user profile")));
        }
        co_return resultMap(answer.code, orFallback(answer.message, QStringLiteral("Registration failed")));
    } catch (...) {
        co_return resultMap(500, QStringLiteral("Registration error: ") + currentErrorText());
    }
}

// Holds no AuthFlowScope: it gives way to other sign-ins, and a count raised by itself would make
// its own later m_authInProgress checks refuse.
QCoro::Task<QVariantMap> ApiService::createGuestAccount()
{
    // A guarded answer has code 0 and carries whatever session exists at that moment; token and
    // user may both be empty while the other sign-in is still running. The extra key tells the
    // caller that this call completed no guest session.
    auto guarded = [this](const QString &message) {
        QVariantMap out = resultMap(0, message, sessionData());
        out.insert(QStringLiteral("guarded"), true);
        return out;
    };
    // Another operation owns the session, or is making one: never overwrite it.
    if (m_authToken || m_authInProgress > 0)
        co_return guarded(QStringLiteral("Session already exists or is being established"));
    try {
        auto sending = AuthApi(m_client).registerGuest(fieldsOf(m_deviceInfo));
        const ApiResponse<AuthToken> answer = co_await sending;
        // The state tested before the request may have changed during the await: a finished
        // sign-in shows as a token, a running one as a raised count. Either wins, and the guest
        // token just received is not adopted.
        if ((m_currentUser && m_authToken) || m_authInProgress > 0 || m_authToken)
            co_return guarded(QStringLiteral("Session established during guest registration"));
        // A success without a token made no session.
        if (answer.code == 0 && (!answer.data || answer.data->token.isEmpty()))
            co_return resultMap(500, QStringLiteral("Guest registration failed"));
        if (answer.code != 0)
            co_return resultMap(answer.code, orFallback(answer.message, QStringLiteral("Guest registration failed")));

        setAuthToken(answer.data->token);
        syncClientToken();
        // Made after setAuthToken(), so that stillCurrent() is asked about the guest session and
        // not about the signed-out state before it.
        const SessionGuard session(*this);
        std::optional<ApiResponse<User>> profile;
        QString profileError;
        // Caught here so that the flow still reaches the session check and dropNewToken(); the
        // outer catch returns without dropping the guest token.
        try {
            auto fetching = UserApi(m_client).fetchUser();
            profile = co_await fetching;
        } catch (...) {
            profileError = currentErrorText();
        }
        // Must come before anything below changes the session. If another sign-in took over during
        // the fetch, adoptProfile() would put the guest's user into it and dropNewToken() would
        // wipe it.
        if (!session.stillCurrent() || m_authInProgress > 0)
            co_return guarded(QStringLiteral("Session replaced during guest bootstrap"));
        if (profile && profile->code == 0 && profile->data) {
            auto adopting = adoptProfile(userMapOf(*profile->data), deviceIdOf(*profile->data));
            co_await adopting;
            qDebug().noquote() << "[ApiService] Guest account created successfully";
            co_return resultMap(0, QStringLiteral("Guest account created"), sessionData());
        }
        // An answer's message replaces the empty error text; after a raise, the exception's text
        // stays. It goes to the log only, and the caller gets a fixed message.
        if (profile)
            profileError = orFallback(profile->message, QStringLiteral("no profile in the answer"));
        qDebug().noquote() << "[ApiService] Failed to get profile after guest registration: " + profileError;
        auto dropping = dropNewToken();
        co_await dropping;
        co_return resultMap(500, QStringLiteral("Failed to retrieve user profile after guest registration"));
    } catch (...) {
        const QString error = currentErrorText();
        qDebug().noquote() << "[ApiService] Guest registration error: " + error;
        co_return resultMap(500, QStringLiteral("Guest registration error: ") + error);
    }
}

// Sends the same request as resetPassword() but without a code. It holds no AuthFlowScope because
// it changes nothing in the session.
QCoro::Task<QVariantMap> ApiService::sendPasswordResetCode(QVariantMap device, QString email, QString newPassword)
{
    try {
        ResetPasswordRequest request;
        request.email = email;
        request.password = newPassword;
        request.device = fieldsOf(device);
        auto sending = AuthApi(m_client).resetPassword(std::move(request));
        const ApiResponse<Json> answer = co_await sending;
        // Being asked for verification is the expected outcome here, so it becomes code 0 with a
        // flag. A 401 that does not mention verification keeps its code.
        if (answer.code == 401 && answer.message.toLower().contains(QLatin1String("verification")))
            co_return resultMap(0, QStringLiteral("Verification code sent to your email"),
                                QVariantMap{{QStringLiteral("verification_required"), true}});
        co_return resultMap(answer.code, orFallback(answer.message, QStringLiteral("Failed to send verification code")));
    } catch (...) {
        co_return resultMap(500, QStringLiteral("Failed to send verification code: ") + currentErrorText());
    }
}

// Besides resetting the password, this signs the user in when the answer brings a token.
QCoro::Task<QVariantMap> ApiService::resetPassword(QVariantMap device, QString email, QString newPassword, QString code)
{
    AuthFlowScope flow(*this);
    try {
        ResetPasswordRequest request;
        request.email = email;
        request.password = newPassword;
        request.device = fieldsOf(device);
        request.code = code;
        auto sending = AuthApi(m_client).resetPassword(std::move(request));
        const ApiResponse<Json> answer = co_await sending;
        if (answer.code != 0 || !answer.data || !answer.data->is_object())
            co_return resultMap(answer.code, orFallback(answer.message, QStringLiteral("Password reset failed")));

        const QVariantMap data = json::toVariant(*answer.data).toMap();
        const QVariant tokenValue = data.value(QStringLiteral("token"));
        // Only a real string counts as a token. A number or a null gives an empty string: no
        // session is started, and the reset still reports success.
        const QString token = tokenValue.typeId() == QMetaType::QString ? tokenValue.toString() : QString();
        if (!token.isEmpty()) {
            setAuthToken(token);
            syncClientToken();
            // Stored at once, so the token is kept even if the profile fetch below fails and
            // adoptProfile() never runs.
            if (m_sessionStore) {
                auto storing = m_sessionStore->setString(kAuthTokenKey, token);
                co_await storing;
            }
            const QVariant id = data.value(QStringLiteral("id"));
            // A missing key gives an invalid QVariant. A numeric id is kept as its text, 42 as
            // "42".
            if (id.isValid() && !id.isNull()) {
                m_currentDeviceId = id.toString();
                if (m_sessionStore) {
                    auto storing = m_sessionStore->setString(kCurrentDeviceIdKey, *m_currentDeviceId);
                    co_await storing;
                }
            }
            // The reset itself has succeeded; a missing profile is filled in by the next check.
            try {
                auto fetching = UserApi(m_client).fetchUser();
                const ApiResponse<User> profile = co_await fetching;
                if (profile.code == 0 && profile.data) {
                    // Replaces the device id taken from the answer with the one in the profile, or
                    // clears it when the profile names no device.
                    auto adopting = adoptProfile(userMapOf(*profile.data), deviceIdOf(*profile.data));
                    co_await adopting;
                }
            } catch (...) {
            }
        }
        // Hands back the server's own answer map, not sessionData() as the sign-in operations do.
        co_return resultMap(0, QStringLiteral("Password reset successful"), data);
    } catch (...) {
        co_return resultMap(500, QStringLiteral("Password reset error: ") + currentErrorText());
    }
}
