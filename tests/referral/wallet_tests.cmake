# The wallet screen and the withdrawal: the pure rules, the controllers against the local
# service on virtual time, and the views under the offscreen platform.
vantorel_qtest(NAME tst_wallet_rules SOURCES tst_walletrules.cpp LIBS app_referral QCoro6::Core
  LABELS referral ENV "TZ=UTC")
vantorel_qtest(NAME tst_wallet_screencontroller SOURCES tst_walletscreencontroller.cpp referraltestsupport.h
  LIBS app_referral api_test_support plugin_test_support localservice_lib QCoro6::Core QCoro6::Network
  LABELS referral ENV "TZ=UTC")
vantorel_qtest(NAME tst_wallet_views
  SOURCES tst_walletviews.cpp referraltestsupport.h ${CMAKE_CURRENT_SOURCE_DIR}/../foundation/views/quicktestutil.h
  LIBS app_referral app_referralplugin app_foundationplugin app_l10nplugin api_test_support plugin_test_support
    localservice_lib Qt6::Quick Qt6::QuickControls2 QCoro6::Core QCoro6::Network LABELS referral ENV "TZ=UTC")
target_include_directories(tst_wallet_views PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../foundation/views)
