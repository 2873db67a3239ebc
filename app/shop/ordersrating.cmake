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
set(_orders_rating_icons clock document speedometer star star-outline warning chevron-right error)
get_filename_component(_orders_rating_asset_dir ${CMAKE_CURRENT_LIST_DIR}/../../assets/icons ABSOLUTE)
function(_orders_rating_add_icons)
  set(_files)
  foreach(i IN LISTS _orders_rating_icons)
    list(APPEND _files ${_orders_rating_asset_dir}/${i}.svg)
    set_source_files_properties(${_orders_rating_asset_dir}/${i}.svg PROPERTIES QT_RESOURCE_ALIAS assets/icons/${i}.svg)
  endforeach()
  qt_add_resources(app_shop shop_orders_rating_icons PREFIX / FILES ${_files})
endfunction()
cmake_language(DEFER CALL _orders_rating_add_icons)
