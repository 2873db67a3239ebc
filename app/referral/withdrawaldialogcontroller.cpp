/*
 * Keeps the state behind a withdrawal dialog: the chosen currency, the typed fields, their errors
 * and the preview of fee and payout. Wallet and payout settings have to be set before open(),
 * which reads the supported codes and looks for a pending withdrawal just once. Changes end in the
 * redrawn signal, after which a view can read the computed texts and flags again. A submit checks
 * the fields, takes a trimmed snapshot and hands it to the wallet in a coroutine. The dialog may
 * be destroyed while that waits, so the coroutines hold it by QPointer and test it after resuming.
 */
#include "withdrawaldialogcontroller.h"

#include "applocalizations.h"
#include "localizationscope.h"
#include "money.h"
#include "variantnumbers.h"
#include "walletscreencontroller.h"
#include "wallettransaction.h"

#include <cmath>

// Reads a local variable named c, so a function that uses it must hold the catalogue, or null,
// under that name.
#define TEXT(getter, english) (c ? c->getter() : QStringLiteral(english))

namespace {

// Halves away from zero, held inside qint64.
qint64 roundedCents(double value)
{
    // NaN has to go first: clamping does not remove it, and converting it to an integer is
    // undefined. Infinities are caught by the clamp below.
    if (std::isnan(value))
        return 0;
    // The bounds lie a little inside the qint64 range of about 9.22e18, so the cast cannot
    // overflow. 2.5 becomes 3 and -2.5 becomes -3.
    return qint64(std::clamp(std::round(value), -9.0e18, 9.0e18));
}

// 9215 cents gives "92.15". QString::number uses a point whatever the locale.
QString twoDecimals(qint64 cents)
{
    return QString::number(double(cents) / 100.0, 'f', 2);
}

// A free function with its pointers taken by value, so that they live in the coroutine's frame
// across the wait. Once the wallet has settled, the redraw lets the view read busy() again; a
// dialog destroyed meanwhile is skipped.
QCoro::Task<> watch(QPointer<WithdrawalDialogController> dialog, QPointer<WalletScreenController> wallet)
{
    if (wallet) {
        auto settling = wallet->withdrawalSettled();
        co_await settling;
    }
    if (dialog)
        dialog->redraw();
}

// Keeps a guarded pointer in its own frame and starts the flow only if the dialog still exists.
QCoro::Task<> submitVia(QPointer<WithdrawalDialogController> dialog)
{
    if (dialog)
        co_await dialog->submitFlow();
}

} // namespace

// Starts on a real table entry, because form() and evaluateComplete() dereference the region key
// and may be called before open().
WithdrawalDialogController::WithdrawalDialogController(QObject *parent)
    : QObject(parent), m_selected(withdrawalCurrencies().first())
{
}

// Empties the name too. No signal is sent, as nobody should read the object any more.
WithdrawalDialogController::~WithdrawalDialogController()
{
    clearInputs(false);
}

WalletScreenController *WithdrawalDialogController::wallet() const
{
    return m_wallet;
}

void WithdrawalDialogController::setWallet(WalletScreenController *wallet)
{
    if (m_wallet == wallet)
        return;
    // Without this the former wallet would go on triggering redraws. The early return above keeps
    // the same wallet from being connected twice.
    if (m_wallet)
        disconnect(m_wallet, nullptr, this, nullptr);
    m_wallet = wallet;
    // The wallet follows the account's withdrawal settlement, whichever dialog sent it.
    if (m_wallet)
        connect(m_wallet, &WalletScreenController::confirmingChanged, this, &WithdrawalDialogController::redraw);
    Q_EMIT walletChanged();
}

// The amount has no part in whether the fields are complete, so the signal is sent without a new
// evaluation.
void WithdrawalDialogController::setAmountCents(qint64 cents)
{
    m_amountCents = cents;
    Q_EMIT redrawn();
}

// The fee and the rate are read from the settings on each call and follow at once. The supported
// codes are taken only in open().
void WithdrawalDialogController::setPayoutSettings(const QVariantMap &settings)
{
    m_payoutSettings = settings;
    Q_EMIT redrawn();
}

const AppLocalizations *WithdrawalDialogController::catalogue() const
{
    return catalogueOf(this);
}

// Takes effect once; later calls return at the top and leave the selection and the typed text
// alone.
void WithdrawalDialogController::open()
{
    if (m_opened)
        return;
    m_opened = true;
    // The order counts: the default currency is picked from the list and the set filled by the two
    // steps before it.
    m_supported = supportedWithdrawalCodes(m_payoutSettings);
    m_currencies = orderWithdrawalCurrencies();
    m_selected = defaultWithdrawalCurrency(m_currencies, m_supported);
    watchPendingRequest();
    redraw();
}

