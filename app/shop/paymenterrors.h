#pragma once
// What the payment dialog says about a failure: a refused answer (its code and message),
// a raised error (its text) or a refused promo code, sorted by the words it holds into a
// few catalogue texts, so a customer reads "Insufficient balance" rather than a server's
// internal message. Every test is on the lower-cased text.

#include <QString>

class AppLocalizations;

// The text without one leading status word ("BadRequest:" ... "InternalServerError"),
// trimmed.
QString stripErrorPrefix(const QString &text);
bool looksLikeNetworkError(const QString &text);
QString networkErrorMessage(const AppLocalizations *catalogue, const QString &text);
// The balance and promo texts of a refusal; empty when none applies (also for 401, 403
// and 429, whose messages are not the customer's business).
QString paymentServerErrorMessage(const AppLocalizations *catalogue, qint64 code, const QString &message);
// A refused order or payment.
QString paymentErrorMessage(const AppLocalizations *catalogue, qint64 code, const QString &message);
// A raised failure of the order, payment or promo request.
QString paymentExceptionMessage(const AppLocalizations *catalogue, const QString &error);
// A refused promo code.
QString promoErrorMessage(const AppLocalizations *catalogue, qint64 code, const QString &message);
// The service does not take the chosen method.
bool isPaymentMethodValidationError(const QString &text);
