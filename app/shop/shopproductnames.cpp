/*
 * Looks the catalogue up anew on each call, then asks ProductHelper.
 */
#include "shopproductnames.h"

#include "producthelper.h"
#include "shoptexts.h"

QString ShopProductNames::productName(const QString &planName) const
{
    return ProductHelper::getProductName(shopCatalogue(m_place.data()), planName);
}
