/*
 * Turns a payment-dialog text role into the string to show. Fixed texts sit in one compile-time
 * table whose row position equals the role's numeric value, so a lookup is a single array access
 * with no search. Two static assertions hold that link between table and enumeration, and the
 * lookup relies on them. Texts that carry a number, an amount or a code have a function each,
 * since a table row can only name a message without arguments. Each function takes the catalogue
 * as a pointer, and null selects the built-in English wording.
 */
#include "checkouttexts.h"

#include "applocalizations.h"

#include <iterator>

namespace {

// One row of the table: a role, the catalogue method that yields its message, and the English text
// used when there is no catalogue.
struct Entry
{
    // Read only by tableInOrder() at compile time. checkoutText() finds a row by its position and
    // never looks at this field.
    CheckoutText role;
    // A pointer to a const member function without parameters. A message that needs a value, such
    // as pleaseWaitSeconds(seconds), doesn't fit this type and gets its own function below.
    QString (AppLocalizations::*message)() const;
    // Points at a string literal, which lives as long as the program, so the row owns nothing.
    // checkoutText() decodes it as UTF-8.
    const char *english;
};

// One row per role, in the order of the enumeration.
constexpr Entry kTable[] = {
    {CheckoutText::timeout, &AppLocalizations::requestTimedOut, "Request timed out"},
    {CheckoutText::cannotConnect, &AppLocalizations::unableToConnectToServer, "Unable to connect to server"},
    {CheckoutText::secureConnection, &AppLocalizations::secureConnectionFailed, "Secure connection failed"},
    {CheckoutText::emptyAnswer, &AppLocalizations::serverReturnedEmptyResponse, "Server returned empty response"},
    {CheckoutText::badAnswer, &AppLocalizations::invalidResponseFromServer, "Invalid response from server"},
    {CheckoutText::connectionFailure, &AppLocalizations::connectionFailed, "Connection failed"},
    {CheckoutText::serverUnavailable, &AppLocalizations::serverMayBeUnavailable,
     "Server may be unavailable. Please try again later."},
    {CheckoutText::networkFallback, &AppLocalizations::checkInternetConnection, "Please check your internet connection"},
    {CheckoutText::promoWithBalance, &AppLocalizations::promoCodeNotWithBalance,
     "Promo codes can't be combined with balance payments."},
    {CheckoutText::insufficientBalance, &AppLocalizations::insufficientBalance, "Insufficient balance"},
    {CheckoutText::invalidPromo, &AppLocalizations::promoCodeInvalidOrUnavailable,
     "This promo code isn't valid or is no longer available."},
    {CheckoutText::genericPayment, &AppLocalizations::weCouldNotCompleteThisPayment,
     "We couldn't complete this payment. Please try again or choose another payment method."},
    {CheckoutText::signInForOrder, &AppLocalizations::pleaseLoginToContinue, "Please login to continue"},
    {CheckoutText::signInForPayment, &AppLocalizations::sessionExpiredLogInAgain,
     "Your session has expired. Please log in again to continue."},
    {CheckoutText::orderPending, &AppLocalizations::pendingOrderMustBeCancelled,
     "A pending order must be cancelled before creating another order."},
    {CheckoutText::paymentDeclined, &AppLocalizations::paymentWasDeclined, "Payment was declined"},
    {CheckoutText::paymentTimeout, &AppLocalizations::paymentVerificationTimedOut,
     "Payment verification timed out. Please check your order status."},
    {CheckoutText::cardUnavailable, &AppLocalizations::paymentConfigurationError, "Payment configuration error"},
    {CheckoutText::invalidExpiry, &AppLocalizations::invalidExpiryDate, "Invalid expiry date"},
    {CheckoutText::cardError, &AppLocalizations::failedToProcessCard, "Failed to process card"},
    {CheckoutText::promoFormat, &AppLocalizations::promoCodeMustBe8Characters, "Promo code must be 8 characters (A-Z, 0-9)."},
    {CheckoutText::selectMethodTitle, &AppLocalizations::selectPaymentMethod, "Select Payment Method"},
    {CheckoutText::processingTitle, &AppLocalizations::processing, "Processing"},
    {CheckoutText::cardInputTitle, &AppLocalizations::enterCardDetails, "Enter Card Details"},
    {CheckoutText::qrCodeTitle, &AppLocalizations::scanToPay, "Scan to Pay"},
    {CheckoutText::redirectingTitle, &AppLocalizations::redirecting, "Redirecting..."},
    {CheckoutText::pollingTitle, &AppLocalizations::confirmingPayment, "Confirming Payment..."},
    {CheckoutText::successTitle, &AppLocalizations::paymentSuccessful, "Payment Successful"},
    {CheckoutText::errorTitle, &AppLocalizations::paymentFailed, "Payment Failed"},
    {CheckoutText::proceedLabel, &AppLocalizations::continueButton, "Continue"},
    {CheckoutText::payLabel, &AppLocalizations::payNow, "Pay Now"},
    {CheckoutText::waitText, &AppLocalizations::pleaseWait, "Please wait"},
    {CheckoutText::retryLabel, &AppLocalizations::retry, "Retry"},
    {CheckoutText::cancelLabel, &AppLocalizations::cancel, "Cancel"},
    {CheckoutText::errorCloseLabel, &AppLocalizations::cancelOrder, "Cancel Order"},
    {CheckoutText::amountLabel, &AppLocalizations::amount, "Amount"},
    {CheckoutText::redirectingText, &AppLocalizations::completePaymentInYourBrowser, "Complete payment in your browser"},
    {CheckoutText::confirmingText, &AppLocalizations::confirmingYourPayment, "Confirming your payment..."},
    {CheckoutText::waitingText, &AppLocalizations::waitingForPayment, "Waiting for payment..."},
    {CheckoutText::mayTakeAMoment, &AppLocalizations::thisMayTakeAMoment, "This may take a moment"},
    {CheckoutText::walletBalanceTitle, &AppLocalizations::walletBalance, "Wallet Balance"},
    {CheckoutText::balanceLabel, &AppLocalizations::balance, "Balance"},
    {CheckoutText::creditCard, &AppLocalizations::creditCard, "Credit Card"},
    {CheckoutText::alipay, &AppLocalizations::alipay, "Alipay"},
    {CheckoutText::weChatPay, &AppLocalizations::weChatPay, "WeChat Pay"},
    {CheckoutText::payLaterKlarna, &AppLocalizations::payLaterInFourInterestFreePayments,
     "Pay later in 4 interest-free payments"},
    {CheckoutText::payLaterAfterpay, &AppLocalizations::payInFourInterestFreePayments, "Pay in 4 interest-free payments"},
    {CheckoutText::payLaterZip, &AppLocalizations::buyNowPayLater, "Buy now, pay later"},
    {CheckoutText::auBecsDebitLine, &AppLocalizations::directDebitFromAustralianBankAccount,
     "Direct debit from Australian bank account"},
    {CheckoutText::linkLine, &AppLocalizations::fastCheckoutByStripe, "Fast checkout by Stripe"},
    {CheckoutText::cardInformation, &AppLocalizations::cardInformation, "Card information"},
    {CheckoutText::securePayments, &AppLocalizations::paymentsAreSecureAndEncrypted, "Payments are secure and encrypted"},
    {CheckoutText::scanToPayWeChat, &AppLocalizations::openWeChatAndScanToPay,
     "Open WeChat on another device and scan this code to pay."},
    {CheckoutText::scanToPay, &AppLocalizations::scanWithPhoneToCompletePayment, "Scan with your phone to complete payment"},
    {CheckoutText::promoTitle, &AppLocalizations::promoCode, "Promo code"},
    {CheckoutText::applyLabel, &AppLocalizations::apply, "Apply"},
    {CheckoutText::removeLabel, &AppLocalizations::remove, "Remove"},
    {CheckoutText::methodUnavailableTitle, &AppLocalizations::notAvailable, "Not available"},
    {CheckoutText::methodUnavailableText, &AppLocalizations::paymentMethodNotAvailableYet,
     "This payment method is not available yet. Please select another payment method."},
};

// Compares each row's role with the row's index. The enumeration starts at 0, so row 0 must hold
// timeout, row 1 cannotConnect and so on; swapping two rows or leaving one out of the middle makes
// this false. It says nothing about rows missing from the end, which the size assertion covers.
constexpr bool tableInOrder()
{
    for (std::size_t i = 0; i < std::size(kTable); ++i)
        if (static_cast<std::size_t>(kTable[i].role) != i)
            return false;
    return true;
}
// Without this order checkoutText() would still compile but return another role's message.
static_assert(tableInOrder(), "one row per role, in the order of CheckoutText");
// Enumerators count from 0, so the last one plus 1 is the number of roles: methodUnavailableText
// is 58 and the table has 59 rows. The line names the last enumerator, so a role appended after it
// has to take its place here as well as get a row.
static_assert(std::size(kTable) == static_cast<std::size_t>(CheckoutText::methodUnavailableText) + 1);

} // namespace

