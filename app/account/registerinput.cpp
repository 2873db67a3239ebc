/*
 * Turns an edit of a registration field into the text the field keeps. The user name is filtered
 * before its length is limited, the referral code is limited before it is filtered.
 */
#include "registerinput.h"

namespace {

bool isAsciiAlnum(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
           || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

QString limited(const QString &kept, const QString &edited, int maxLength)
{
    if (edited.size() <= maxLength)
        return edited;
    // With 18 of 20 characters kept, an edit of 25 is cut to its first 20; with 20 kept, the edit
    // is dropped.
    return kept.size() == maxLength ? kept : edited.left(maxLength);
}

} // namespace

namespace RegisterInput {

QString userName(const QString &kept, const QString &edited)
{
    QString letters;
    for (const QChar c : edited)
        if (isAsciiAlnum(c))
            letters.append(c);
    return limited(kept, letters, kUserNameMaxLength);
}

QString referralCode(const QString &kept, const QString &edited)
{
    QString out;
    for (const QChar c : limited(kept, edited, kReferralCodeMaxLength))
        if (isAsciiAlnum(c) || c == QLatin1Char('-'))
            out.append(c.toUpper());
    return out;
}

} // namespace RegisterInput
