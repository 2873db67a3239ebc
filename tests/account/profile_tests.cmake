# The profile tab: its controller against the local service on virtual time, and its
# views under the offscreen platform with stand-ins in the slots of other modules.
if(VANTOREL_TEST_SEAMS)
  vantorel_qtest(NAME tst_account_profilescreencontroller
    SOURCES tst_profilescreencontroller.cpp accounttestsupport.h
    LIBS app_account api_test_support localservice_lib plugin_urllauncher plugin_urllauncher_client
      QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
  target_include_directories(tst_account_profilescreencontroller PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../plugins)
  vantorel_qtest(NAME tst_account_profileviews
    SOURCES tst_profileviews.cpp accounttestsupport.h accountviewtestsupport.h
    LIBS app_account api_test_support app_accountplugin app_foundationplugin app_l10nplugin localservice_lib
      Qt6::Quick Qt6::QuickControls2 QCoro6::Core QCoro6::Network LABELS account ENV ${ACCOUNT_TEST_ENV})
  target_include_directories(tst_account_profileviews PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../foundation/views)
endif()