// Maps the role straight to its row, then either calls the catalogue method stored there or
// decodes the English literal. The catalogue is only used during the call and isn't kept.
QString checkoutText(const AppLocalizations *catalogue, CheckoutText role)
{
    // There is no bounds check at run time. The assertions cover the named enumerators only, so a
    // role must not be made by casting an arbitrary integer.
    const Entry &e = kTable[static_cast<std::size_t>(role)];
    // The parentheses around catalogue->*e.message are required, because a function call binds
    // tighter than ->*.
    return catalogue ? (catalogue->*e.message)() : QString::fromUtf8(e.english);
}

// The seconds go in as given, with no clamping or conversion to minutes: without a catalogue, 5
// gives "Please Wait... 5s" and 90 gives "Please Wait... 90s".
QString checkoutCountdownLabel(const AppLocalizations *catalogue, int seconds)
{
    return catalogue ? catalogue->pleaseWaitSeconds(seconds)
                     : QStringLiteral("Please Wait... ") + QString::number(seconds) + QLatin1Char('s');
}

// Same pattern as checkoutCountdownLabel(), for the wait before the next check: 3 gives "Next
// check in 3s" without a catalogue.
QString checkoutNextCheckText(const AppLocalizations *catalogue, int seconds)
{
    return catalogue ? catalogue->nextCheckInSeconds(seconds)
                     : QStringLiteral("Next check in ") + QString::number(seconds) + QLatin1Char('s');
}

