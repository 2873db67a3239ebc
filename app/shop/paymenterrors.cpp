/*
 * Turns the text of a failed order, payment or promo request into one catalogue message by
 * searching it for known words. For a refused answer the wallet and promo wordings are tried
 * first, then the network ones, then a general text. An empty string from the first step means no
 * match and sends the caller on to the next. The functions share no state, but the order of tests
 * matters, because one message can hold several of the words.
 */
#include "paymenterrors.h"

#include "checkouttexts.h"

#include <initializer_list>

namespace {

// The search is case-sensitive, so callers lower the text first and the words they list must be
// lower case.
bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (text.contains(QLatin1String(w)))
            return true;
    return false;
}

} // namespace

QString stripErrorPrefix(const QString &text)
{
    const QString t = text.trimmed();
    static const char *const prefixes[] = {"BadRequest:",       "Unauthorized:",        "Forbidden:", "NotFound:",
                                           "TooManyRequests:",  "ServiceUnavailable:", "InternalServerError"};
    for (const char *p : prefixes) {
        const QLatin1String prefix(p);
        // One prefix is cut, in whatever case: "badrequest: Promo expired" gives "Promo expired".
        // A bare "BadRequest:" gives an empty string, which paymentServerErrorMessage takes as no
        // match.
        if (t.startsWith(prefix, Qt::CaseInsensitive))
            return t.mid(prefix.size()).trimmed();
    }
    return t;
}

bool looksLikeNetworkError(const QString &text)
{
    const QString t = text.toLower();
    if (containsAny(t, {"timeout", "unable to connect", "connection", "network", "handshake", "ssl", "tls",
                        "empty response", "invalid response"}))
        return true;
    // Both words are needed: "product unavailable" is no network failure, "server unavailable" is.
    return t.contains(QLatin1String("server")) && t.contains(QLatin1String("unavailable"));
}

QString networkErrorMessage(const AppLocalizations *catalogue, const QString &text)
{
    const QString t = text.toLower();
    // Text accepted by looksLikeNetworkError meets one of the branches below, so the fallback
    // shows only for text that did not pass that test.
    CheckoutText role = CheckoutText::networkFallback;
    // Narrow wordings come before broad ones: "secure connection failed" also holds "connection",
    // and "connection timeout" should read as a timeout.
    if (t.contains(QLatin1String("timeout")))
        role = CheckoutText::timeout;
    else if (containsAny(t, {"unable to connect", "connection refused"}))
        role = CheckoutText::cannotConnect;
    else if (containsAny(t, {"secure connection", "handshake", "ssl", "tls"}))
        role = CheckoutText::secureConnection;
    else if (t.contains(QLatin1String("empty response")))
        role = CheckoutText::emptyAnswer;
    else if (containsAny(t, {"invalid response", "format"}))
        role = CheckoutText::badAnswer;
    else if (containsAny(t, {"network", "connection"}))
        role = CheckoutText::connectionFailure;
    else if (t.contains(QLatin1String("server")) && containsAny(t, {"unavailable", "may be"}))
        role = CheckoutText::serverUnavailable;
    return checkoutText(catalogue, role);
}

QString paymentServerErrorMessage(const AppLocalizations *catalogue, qint64 code, const QString &message)
{
    // Empty does not end the matter here: paymentErrorMessage and promoErrorMessage go on to their
    // network and general texts.
    if (code == 401 || code == 403 || code == 429)
        return {};
    const QString t = stripErrorPrefix(message).toLower();
    if (t.isEmpty())
        return {};
    const bool walletish = containsAny(t, {"balance", "wallet"});
    const bool promo = t.contains(QLatin1String("promo"));
    // Tested before the single cases, or a message naming both promo and wallet would be reported
    // as an invalid code or a low balance.
    if (promo && walletish)
        return checkoutText(catalogue, CheckoutText::promoWithBalance);
    if ((t.contains(QLatin1String("insufficient")) && walletish) || t.contains(QLatin1String("no wallet available")))
        return checkoutText(catalogue, CheckoutText::insufficientBalance);
    if (promo)
        return checkoutText(catalogue, CheckoutText::invalidPromo);
    return {};
}

QString paymentErrorMessage(const AppLocalizations *catalogue, qint64 code, const QString &message)
{
    const QString server = paymentServerErrorMessage(catalogue, code, message);
    if (!server.isEmpty())
        return server;
    if (looksLikeNetworkError(message))
        return networkErrorMessage(catalogue, message);
    return checkoutText(catalogue, CheckoutText::genericPayment);
}

QString paymentExceptionMessage(const AppLocalizations *catalogue, const QString &error)
{
    if (looksLikeNetworkError(error))
        return networkErrorMessage(catalogue, error);
    return checkoutText(catalogue, CheckoutText::genericPayment);
}

QString promoErrorMessage(const AppLocalizations *catalogue, qint64 code, const QString &message)
{
    const QString server = paymentServerErrorMessage(catalogue, code, message);
    if (!server.isEmpty())
        return server;
    if (looksLikeNetworkError(message))
        return networkErrorMessage(catalogue, message);
    // A 404 that says only "NotFound:" therefore still reads as an invalid code, where
    // paymentErrorMessage would give the general text.
    if (code == 400 || code == 404)
        return checkoutText(catalogue, CheckoutText::invalidPromo);
    return checkoutText(catalogue, CheckoutText::genericPayment);
}

bool isPaymentMethodValidationError(const QString &text)
{
    const QString t = text.toLower();
    if (containsAny(t, {"invalid payment_method", "payment_method_data", "must be one of", "validation error"}))
        return true;
    return t.contains(QLatin1String("method")) && t.contains(QLatin1String("min"));
}
