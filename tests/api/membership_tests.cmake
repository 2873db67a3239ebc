# The member record, the membership call and the provider's membership, quota and
# service-configuration operations against the local service on the virtual clock.
set(API_MEMBERSHIP_TEST_LIBS app_api net_test_support localservice_lib QCoro6::Core QCoro6::Network)
vantorel_qtest(NAME tst_membership SOURCES tst_membership.cpp tst_membership_support.h
  LIBS ${API_MEMBERSHIP_TEST_LIBS} LABELS api ENV "TZ=UTC")
# The expiry check reads a zone-less text as local time: shown in a zone east of UTC.
add_test(NAME tst_membership_tokyo COMMAND tst_membership zonelessExpiryIsLocalOnlyForTheExpiryCheck)
set_tests_properties(tst_membership_tokyo PROPERTIES LABELS "qtest;api" TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;${VANTOREL_TEST_HARNESS_ENV};TZ=Asia/Tokyo")
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tst_vpnconfig.cpp)
  vantorel_qtest(NAME tst_vpnconfig SOURCES tst_vpnconfig.cpp tst_membership_support.h
    LIBS ${API_MEMBERSHIP_TEST_LIBS} LABELS api ENV "TZ=UTC")
endif()
