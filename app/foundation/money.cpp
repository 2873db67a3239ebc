#include "money.h"

namespace {
QString &audPrefixRef()
{
    static QString prefix = QStringLiteral("A$");
    return prefix;
}
QString &usdPrefixRef()
{
    static QString prefix = QStringLiteral("US$");
    return prefix;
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

QString formatAudCents(double cents)
{
    // QString::number never follows the locale (unlike QLocale or printf under a
    // German LC_NUMERIC, which would write 12,34).
    return AppConstants::audPrefix() + QString::number(cents / 100.0, 'f', 2);
}
