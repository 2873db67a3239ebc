/*
 * Holds the built-in table of payout currencies and turns its entries into the texts a form shows.
 * An entry names its account, region and postcode fields by string keys, and the label and hint
 * functions map those keys to text, from the catalogue where a getter is wired in, else fixed
 * English. Picker order and supported codes are worked out independently, and the preselected
 * currency is chosen from those two results. A key added to the table also needs a branch in the
 * matching label or hint function, because an unknown key comes back unchanged and would appear on
 * screen.
 */
#include "withdrawalcurrencies.h"

#include "applocalizations.h"

#include <QVariantList>

#include <algorithm>
#include <cstring>

// A catalogue message, or its English text without a catalogue.
#define TEXT(getter, english) (c ? c->getter() : QStringLiteral(english))

namespace {

// A null key matches nothing, so optional keys can be passed in unchecked. The comparison is
// case-sensitive.
bool is(const char *a, const QString &b)
{
    return a && b == QLatin1String(a);
}

} // namespace

// The code is read as Latin-1 but the name as UTF-8, so a name with characters outside ASCII may
// be put into the table.
QString WithdrawalCurrency::label() const
{
    return QLatin1String(code) + QStringLiteral(" - ") + QString::fromUtf8(displayName);
}

// The table is built once, on the first call, and the returned reference stays valid from then on.
// Its entries point at string literals, so a copied entry needs no ownership care; an entry built
// from a temporary string would dangle.
const QList<WithdrawalCurrency> &withdrawalCurrencies()
{
    static const QList<WithdrawalCurrency> table = [] {
        const char *const acct = "accountNumber";
        const char *const acctHint = "accountNumberHint";
        // Covers the usual shape: street address and city are required, and the region field
        // carries the postal code, leaving postcodeKey null. Keys and hints come in pairs, and the
        // second and third pair stay null when the account has fewer parts. They must be filled in
        // order, because a form counts the parts from the highest key that is set.
        auto bank = [](const char *code, const char *name, const char *k1, const char *h1, const char *k2 = nullptr,
                       const char *h2 = nullptr, const char *k3 = nullptr, const char *h3 = nullptr) {
            return WithdrawalCurrency{code, name, true, true, k1, h1, k2, h2, k3, h3, "postalCode", "enterPostalCode"};
        };
        QList<WithdrawalCurrency> t;
        t << bank("HKD", "Hong Kong Dollar", "bankCode", "bankCodeHint", acct, acctHint);
        // Spelled out because AUD alone uses both region and postcode: the state goes into the
        // region field and the postcode has a field of its own. It also has its own account number
        // hint.
        t << WithdrawalCurrency{"AUD", "Australian Dollar", true, true, "bsb", "bsbHint", acct, "accountNumberHintAud",
                                nullptr, nullptr, "stateProvince", "stateHint", "postcode", "postcodeHint"};
        // No address and no city, and the members left out take the struct defaults: an empty
        // region key and null postcode keys. What remains is a name and one account field.
        t << WithdrawalCurrency{"CNY", "Chinese Yuan", false, false, "alipayAccount", "alipayAccountHint"};
        t << bank("EUR", "Euro (SEPA)", "iban", "ibanHint");
        t << bank("GBP", "British Pound", "sortCode", "sortCodeHint", acct, acctHint);
        t << bank("USD", "US Dollar", "abaRouting", "abaRoutingHint", acct, acctHint);
        // The order of the keys is the order of the fields on the form and of the parts in the
        // submitted account text: bank code, branch code, account number.
        t << bank("JPY", "Japanese Yen", "bankCode", "bankCodeHint", "branchCode", "branchCodeHint", acct, acctHint);
        t << bank("INR", "Indian Rupee", "ifsc", "ifscHint", acct, acctHint);
        t << bank("IDR", "Indonesian Rupiah", "bankCode", "bankCodeHint", acct, acctHint);
        t << bank("MYR", "Malaysian Ringgit", "swiftCode", "swiftCodeHint", acct, acctHint);
        t << bank("THB", "Thai Baht", "bankCode", "bankCodeHint", acct, acctHint);
        t << bank("VND", "Vietnamese Dong", "bankCode", "bankCodeHint", "branchCode", "branchCodeHint", acct, acctHint);
        t << bank("PHP", "Philippine Peso", "bankCode", "bankCodeHint", acct, acctHint);
        t << bank("TRY", "Turkish Lira", "iban", "ibanHint");
        t << bank("PKR", "Pakistani Rupee", "iban", "ibanHint");
        t << bank("SGD", "Singapore Dollar", "bankCode", "bankCodeHint", acct, acctHint);
        t << bank("AED", "UAE Dirham", "iban", "ibanHint");
        t << bank("MXN", "Mexican Peso", "clabe", "clabeHint");
        t << bank("CAD", "Canadian Dollar", "institutionNumber", "institutionNumberHint", "transitNumber",
                  "transitNumberHint", acct, acctHint);
        // The account number is the first and only part here, so it sits under account1 and not
        // account2 as in the entries with a bank code.
        t << bank("NZD", "New Zealand Dollar", acct, acctHint);
        t << bank("BDT", "Bangladeshi Taka", "bankCode", "bankCodeHint", "branchCode", "branchCodeHint", acct, acctHint);
        return t;
    }();
    return table;
}