void WithdrawalDialogController::watchPendingRequest()
{
    // A withdrawal sent from this or an earlier dialog, whose outcome is not known yet,
    // keeps the submit disabled until it is.
    if (m_wallet && m_wallet->withdrawalPending())
        watch(QPointer<WithdrawalDialogController>(this), m_wallet);
}

// Lists the whole table, unsupported currencies included. The index is the position in
// m_currencies and is what selectCurrency() expects back; before open() the list is empty.
QVariantList WithdrawalDialogController::currencies() const
{
    QVariantList out;
    for (qsizetype i = 0; i < m_currencies.size(); ++i) {
        const WithdrawalCurrency &cur = m_currencies.at(i);
        out << QVariantMap{{QStringLiteral("index"), int(i)},
                           {QStringLiteral("code"), cur.codeText()},
                           {QStringLiteral("label"), cur.label()},
                           {QStringLiteral("selected"), cur.codeText() == selectedCode()}};
    }
    return out;
}

// Describes which fields the view shows for the selected currency and with which texts. For AUD
// that is two account parts, a region labelled "State" and a postcode; for CNY one account part
// and no address, city, region or postcode.
QVariantMap WithdrawalDialogController::form() const
{
    const AppLocalizations *c = catalogue();
    const WithdrawalCurrency &cur = m_selected;
    // Counts from the highest key set, so a third key implies that the second is there too.
    const int parts = cur.account3Key ? 3 : cur.account2Key ? 2 : 1;
    // Constructs an empty text for a null key, so the maps below hold a string in either case.
    auto key = [](const char *k) { return k ? QString::fromLatin1(k) : QString(); };
    const std::optional<QString> postcodeLabel = postcodeFieldLabel(cur, c);
    const std::optional<QString> postcodeHint = postcodeFieldHint(cur, c);
    return {
        {QStringLiteral("info"), withdrawalCurrencyInfo(selectedCode(), c)},
        {QStringLiteral("showHkNote"), selectedCode() == QLatin1String("HKD")},
        {QStringLiteral("nameHint"), selectedCode() == QLatin1String("CNY")
                                         ? TEXT(enterNamePinyin, "Enter name (pinyin)")
                                         : TEXT(enterAccountHolderName, "Enter account holder name")},
        {QStringLiteral("accountParts"), parts},
        {QStringLiteral("accountInput"), parts == 1 ? QStringLiteral("email") : QStringLiteral("number")},
        {QStringLiteral("account1Label"), bankFieldLabel(key(cur.account1Key), c)},
        {QStringLiteral("account1Hint"), bankFieldHint(key(cur.account1HintKey), c)},
        {QStringLiteral("account2Label"), cur.account2Key ? bankFieldLabel(key(cur.account2Key), c) : QString()},
        {QStringLiteral("account2Hint"), cur.account2HintKey ? bankFieldHint(key(cur.account2HintKey), c) : QString()},
        {QStringLiteral("account3Label"), cur.account3Key ? bankFieldLabel(key(cur.account3Key), c) : QString()},
        {QStringLiteral("account3Hint"), cur.account3HintKey ? bankFieldHint(key(cur.account3HintKey), c) : QString()},
        {QStringLiteral("needsAddress"), cur.needsAddress},
        {QStringLiteral("needsCity"), cur.needsCityAndPostcode},
        {QStringLiteral("hasRegion"), cur.needsCityAndPostcode && *cur.regionKey},
        {QStringLiteral("regionLabel"), regionFieldLabel(cur, c)},
        {QStringLiteral("regionHint"), regionFieldHint(cur, c)},
        {QStringLiteral("hasPostcode"), cur.needsCityAndPostcode && cur.postcodeKey != nullptr},
        {QStringLiteral("postcodeLabel"), postcodeLabel.value_or(QString())},
        {QStringLiteral("postcodeHint"), postcodeHint.value_or(QString())},
    };
}

// ---- the preview ----

qint64 WithdrawalDialogController::feeCents() const
{
    // A fraction is cut, so 150.9 counts as 150 cents; a missing or non-numeric entry means no
    // fee.
    return wholeCentsOr(m_payoutSettings.value(QStringLiteral("withdrawal_fee_config")), 0);
}

// Falls back to 1.0, which takes nothing off, when the map is missing or of another type, or when
// the code has no finite number.
double WithdrawalDialogController::rateFor(const QString &code) const
{
    const QVariant rates = m_payoutSettings.value(QStringLiteral("rate_fee_config"));
    if (rates.typeId() != QMetaType::QVariantMap)
        return 1.0;
    const QVariant rate = rates.toMap().value(code);
    if (!json::isNumber(rate) || !std::isfinite(rate.toDouble()))
        return 1.0;
    return rate.toDouble();
}

