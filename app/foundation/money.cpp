/*
 * Keeps the currency prefixes and labels in function-local statics and formats cent amounts with
 * the current prefix. The setters assign through the references that the helpers return, so a
 * change shows in the next call, while strings already built keep the old text.
 */
#include "money.h"

namespace {
QString &audPrefixRef()
{
    // Built on first use, so it is ready even for callers that run during static initialisation.
    static QString prefix = QStringLiteral("A$");
    return prefix;
}
QString &usdPrefixRef()
{
    static QString prefix = QStringLiteral("US$");
    return prefix;
}

QString &audLabelRef()
{
    static QString label = QStringLiteral("AUD");
    return label;
}

QString &usdLabelRef()
{
    static QString label = QStringLiteral("USD");
    return label;
}
} // namespace

QString AppConstants::audPrefix()
{
    return audPrefixRef();
}

void AppConstants::setAudPrefix(const QString &prefix)
{
    audPrefixRef() = prefix;
}

QString AppConstants::usdPrefix()
{
    return usdPrefixRef();
}

void AppConstants::setUsdPrefix(const QString &prefix)
{
    usdPrefixRef() = prefix;
}

QString AppConstants::audLabel()
{
    return audLabelRef();
}

void AppConstants::setAudLabel(const QString &label)
{
    audLabelRef() = label;
}

QString AppConstants::usdLabel()
{
    return usdLabelRef();
}

void AppConstants::setUsdLabel(const QString &label)
{
    usdLabelRef() = label;
}

QString formatAudCents(double cents)
{
    // QString::number never follows the locale (unlike QLocale or printf under a
    // German LC_NUMERIC, which would write 12,34).
    return AppConstants::audPrefix() + QString::number(cents / 100.0, 'f', 2);
}

QString formatUsdCents(double cents)
{
    // Dividing by 100.0 keeps the fraction: 1234 gives US$12.34 and -50 gives US$-0.50.
    return AppConstants::usdPrefix() + QString::number(cents / 100.0, 'f', 2);
}