// Each key used as an account key in the table has a branch here. The comparison is exact, so
// "BankCode" would fall through and be returned as it is.
QString bankFieldLabel(const QString &key, const AppLocalizations *c)
{
    if (key == QLatin1String("bankCode"))
        return TEXT(bankCode, "Bank Code");
    if (key == QLatin1String("bsb"))
        return TEXT(bsbNumber, "BSB Number");
    if (key == QLatin1String("alipayAccount"))
        return TEXT(alipayAccount, "Alipay Account");
    // IBAN, like IFSC, SWIFT/BIC and CLABE further down, is an international or national term
    // shown the same in every language, so the catalogue is not asked.
    if (key == QLatin1String("iban"))
        return QStringLiteral("IBAN");
    if (key == QLatin1String("sortCode"))
        return TEXT(sortCode, "Sort Code");
    if (key == QLatin1String("abaRouting"))
        return TEXT(abaRouting, "ABA Routing");
    if (key == QLatin1String("ifsc"))
        return QStringLiteral("IFSC Code");
    if (key == QLatin1String("swiftCode"))
        return QStringLiteral("SWIFT/BIC");
    if (key == QLatin1String("clabe"))
        return QStringLiteral("CLABE");
    if (key == QLatin1String("institutionNumber"))
        return TEXT(institutionNumber, "Institution Number");
    if (key == QLatin1String("transitNumber"))
        return TEXT(transitNumber, "Transit Number");
    if (key == QLatin1String("branchCode"))
        return TEXT(branchCode, "Branch Code");
    if (key == QLatin1String("accountNumber"))
        return TEXT(accountNumber, "Account Number");
    return key;
}

QString bankFieldHint(const QString &hintKey, const AppLocalizations *c)
{
    // These hints are the same with or without a catalogue. The keys are distinct, so the order of
    // the rows does not matter.
    static const QList<QPair<const char *, const char *>> fixed = {
        {"ibanHint", "e.g. DE89370400440532013000"}, {"sortCodeHint", "e.g. 04-00-04"},
        {"abaRoutingHint", "9-digit routing number"}, {"ifscHint", "e.g. HDFC0001234"},
        {"swiftCodeHint", "e.g. MBBEMYKL"},          {"clabeHint", "18-digit CLABE"},
        {"institutionNumberHint", "3-digit code"},    {"transitNumberHint", "5-digit code"},
        {"branchCodeHint", "Branch code"},
    };
    if (hintKey == QLatin1String("bankCodeHint"))
        return TEXT(eg004, "e.g., 004");
    if (hintKey == QLatin1String("bsbHint"))
        return TEXT(eg062000, "e.g., 062000");
    if (hintKey == QLatin1String("alipayAccountHint"))
        return TEXT(phoneOrEmail, "Phone or email");
    // A linear search is enough for a handful of rows. The hints tested after it are not in the
    // list, so they are still reached.
    for (const auto &[key, text] : fixed)
        if (hintKey == QLatin1String(key))
            return QString::fromUtf8(text);
    if (hintKey == QLatin1String("accountNumberHint"))
        return TEXT(eg123456789012, "e.g., 123456789012");
    if (hintKey == QLatin1String("accountNumberHintAud"))
        return TEXT(eg12345678, "e.g., 12345678");
    return hintKey;
}

