/*
 * Rewrites the text of an edit according to the new value alone; the old value is ignored
 * throughout. Most formatters reduce the text to digits first and then rebuild it with the cursor
 * at the end.
 */
#include "formatters.h"

QString digitsOf(const QString &text)
{
    QString out;
    for (QChar c : text) {
        // ASCII only: QChar::isDigit() would also accept digits of other scripts.
        if (c >= u'0' && c <= u'9')
            out += c;
    }
    return out;
}

TextEditingValue DigitsOnlyFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) const
{
    const QString digits = digitsOf(newValue.text);
    // An already clean text keeps its cursor and composing range.
    if (digits == newValue.text)
        return newValue;
    return TextEditingValue::collapsedAtEnd(digits);
}

TextEditingValue PasteSpreadingDigitFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) const
{
    if (newValue.text.size() < 2)
        return newValue;
    const QString digits = digitsOf(newValue.text);
    if (digits.isEmpty())
        return newValue;
    // For "12 34" the callback gets "1234" and the box keeps "1". Calling an empty std::function
    // would throw.
    if (m_onPaste)
        m_onPaste(digits);
    return TextEditingValue::collapsedAtEnd(digits.left(1));
}

TextEditingValue UpperCaseFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) const
{
    return {newValue.text.toUpper(), newValue.selectionBase, newValue.selectionExtent, -1, -1};
}

TextEditingValue CardNumberFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) const
{
    const QString digits = digitsOf(newValue.text).left(16);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Separators come only before a further digit, so "4242" has no trailing blank.
        if (i > 0 && i % 4 == 0)
            out += QLatin1Char(' ');
        out += digits[i];
    }
    return TextEditingValue::collapsedAtEnd(out);
}

TextEditingValue CardExpiryFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) const
{
    const QString digits = digitsOf(newValue.text).left(4);
    if (digits.isEmpty())
        return {};
    QString out = digits.left(2);
    // The slash waits for the third digit, so deleting back from "12/3" leaves "12".
    if (digits.size() > 2)
        out += QLatin1Char('/') + digits.mid(2);
    return TextEditingValue::collapsedAtEnd(out);
}
