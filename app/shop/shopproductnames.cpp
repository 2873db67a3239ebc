#include "shopproductnames.h"

#include "applocalizations.h"
#include "localizationscope.h"
#include "producthelper.h"

QString ShopProductNames::productName(const QString &planName) const
{
    if (const AppLocalizations *catalogue = m_place ? catalogueOf(m_place.data()) : nullptr)
        return ProductHelper::getProductName(*catalogue, planName);
    static const EnglishCatalogue english;
    return ProductHelper::getProductName(english, planName);
}
