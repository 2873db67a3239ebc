# The order record and the pricing tables, on their own.
foreach(unit order pricingrule)
  vantorel_qtest(NAME tst_api_${unit} SOURCES tst_${unit}.cpp LIBS app_api QCoro6::Core LABELS api shop ENV "TZ=UTC")
endforeach()
# Products, bonuses, the claim and the rule document of ApiService and ApiProvider
# against the local service on the virtual clock.
vantorel_qtest(NAME tst_shopdata SOURCES tst_shopdata.cpp tst_shop_support.h tst_membership_support.h
  LIBS app_api net_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS api shop ENV "TZ=UTC")
vantorel_qtest(NAME tst_orders SOURCES tst_orders.cpp tst_shop_support.h tst_membership_support.h
  LIBS app_api net_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS api shop ENV "TZ=UTC")
vantorel_qtest(NAME tst_accountdata SOURCES tst_accountdata.cpp tst_shop_support.h tst_membership_support.h
  LIBS app_api net_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS api shop ENV "TZ=UTC")
