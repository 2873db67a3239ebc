# The wallet of ApiService and ApiProvider against the local service on the virtual clock.
vantorel_qtest(NAME tst_walletdata SOURCES tst_walletdata.cpp
  LIBS app_api api_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS api referral ENV "TZ=UTC")
