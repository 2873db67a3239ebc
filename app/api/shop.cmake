# The shop's data: the order record, the pricing tables of the rule document, and the
# shop calls of ApiService and ApiProvider (products, bonuses, orders, rating, the
# signed-in account data load).
set(API_SHOP_SOURCES
  order.h order.cpp
  pricingrule.h pricingrule.cpp
  apiservice_shop.cpp
  apiprovider_shop.cpp
)
