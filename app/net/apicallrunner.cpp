/*
 * Holds the banner callbacks that the runner's templates call, and turns a raised error into one
 * user text. An exception is first reduced to its what() text, which is then matched against an
 * ordered list of markers. The callbacks are process-wide and have no lock.
 */
#include "apicallrunner.h"

#include "zelmessenger.h"

namespace {

ApiCallBanners messengerBanners()
{
    return {[](QObject *context, const QString &text) { ZelMessenger::showError(context, text); },
            [](QObject *context, const QString &text) { ZelMessenger::showSuccess(context, text); }};
}

ApiCallBanners g_banners = messengerBanners();

} // namespace

void ApiCallRunner::setBanners(ApiCallBanners banners)
{
    // If either callback is empty, both defaults return, so the templates can call either one
    // unchecked. Passing an empty ApiCallBanners undoes a replacement.
    g_banners = banners.showError && banners.showSuccess ? std::move(banners) : messengerBanners();
}

const ApiCallBanners &ApiCallRunner::banners()
{
    return g_banners;
}

QString ApiCallRunner::errorText(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour.
    if (!error)
        return QStringLiteral("Unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QString ApiCallRunner::userMessageFor(std::exception_ptr error)
{
    return userMessageFor(errorText(error));
}

QString ApiCallRunner::userMessageFor(const QString &text)
{
    struct Rule
    {
        QLatin1String markers[2];
        const char *userText;
    };
    // Order matters: the first rule with a marker anywhere in the text wins, and case counts.
    static const Rule rules[] = {
        {{QLatin1String("SocketException"), {}}, "Network connection error. Please check your internet connection."},
        {{QLatin1String("TimeoutException"), {}}, "Request timed out. Please try again."},
        {{QLatin1String("FormatException"), {}}, "Invalid data format received from server."},
        {{QLatin1String("401"), QLatin1String("Unauthorized")}, "Authentication failed. Please login again."},
        {{QLatin1String("403"), QLatin1String("Forbidden")}, "You do not have permission to perform this action."},
        {{QLatin1String("404"), QLatin1String("Not Found")}, "The requested resource was not found."},
        {{QLatin1String("500"), QLatin1String("Internal Server Error")}, "Server error occurred. Please try again later."},
        {{QLatin1String("insufficient balance"), {}}, "Insufficient balance to complete this transaction."},
    };
    for (const Rule &rule : rules) {
        // An empty marker must be skipped, since every text contains the empty string and the
        // first rule would always match.
        for (const QLatin1String &marker : rule.markers)
            if (!marker.isEmpty() && text.contains(marker))
                return QString::fromLatin1(rule.userText);
    }
    // A UserFacingError "Exception: Card declined" shows as "Card declined", at whatever length;
    // the 100-character limit applies only to texts without this marker.
    if (text.contains(QLatin1String("Exception:")))
        return QString(text).remove(QLatin1String("Exception:")).trimmed();
    if (text.size() <= 100)
        return text;
    return QStringLiteral("An error occurred. Please try again.");
}
