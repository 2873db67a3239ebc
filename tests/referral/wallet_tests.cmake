# The wallet screen and the withdrawal: the pure rules, the controllers against the local
# service on virtual time, and the views under the offscreen platform.
vantorel_qtest(NAME tst_wallet_rules SOURCES tst_walletrules.cpp LIBS app_referral QCoro6::Core
  LABELS referral ENV "TZ=UTC")
vantorel_qtest(NAME tst_wallet_screencontroller SOURCES tst_walletscreencontroller.cpp referraltestsupport.h
  LIBS app_referral api_test_support plugin_test_support localservice_lib QCoro6::Core QCoro6::Network
  LABELS referral ENV "TZ=UTC")