qint64 WithdrawalDialogController::rateFeePercent() const
{
    // A rate of 0.97 gives 3. Rounding also absorbs the small error that 1.0 - 0.97 leaves in
    // floating point.
    return roundedCents((1.0 - rateFor(selectedCode())) * 100.0);
}

qint64 WithdrawalDialogController::receiveCents() const
{
    // The fixed fee comes off before the rate is applied: 10000 cents less 500 at 0.97 gives 9215.
    // A fee above the amount makes the result negative, which canSubmit() turns down.
    return roundedCents(double(m_amountCents - feeCents()) * rateFor(selectedCode()));
}

QString WithdrawalDialogController::amountText() const
{
    return formatAudCents(double(m_amountCents));
}

QString WithdrawalDialogController::feeText() const
{
    return QStringLiteral("- ") + formatAudCents(double(feeCents()));
}

QString WithdrawalDialogController::rateFeeText() const
{
    return QString::number(rateFeePercent()) + QLatin1Char('%');
}

QString WithdrawalDialogController::receiveText() const
{
    return QStringLiteral("\u2248 ") + twoDecimals(receiveCents()) + QStringLiteral(" AUD");
}

// ---- redraws ----

bool WithdrawalDialogController::busy() const
{
    // True while this dialog's own request runs and also while the wallet has a withdrawal pending
    // from elsewhere.
    return m_submitting || (m_wallet && m_wallet->withdrawalPending());
}

bool WithdrawalDialogController::confirming() const
{
    return m_wallet && m_wallet->withdrawalConfirming();
}

QString WithdrawalDialogController::confirmingText() const
{
    const AppLocalizations *c = catalogue();
    return c ? c->withdrawalBeingConfirmed() : QStringLiteral("Confirming your withdrawal...");
}

// Unfilled fields do not count here; validate() reports them when a submit is tried.
bool WithdrawalDialogController::canSubmit() const
{
    // Nothing to pay out after the fee and the rate: no request.
    return !busy() && supported() && receiveCents() > 0;
}

// A field counts as filled when something is left after trimming, and one the currency does not
// use passes. Lengths are not looked at, so a complete form can still fail validate().
bool WithdrawalDialogController::evaluateComplete() const
{
    const WithdrawalCurrency &cur = m_selected;
    auto filled = [](const QString &text) { return !text.trimmed().isEmpty(); };
    return filled(m_name) && filled(m_account1) && (filled(m_account2) || !cur.account2Key) &&
           (filled(m_account3) || !cur.account3Key) && (filled(m_address) || !cur.needsAddress) &&
           (filled(m_city) || !cur.needsCityAndPostcode) && (filled(m_region) || !*cur.regionKey) &&
           (filled(m_postcode) || !cur.postcodeKey);
}

void WithdrawalDialogController::redraw()
{
    // Evaluated before the signal, so that a slot reading the flag sees the new value.
    m_complete = evaluateComplete();
    Q_EMIT redrawn();
}

void WithdrawalDialogController::selectCurrency(int index)
{
    // Also turns down each index before open(), while the list is still empty.
    if (index < 0 || index >= m_currencies.size())
        return;
    m_selected = m_currencies.at(index);
    // The account holder's name carries over to the new currency. The account and address texts
    // are dropped, since the same field can mean something else there: region is a state for AUD
    // and a postal code for HKD.
    clearInputs(true);
    m_errors.clear();
    Q_EMIT errorsChanged();
    Q_EMIT fieldsChanged();
    redraw();
}

// Space below the box: a window of 800 with the box at 300, 48 high, no keyboard and a margin of
// 16 leaves 436. A room of 80 or less keeps the last height, and a change of at most 1 is ignored,
// so repeated measuring does not cause repeated redraws.
void WithdrawalDialogController::measureMenuSpace(double windowHeight, double boxTop, double boxHeight,
                                                  double keyboardInset, double margin)
{
    const double room = windowHeight - (boxTop + boxHeight) - keyboardInset - margin;
    if (room > 80 && std::abs(room - m_menuMaxHeight) > 1) {
        m_menuMaxHeight = room;
        redraw();
    }
}

// Sends no signal; a caller whose view is still in use has to do so, as selectCurrency() does.
void WithdrawalDialogController::clearInputs(bool keepName)
{
    if (!keepName)
        m_name.clear();
    for (QString *text : {&m_account1, &m_account2, &m_account3, &m_address, &m_city, &m_region, &m_postcode})
        text->clear();
}

// ---- submit ----

