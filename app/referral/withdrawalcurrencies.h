#pragma once
// The 21 currencies a withdrawal can be paid in, with the account details each needs,
// the texts that label them, and how the dialog orders, narrows and preselects them.

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

class AppLocalizations;

struct WithdrawalCurrency
{
    const char *code;
    const char *displayName;
    bool needsAddress;
    bool needsCityAndPostcode;
    const char *account1Key;
    const char *account1HintKey;
    const char *account2Key = nullptr; // none when null
    const char *account2HintKey = nullptr;
    const char *account3Key = nullptr;
    const char *account3HintKey = nullptr;
    const char *regionKey = "";        // empty: no region field
    const char *regionHintKey = "";
    const char *postcodeKey = nullptr; // none when null
    const char *postcodeHintKey = nullptr;

    QString codeText() const { return QLatin1String(code); }
    // "AUD - Australian Dollar"
    QString label() const;
};

// The built-in table, in its own order.
const QList<WithdrawalCurrency> &withdrawalCurrencies();

QString bankFieldLabel(const QString &key, const AppLocalizations *catalogue);
QString bankFieldHint(const QString &hintKey, const AppLocalizations *catalogue);
QString regionFieldLabel(const WithdrawalCurrency &currency, const AppLocalizations *catalogue);
QString regionFieldHint(const WithdrawalCurrency &currency, const AppLocalizations *catalogue);
std::optional<QString> postcodeFieldLabel(const WithdrawalCurrency &currency, const AppLocalizations *catalogue);
std::optional<QString> postcodeFieldHint(const WithdrawalCurrency &currency, const AppLocalizations *catalogue);
QString withdrawalCurrencyInfo(const QString &code, const AppLocalizations *catalogue);

// Sorted by code, CNY moved to directly after USD.
QList<WithdrawalCurrency> orderWithdrawalCurrencies();
// The upper-cased "supported_currencies" of the payout settings; {HKD, AUD, CNY} when
// the entry is missing, not a list, or gives no code.
QSet<QString> supportedWithdrawalCodes(const QVariantMap &payoutSettings);
// AUD when supported, else the first supported in picker order, else the first.
WithdrawalCurrency defaultWithdrawalCurrency(const QList<WithdrawalCurrency> &ordered, const QSet<QString> &supported);
