# The payment dialog: the checkout's rules on their own, the flow against the local
# service on virtual time (the card processor on its https listener with a test CA), and
# the dialog's views under the offscreen platform.
set(CHECKOUT_TEST_ENV "TZ=UTC")
vantorel_qtest(NAME tst_shop_checkoutrules SOURCES tst_checkoutrules.cpp
  LIBS app_shop app_l10n LABELS shop ENV ${CHECKOUT_TEST_ENV})
if(VANTOREL_TEST_SEAMS)
  vantorel_qtest(NAME tst_shop_checkoutflow SOURCES tst_checkoutflow.cpp checkouttestsupport.h
    LIBS app_shop api_test_support net_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS shop ENV ${CHECKOUT_TEST_ENV})
  vantorel_qtest(NAME tst_shop_paymentdialogview SOURCES tst_paymentdialogview.cpp checkouttestsupport.h
    LIBS app_shop api_test_support net_test_support app_shopplugin app_foundationplugin app_l10nplugin localservice_lib
      Qt6::Quick Qt6::QuickControls2 QCoro6::Core QCoro6::Network LABELS shop ENV ${CHECKOUT_TEST_ENV})
  target_include_directories(tst_shop_paymentdialogview PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../foundation/views)
  # Every request that moves money, every shape of its answer, the user's moves meanwhile.
  vantorel_qtest(NAME tst_shop_moneyoutcomes SOURCES tst_moneyoutcomes.cpp checkouttestsupport.h
    LIBS app_shop app_referral api_test_support net_test_support localservice_lib QCoro6::Core QCoro6::Network
    LABELS shop ENV ${CHECKOUT_TEST_ENV})
  set_tests_properties(tst_shop_moneyoutcomes PROPERTIES TIMEOUT 900)
  # While a payment is being confirmed nothing offers it again; the amount each method pays.
  vantorel_qtest(NAME tst_shop_confirmingpayment SOURCES tst_confirmingpayment.cpp checkouttestsupport.h fakeshopopener.h
    LIBS app_shop api_test_support net_test_support localservice_lib QCoro6::Core QCoro6::Network
    LABELS shop ENV ${CHECKOUT_TEST_ENV})
endif()