bool WithdrawalDialogController::validate()
{
    // Collects all errors in one pass, keyed by field name, instead of stopping at the first. The
    // new map replaces the old one, so errors of corrected fields vanish, and the signal is sent
    // even when the map is empty.
    const AppLocalizations *c = catalogue();
    const WithdrawalCurrency &cur = m_selected;
    QVariantMap errors;
    const QString required = TEXT(required, "Required");
    // A required field and an optional upper limit, on the trimmed text.
    auto check = [&errors](const char *field, const QString &text, const QString &missing, int max = 0,
                           const QString &tooLong = QString()) {
        // Emptiness and length are both judged on the trimmed text, the same form that values()
        // hands on. A max of 0 means no limit.
        const QString t = text.trimmed();
        if (t.isEmpty())
            errors.insert(QLatin1String(field), missing);
        else if (max > 0 && t.length() > max)
            errors.insert(QLatin1String(field), tooLong);
    };
    check("name", m_name, form().value(QStringLiteral("nameHint")).toString(), kNameMax,
          TEXT(nameTooLong, "Name is too long (max 100 characters)"));
    // A single account field gets its own message and a length limit; the parts of a split account
    // are only required.
    if (!cur.account2Key) {
        check("account1", m_account1, TEXT(enterAccountNumber, "Enter account number"), kAccountMax,
              TEXT(accountNumberTooLong, "Account number is too long (max 100 characters)"));
    } else {
        check("account1", m_account1, required);
        check("account2", m_account2, required);
        if (cur.account3Key)
            check("account3", m_account3, required);
    }
    if (cur.needsAddress)
        check("address", m_address, TEXT(enterStreetAddress, "Enter street address"), kAddressMax,
              TEXT(addressTooLong, "Address is too long (max 200 characters)"));
    if (cur.needsCityAndPostcode) {
        check("city", m_city, TEXT(enterCity, "Enter city"), kCityMax,
              TEXT(cityNameTooLong, "City name is too long (max 100 characters)"));
        // With a postcode key the region is a state and both fields are required. Otherwise the
        // region field holds the postal code, hence the other messages and the limit.
        if (cur.postcodeKey) {
            check("region", m_region, required);
            check("postcode", m_postcode, required);
        } else if (*cur.regionKey) {
            check("region", m_region, TEXT(enterPostalCode, "Enter postal code"), kRegionMax,
                  TEXT(postalCodeTooLong, "Postal code is too long (max 20 characters)"));
        }
    }
    m_errors = errors;
    Q_EMIT errorsChanged();
    return errors.isEmpty();
}

// Joins the parts with single spaces in field order: BSB 062000 and account 12345678 become
// "062000 12345678", state NSW and postcode 2000 become "NSW 2000". Fields the currency does not
// use are passed as empty texts.
WithdrawalValues WithdrawalDialogController::values() const
{
    const WithdrawalCurrency &cur = m_selected;
    QString account = m_account1.trimmed();
    if (cur.account2Key)
        account += QLatin1Char(' ') + m_account2.trimmed();
    if (cur.account3Key)
        account += QLatin1Char(' ') + m_account3.trimmed();
    QString post;
    if (cur.needsCityAndPostcode) {
        post = m_region.trimmed();
        if (cur.postcodeKey)
            post += QLatin1Char(' ') + m_postcode.trimmed();
    }
    return WithdrawalValues{m_name.trimmed(),
                            account,
                            cur.needsAddress ? m_address.trimmed() : QString(),
                            cur.needsCityAndPostcode ? m_city.trimmed() : QString(),
                            post,
                            selectedCode()};
}

// Returns as soon as the flow first waits; the outcome reaches the view through redraws.
void WithdrawalDialogController::submit()
{
    submitVia(QPointer<WithdrawalDialogController>(this));
}

QCoro::Task<void> WithdrawalDialogController::submitFlow()
{
    if (!canSubmit() || !validate())
        co_return;
    QPointer<WithdrawalDialogController> self(this);
    // Set before the first wait, so a second submit meanwhile fails in canSubmit().
    m_submitting = true;
    redraw();
    // A copy held in the coroutine's frame, so clearing the inputs or choosing another currency
    // during the wait does not alter the request.
    const WithdrawalValues taken = values();
    if (m_wallet) {
        auto submitting = m_wallet->submitWithdrawal(taken, QPointer<QObject>(this));
        co_await submitting;
    }
    // The pointer is tested first, since m_disposed must not be read from a destroyed object. A
    // disposed dialog gets no further redraw from here.
    if (!self || m_disposed)
        co_return;
    m_submitting = false;
    redraw();
    // Being confirmed: the submit stays disabled until the records say.
    watchPendingRequest();
}

void WithdrawalDialogController::requestClose()
{
    Q_EMIT closeRequested();
}

void WithdrawalDialogController::dispose()
{
    // The flag stops a waiting submitFlow() from going on when it resumes. The typed account
    // details are dropped at once instead of staying until destruction.
    m_disposed = true;
    clearInputs(false);
    m_errors.clear();
}