// An empty region key means that the currency has no such field, as with CNY, and gives an empty
// label. For HKD the key "postalCode" gives "Postal Code"; for AUD "stateProvince" gives "State".
QString regionFieldLabel(const WithdrawalCurrency &currency, const AppLocalizations *c)
{
    const QString key = QLatin1String(currency.regionKey);
    if (key.isEmpty())
        return QString();
    if (key == QLatin1String("postalCode"))
        return TEXT(postalCode, "Postal Code");
    if (key == QLatin1String("stateProvince"))
        return TEXT(state, "State");
    return key;
}

// Goes by the hint key alone, independent of the label key, so both have to be set together in the
// table.
QString regionFieldHint(const WithdrawalCurrency &currency, const AppLocalizations *c)
{
    const QString key = QLatin1String(currency.regionHintKey);
    if (key.isEmpty())
        return QString();
    if (key == QLatin1String("enterPostalCode"))
        return TEXT(enterPostalCode, "Enter postal code");
    if (key == QLatin1String("stateHint"))
        return TEXT(egNsw, "e.g., NSW");
    return key;
}

// No value means that the currency has no separate postcode field, which differs from a field
// whose label happens to be empty. In the table only AUD gives a value.
std::optional<QString> postcodeFieldLabel(const WithdrawalCurrency &currency, const AppLocalizations *c)
{
    if (!currency.postcodeKey)
        return std::nullopt;
    if (is(currency.postcodeKey, QStringLiteral("postcode")))
        return TEXT(postcode, "Postcode");
    return QString::fromLatin1(currency.postcodeKey);
}

// Mirrors the label function but tests the hint key, so a currency with a postcode key and no hint
// key would get a label without a hint.
std::optional<QString> postcodeFieldHint(const WithdrawalCurrency &currency, const AppLocalizations *c)
{
    if (!currency.postcodeHintKey)
        return std::nullopt;
    if (is(currency.postcodeHintKey, QStringLiteral("postcodeHint")))
        return TEXT(eg2000, "e.g., 2000");
    return QString::fromLatin1(currency.postcodeHintKey);
}

// Expects the upper-case code as the table has it; "hkd" or an unknown code gives an empty text.
// HKD, AUD and CNY are translated, the other currencies have English text only.
QString withdrawalCurrencyInfo(const QString &code, const AppLocalizations *c)
{
    if (code == QLatin1String("HKD"))
        return TEXT(enterHongKongBankDetails, "Enter your Hong Kong bank details. Bank code is a 3-digit number.");
    if (code == QLatin1String("AUD"))
        return TEXT(enterAustralianBankDetails, "Enter your Australian bank details. BSB is a 6-digit "
                                                "Bank-State-Branch number found on your bank statement.");
    if (code == QLatin1String("CNY"))
        return TEXT(enterYourAlipayAccount,
                    "Enter your Alipay account (mobile number or email address linked to your Alipay).");
    static const QList<QPair<const char *, const char *>> fixed = {
        {"EUR", "Enter your IBAN (any SEPA country, starts with the country code: DE, FR, IT, ES, NL, ...)."},
        {"GBP", "Enter your UK 6-digit sort code (XX-XX-XX) and 8-digit account number."},
        {"USD", "Enter your 9-digit ABA routing number and US bank account number. Account type defaults to CHECKING."},
        {"JPY", "Enter your bank code (4 digits), branch code (3 digits), and account number. Account type defaults "
                "to CURRENT (\xE6\x99\xAE\xE9\x80\x9A)."},
        {"INR", "Enter your 11-character IFSC code and bank account number."},
        {"IDR", "Enter your bank code and account number (Indonesian Rupiah, IDR)."},
        {"MYR", "Enter your bank's SWIFT/BIC code (e.g. MBBEMYKL for Maybank) and account number."},
        {"THB", "Enter your bank code and account number (Thai Baht, THB)."},
        {"VND", "Enter your bank code, branch code, and account number (Vietnamese Dong, VND)."},
        {"PHP", "Enter your bank code and account number (Philippine Peso, PHP)."},
        {"TRY", "Enter your Turkish IBAN (starts with TR)."},
        {"PKR", "Enter your Pakistani IBAN (starts with PK)."},
        {"SGD", "Enter your bank code and account number (Singapore Dollar, SGD)."},
        {"AED", "Enter your UAE IBAN (starts with AE)."},
        {"MXN", "Enter your 18-digit CLABE (Mexican Peso, MXN)."},
        {"CAD", "Enter your 3-digit institution number, 5-digit transit number, and account number. Account type "
                "defaults to CHECKING."},
        {"NZD", "Enter your New Zealand account number in the format XX-XXXX-XXXXXXX-XXX."},
        {"BDT", "Enter your bank code, branch code, and account number (Bangladeshi Taka, BDT)."},
    };
    // Decoded as UTF-8 because the JPY text holds bytes outside ASCII, which Latin-1 would turn
    // into wrong characters.
    for (const auto &[key, text] : fixed)
        if (code == QLatin1String(key))
            return QString::fromUtf8(text);
    return QString();
}

