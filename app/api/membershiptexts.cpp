/*
 * Turns a membership into the words of its card: the time left in the largest unit that fits, the
 * status label and the heading. The forms taking a QObject only find a catalogue through
 * catalogueFor and hand it to the forms that do the work, so the wording is chosen in one place.
 */
#include "membershiptexts.h"

#include "applocalizations.h"
#include "localizationscope.h"

namespace {

const AppLocalizations &catalogueFor(const QObject *context)
{
    if (const AppLocalizations *c = context ? catalogueOf(context) : nullptr)
        return *c;
    // Static, so the reference handed out stays valid after the call.
    static const EnglishCatalogue english;
    return english;
}

std::optional<QString> textAt(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // Only a value held as text counts; a number is not converted but reads as none.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

} // namespace

QString membershipRemainingText(const AppLocalizations &catalogue, const MembershipInfo &membership)
{
    // With 30 hours left this says 1 day, with 5 hours 20 minutes 5 hours, with 40 minutes 40
    // minutes; an expired membership falls through to 0 minutes.
    if (const qint64 days = membership.daysLeft(); days > 0)
        return catalogue.daysRemaining(days);
    const qint64 hours = membership.hoursLeft();
    if (hours < 1)
        return catalogue.minutesRemainingShort(int(membership.minutesLeft()));
    return catalogue.hoursRemainingShort(int(hours));
}

QString membershipStatusLabel(const AppLocalizations &catalogue, const QString &status)
{
    const QString s = status.toLower();
    if (s == QLatin1String("active"))
        return catalogue.active();
    if (s == QLatin1String("expired"))
        return catalogue.expired();
    if (s == QLatin1String("trial"))
        return catalogue.trial();
    return status;
}

QString membershipStatusTitle(const AppLocalizations &catalogue, const QVariantMap &member)
{
    auto status = textAt(member, QStringLiteral("status"));
    // Only a "status" that is no text leads here; an empty one counts as found.
    if (!status)
        status = textAt(member, QStringLiteral("status_label"));
    if (!status)
        return catalogue.membershipStatus();
    return membershipStatusLabel(catalogue, *status) + QLatin1Char(' ') + catalogue.membership();
}

QString membershipRemainingText(const QObject *context, const MembershipInfo &membership)
{
    return membershipRemainingText(catalogueFor(context), membership);
}

QString membershipStatusLabel(const QObject *context, const QString &status)
{
    return membershipStatusLabel(catalogueFor(context), status);
}

QString membershipStatusTitle(const QObject *context, const QVariantMap &member)
{
    return membershipStatusTitle(catalogueFor(context), member);
}
