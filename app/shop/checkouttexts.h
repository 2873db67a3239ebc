#pragma once
// The texts of the payment dialog that the catalogue serves by role: which message
// stands for each, with its English form for a dialog that finds no catalogue. The
// texts that carry a number or a code are functions below the table.

#include <QString>

class AppLocalizations;

enum class CheckoutText {
    // Failures of a request (the error texts' families).
    timeout,
    cannotConnect,
    secureConnection,
    emptyAnswer,
    badAnswer,
    connectionFailure,
    serverUnavailable,
    networkFallback,
    promoWithBalance,
    insufficientBalance,
    invalidPromo,
    genericPayment,
    // Failures of the flow's own steps.
    signInForOrder,
    signInForPayment,
    orderPending,
    paymentDeclined,
    paymentTimeout,
    cardUnavailable,
    invalidExpiry,
    cardError,
    promoFormat,
    // State titles and labels.
    selectMethodTitle,
    processingTitle,
    cardInputTitle,
    qrCodeTitle,
    redirectingTitle,
    pollingTitle,
    successTitle,
    errorTitle,
    proceedLabel,
    payLabel,
    waitText,
    retryLabel,
    cancelLabel,
    errorCloseLabel,
    amountLabel,
    redirectingText,
    confirmingText,
    waitingText,
    mayTakeAMoment,
    // Method list, card form, QR view, promo section.
    walletBalanceTitle,
    balanceLabel,
    creditCard,
    alipay,
    weChatPay,
    payLaterKlarna,
    payLaterAfterpay,
    payLaterZip,
    auBecsDebitLine,
    linkLine,
    cardInformation,
    securePayments,
    scanToPayWeChat,
    scanToPay,
    promoTitle,
    applyLabel,
    removeLabel,
    // The alert of a method the service refuses.
    methodUnavailableTitle,
    methodUnavailableText,
};

// The catalogue's message for role, or its English form without a catalogue.
QString checkoutText(const AppLocalizations *catalogue, CheckoutText role);

// The texts with a value in them.
QString checkoutCountdownLabel(const AppLocalizations *catalogue, int seconds);
QString checkoutNextCheckText(const AppLocalizations *catalogue, int seconds);
QString checkoutCashbackNote(const AppLocalizations *catalogue, const QString &amount);
QString checkoutPromoApplied(const AppLocalizations *catalogue, const QString &code, int percent);
QString checkoutPromoCashbackLine(const AppLocalizations *catalogue, int percent);

// Fixed texts: the same in every language.
namespace CheckoutFixedText {
inline const QString cancelFailed = QStringLiteral("Could not cancel the pending order on the server. Please try again.");
inline const QString ok = QStringLiteral("OK");
inline const QString numberHint = QStringLiteral("1234 1234 1234 1234");
inline const QString expiryHint = QStringLiteral("MM / YY");
inline const QString cvcHint = QStringLiteral("CVC");
inline const QString klarna = QStringLiteral("Klarna");
inline const QString afterpay = QStringLiteral("Afterpay");
inline const QString auBecsDebit = QStringLiteral("AU Bank Debit");
inline const QString link = QStringLiteral("Link");
inline const QString zip = QStringLiteral("Zip");
} // namespace CheckoutFixedText
