/*
 * Cleans the text typed as a promo code, checks the form of a finished code, and reads a discount
 * percentage from JSON. The field and the check share one length, so both change together.
 */
#include "promocode.h"

#include "formatters.h"

namespace {

constexpr int kPromoLength = 8;

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString promoFieldText(const QString &typed)
{
    QString kept;
    for (const QChar c : typed)
        if (isAsciiLetterOrDigit(c))
            kept += c;
    const TextEditingValue upper = UpperCaseFormatter().formatEditUpdate({}, TextEditingValue::collapsedAtEnd(kept));
    // The cut comes last, so dropped characters use up none of the eight places: "AB-12 CD34X"
    // leaves "AB12CD34".
    return upper.text.left(kPromoLength);
}

bool isWellFormedPromoCode(const QString &code, const std::optional<QString> &fixedCode)
{
    // A fixed code passes whatever its length or characters, but only on an exact match; an empty
    // one is ignored.
    if (fixedCode && !fixedCode->isEmpty() && code == *fixedCode)
        return true;
    if (code.size() != kPromoLength)
        return false;
    for (const QChar c : code)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

std::optional<int> readDiscount(const Json &object, const char *key)
{
    const Json *value = json::find(object, key);
    // Only an absent key means no discount; a value that is present but unfit throws.
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        throw FormatError(std::string("The discount is not an integer"));
    const qint64 percent = json::clampedInt(*value);
    if (percent < 0 || percent > 100)
        throw FormatError(std::string("The discount is not a percent from 0 to 100"));
    return int(percent);
}
