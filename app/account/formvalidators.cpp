/*
 * Each pattern is a function-local static, compiled on the first call and shared by later ones,
 * and it has to match the whole text.
 */
#include "formvalidators.h"

const QRegularExpression &FormValidators::userNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9]{8,20}\\z"));
    return pattern;
}

const QRegularExpression &FormValidators::emailPattern()
{
    // \A and \z: "$" would also accept a text that ends in a line break.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[A-Za-z0-9_.-]+@([A-Za-z0-9_-]+\\.)+[A-Za-z0-9_-]{2,4}\\z"));
    return pattern;
}

bool FormValidators::isUserName(const QString &text)
{
    // Blanks around the name are tolerated: " anna2024 " passes, so a caller trims before sending
    // it.
    return userNamePattern().match(text.trimmed()).hasMatch();
}

bool FormValidators::hasAtSign(const QString &text)
{
    return text.contains(QLatin1Char('@'));
}

bool FormValidators::isEmail(const QString &text)
{
    return emailPattern().match(text).hasMatch();
}
