# The controllers of the orders screen and the rating dialog.
set(SHOP_ORDERS_RATING_SOURCES
  ordersscreencontroller.h ordersscreencontroller.cpp
  ratingdialogcontroller.h ratingdialogcontroller.cpp
)
