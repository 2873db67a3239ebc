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
    return upper.text.left(kPromoLength);
}

bool isWellFormedPromoCode(const QString &code, const std::optional<QString> &fixedCode)
{
    if (fixedCode && !fixedCode->isEmpty() && code == *fixedCode)
        return true;
    if (code.size() != kPromoLength)
        return false;
    for (const QChar c : code)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}
