# The shop screen: products and prices, its sections, the purchase confirmation and the
# plan names other modules read.
set(SHOP_VIEW_SOURCES
  producthelper.h producthelper.cpp
  shoptexts.h shoptexts.cpp
  bonustexts.h bonustexts.cpp
  shopproductnames.h shopproductnames.cpp
  shopscreencontroller.h shopscreencontroller.cpp
  purchaseconfirmcontroller.h purchaseconfirmcontroller.cpp
)
set(SHOP_VIEW_QML
  qml/ShopScreen.qml
  qml/ShopTwoPaneFrame.qml
  qml/ProductCardView.qml
  qml/BonusCard.qml
  qml/MembershipSection.qml
  qml/PurchaseConfirmDialog.qml
  qml/GuestSignUpPrompt.qml
  qml/ShareBonusDetail.qml
)
set(SHOP_VIEW_ICONS
  share redeem lock check-circle check-circle-outline spa group-add florist sparkle
  arrow-forward arrow-circle membership-card card-account-details-outline login upgrade
  history cancel-outline error-outline close minus plus shopping-bag
)