// Works on a copy, so the shared table keeps its own order. With the present table the result runs
// AED, AUD, BDT, CAD, EUR and so on to TRY, USD, CNY, VND.
QList<WithdrawalCurrency> orderWithdrawalCurrencies()
{
    QList<WithdrawalCurrency> list = withdrawalCurrencies();
    // Compares the characters of the codes. Comparing the const char pointers themselves would
    // order the entries by address.
    std::stable_sort(list.begin(), list.end(),
                     [](const WithdrawalCurrency &a, const WithdrawalCurrency &b) { return std::strcmp(a.code, b.code) < 0; });
    const auto cny = std::find_if(list.begin(), list.end(), [](const auto &c) { return is(c.code, QStringLiteral("CNY")); });
    if (cny == list.end())
        return list;
    // Copied out before the erase, which destroys the element and invalidates the iterator.
    const WithdrawalCurrency yuan = *cny;
    list.erase(cny);
    // Searched only after CNY is gone: the erase shifts the later entries down, so a position
    // found earlier would no longer point at USD.
    const auto usd = std::find_if(list.begin(), list.end(), [](const auto &c) { return is(c.code, QStringLiteral("USD")); });
    if (usd == list.end())
        list.append(yuan);
    else
        list.insert(usd + 1, yuan);
    return list;
}

// Upper-casing merges "aud" and "AUD" into one entry. Codes are not checked against the table, so
// a list holding only unknown codes is kept and does not trigger the fallback.
QSet<QString> supportedWithdrawalCodes(const QVariantMap &payoutSettings)
{
    QSet<QString> codes;
    const QVariant entry = payoutSettings.value(QStringLiteral("supported_currencies"));
    // Anything but a list counts as missing.
    if (entry.typeId() == QMetaType::QVariantList || entry.typeId() == QMetaType::QStringList)
        for (const QVariant &code : entry.toList()) {
            // Null and empty items are dropped here, so that they cannot make the set look filled.
            const QString text = code.isNull() ? QString() : code.toString().toUpper();
            if (!text.isEmpty())
                codes.insert(text);
        }
    // Tested after the loop, so an empty list and a list of nothing but nulls fall back in the
    // same way as a missing entry.
    if (codes.isEmpty())
        codes = {QStringLiteral("HKD"), QStringLiteral("AUD"), QStringLiteral("CNY")};
    return codes;
}

// With {HKD, AUD, CNY} the result is AUD. With {CNY, HKD} it is HKD, because the order of the list
// decides and HKD comes before CNY there. The set itself has no order to go by.
WithdrawalCurrency defaultWithdrawalCurrency(const QList<WithdrawalCurrency> &ordered, const QSet<QString> &supported)
{
    if (supported.contains(QStringLiteral("AUD")))
        for (const WithdrawalCurrency &c : ordered)
            if (is(c.code, QStringLiteral("AUD")))
                return c;
    // Also reached when AUD is supported but not in the given list.
    for (const WithdrawalCurrency &c : ordered)
        if (supported.contains(c.codeText()))
            return c;
    // Nothing matched, so the result may be a currency outside the supported set. An empty list
    // gives the first table entry, HKD, which means the caller gets a usable entry in every case.
    return ordered.isEmpty() ? withdrawalCurrencies().first() : ordered.first();
}
