# The shop screen: the product helper's tables and the screen's controllers.
vantorel_qtest(NAME tst_shop_producthelper SOURCES tst_producthelper.cpp LIBS app_shop QCoro6::Core LABELS shop ENV "TZ=UTC")
vantorel_qtest(NAME tst_shop_shopscreencontroller SOURCES tst_shopscreencontroller.cpp fakeshopopener.h LIBS ${SHOP_TEST_LIBS}
  LABELS shop ENV "TZ=UTC")
# The views load the static modules through their plug-ins (see foundation's quicktestutil.h).
vantorel_qtest(NAME tst_shop_shopviews SOURCES tst_shopviews.cpp
  LIBS ${SHOP_TEST_LIBS} app_shopplugin app_foundationplugin app_l10nplugin Qt6::Quick Qt6::QuickControls2
  LABELS shop ENV "TZ=UTC")
target_include_directories(tst_shop_shopviews PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../foundation/views)