// The amount is inserted unchanged, so the caller must pass it fully formatted, currency sign
// included: "$2.50" gives "Cashback of $2.50 will be credited to your wallet after payment."
QString checkoutCashbackNote(const AppLocalizations *catalogue, const QString &amount)
{
    return catalogue ? catalogue->cashbackCreditedAfterPayment(amount)
                     : QStringLiteral("Cashback of ") + amount + QStringLiteral(" will be credited to your wallet after payment.");
}

// Takes the percentage as a whole number, not a fraction: code "ABCD1234" with 10 gives "Applied
// ABCD1234 (10% off)" without a catalogue. The code is shown exactly as passed.
QString checkoutPromoApplied(const AppLocalizations *catalogue, const QString &code, int percent)
{
    // The pieces are joined with + rather than filled in through QString::arg(), so a percent sign
    // in the code or the wording is never taken for a place marker.
    return catalogue ? catalogue->promoCodeApplied(code, percent)
                     : QStringLiteral("Applied ") + code + QStringLiteral(" (") + QString::number(percent)
                           + QStringLiteral("% off)");
}

// Counterpart of checkoutCashbackNote() for when the rate is to be shown instead of a formatted
// sum: 5 gives "5% will be credited back to your wallet after payment."
QString checkoutPromoCashbackLine(const AppLocalizations *catalogue, int percent)
{
    return catalogue ? catalogue->percentCreditedBackAfterPayment(percent)
                     : QString::number(percent) + QStringLiteral("% will be credited back to your wallet after payment.");
}
