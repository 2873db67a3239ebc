#pragma once
// Money is integer cents until it is shown; these are the shown forms.

#include <QString>

// Process-wide currency prefixes; the root view replaces them with localised names.
class AppConstants
{
public:
    static QString audPrefix();
    static void setAudPrefix(const QString &prefix);
    static QString usdPrefix();
    static void setUsdPrefix(const QString &prefix);
    // The currency names shown beside amounts ("AUD" and "USD" until localised).
    static QString audLabel();
    static void setAudLabel(const QString &label);
    static QString usdLabel();
    static void setUsdLabel(const QString &label);
};

// The AUD prefix and cents / 100 with exactly two decimals, a full stop and no grouping,
// whatever the user's locale; a minus sign follows the prefix.
QString formatAudCents(double cents);
// The same for US cents, with the USD prefix.
QString formatUsdCents(double cents);
