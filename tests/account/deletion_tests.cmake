# Sign-out, account deletion and devices: the operations against the local service, the
# account and devices screens' controllers, and their views under the offscreen platform.
if(VANTOREL_TEST_SEAMS)
  vantorel_qtest(NAME tst_account_signout SOURCES tst_signout.cpp accounttestsupport.h
    LIBS app_api api_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
  vantorel_qtest(NAME tst_account_deviceoperations SOURCES tst_deviceoperations.cpp accounttestsupport.h
    LIBS app_api api_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
endif()
if(VANTOREL_TEST_SEAMS)
  vantorel_qtest(NAME tst_account_devicesscreencontroller
    SOURCES tst_devicesscreencontroller.cpp accounttestsupport.h
    LIBS app_account api_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
  vantorel_qtest(NAME tst_account_accountscreencontroller
    SOURCES tst_accountscreencontroller.cpp accounttestsupport.h
    LIBS app_account api_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
  vantorel_qtest(NAME tst_account_accountviews
    SOURCES tst_accountviews.cpp accounttestsupport.h accountviewtestsupport.h
    LIBS app_account api_test_support app_accountplugin app_foundationplugin app_l10nplugin localservice_lib
      Qt6::Quick Qt6::QuickControls2 QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
  target_include_directories(tst_account_accountviews PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../foundation/views)
endif()
