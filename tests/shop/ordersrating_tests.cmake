# The orders screen and the rating dialog.
foreach(unit ordersscreencontroller ratingdialogcontroller)
  vantorel_qtest(NAME tst_shop_${unit} SOURCES tst_${unit}.cpp LIBS ${SHOP_TEST_LIBS} LABELS shop ENV "TZ=UTC")
endforeach()
# The order states and the orders screen's pure functions.
vantorel_qtest(NAME tst_shop_orderstates SOURCES tst_orderstates.cpp LIBS app_shop QCoro6::Core LABELS shop ENV "TZ=UTC")
# The orders screen and the rating dialog as views.
vantorel_qtest(NAME tst_shop_ordersviews SOURCES tst_ordersviews.cpp
  LIBS ${SHOP_TEST_LIBS} app_shopplugin app_foundationplugin app_l10nplugin Qt6::Quick Qt6::QuickControls2
  LABELS shop ENV "TZ=UTC")
target_include_directories(tst_shop_ordersviews PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../foundation/views)
