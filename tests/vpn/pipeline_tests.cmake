# The configuration pipeline, the rule-set files and the connection state, against the
# local service on the virtual clock.
set(VPN_PIPELINE_TEST_LIBS app_vpn api_test_support localservice_lib hostileservice_lib QCoro6::Core QCoro6::Network)
foreach(unit confighelper networkchangemonitor)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tst_${unit}.cpp)
    vantorel_qtest(NAME tst_vpn_${unit} SOURCES tst_${unit}.cpp LIBS ${VPN_PIPELINE_TEST_LIBS}
      LABELS vpn ENV "TZ=UTC")
  endif()
endforeach()
