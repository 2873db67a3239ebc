# The sign-in screen: its controller against the local service, and its view under the
# offscreen platform.
if(VANTOREL_TEST_SEAMS)
  vantorel_qtest(NAME tst_account_loginscreencontroller
    SOURCES tst_loginscreencontroller.cpp accounttestsupport.h
    LIBS app_account api_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
endif()
if(VANTOREL_TEST_SEAMS)
  vantorel_qtest(NAME tst_account_loginscreenview
    SOURCES tst_loginscreenview.cpp accounttestsupport.h accountviewtestsupport.h
    LIBS app_account api_test_support app_accountplugin app_foundationplugin app_l10nplugin localservice_lib
      Qt6::Quick Qt6::QuickControls2 QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
  target_include_directories(tst_account_loginscreenview PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/../foundation/views)
endif()
# The registration screen and the legal documents' dialog: controllers against the local
# service, the registration view under the offscreen platform. The registration leaves
# through the app's router, as the purchase entry awaits it.
if(VANTOREL_TEST_SEAMS)
  vantorel_qtest(NAME tst_account_registerscreencontroller
    SOURCES tst_registerscreencontroller.cpp accounttestsupport.h
    LIBS app_account app_shell foundation_test_support api_test_support localservice_lib QCoro6::Core QCoro6::Network
    LABELS account ENV ${ACCOUNT_TEST_ENV})
  vantorel_qtest(NAME tst_account_legaldocumentdialog
    SOURCES tst_legaldocumentdialog.cpp accounttestsupport.h
    LIBS app_account api_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
  vantorel_qtest(NAME tst_account_registerscreenview
    SOURCES tst_registerscreenview.cpp accounttestsupport.h accountviewtestsupport.h
    LIBS app_account api_test_support app_accountplugin app_foundationplugin app_l10nplugin localservice_lib
      Qt6::Quick Qt6::QuickControls2 QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
  target_include_directories(tst_account_registerscreenview PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/../foundation/views)
endif()
