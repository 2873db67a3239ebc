# The controllers of the orders screen and the rating dialog.
set(SHOP_ORDERS_RATING_SOURCES
  ordersscreencontroller.h ordersscreencontroller.cpp
  ratingdialogcontroller.h ratingdialogcontroller.cpp
)
# The order states and the orders screen's model.
list(APPEND SHOP_ORDERS_RATING_SOURCES
  orderstatus.h orderstatus.cpp
  ordersmodel.h ordersmodel.cpp
)
# The orders screen and the rating dialog, with the icons they add.
list(APPEND SHOP_QML qml/OrdersScreen.qml qml/RatingDialog.qml)
set(SHOP_ORDERS_RATING_ICONS clock document speedometer star star-outline warning chevron-right error)
