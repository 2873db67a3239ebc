# The wallet screen and the withdrawal: the pure rules, the controllers against the local
# service on virtual time, and the views under the offscreen platform.
vantorel_qtest(NAME tst_wallet_rules SOURCES tst_walletrules.cpp LIBS app_referral QCoro6::Core
  LABELS referral ENV "TZ=UTC")
