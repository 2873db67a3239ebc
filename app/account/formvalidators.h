#pragma once
// The account forms' rules: a user name is 8 to 20 ASCII letters and digits; an e-mail
// address is checked against one pattern whose character classes are written out, so
// that "\w" cannot widen to Unicode letters.

#include <QRegularExpression>
#include <QString>

class FormValidators
{
public:
    FormValidators() = delete;

    static const QRegularExpression &userNamePattern();
    static const QRegularExpression &emailPattern();
    // The trimmed text is a user name.
    static bool isUserName(const QString &text);
    static bool hasAtSign(const QString &text);
    // The text, as given, is an e-mail address.
    static bool isEmail(const QString &text);
};
