// The referral programme and the wallet of the state object.
#include "apiprovider.h"

QString ApiProvider::referralCode() const
{
    if (!m_affiliateCode.isEmpty())
        return m_affiliateCode;
    if (m_user) {
        const QVariant own = m_user->value(QStringLiteral("referral_code"));
        if (own.isValid() && !own.isNull())
            return own.toString();
    }
    // The placeholder the links refuse to use; it only stands in while something loads.
    return m_isLoading ? QStringLiteral("...") : QString();
}
