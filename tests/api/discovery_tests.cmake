# Discovery, bootstrap and service-core tests: loopback TLS stand-ins reached through the
# host-mapping seam, so they exist only in builds with the test seams.
if(VANTOREL_TEST_SEAMS)
  foreach(unit discovery bootstrap apiservice)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tst_${unit}.cpp)
      vantorel_qtest(NAME tst_api_${unit} SOURCES tst_${unit}.cpp apitestsupport.h tst_discovery_support.h
        LIBS ${API_TEST_LIBS} LABELS api discovery ENV ${API_TEST_ENV})
    endif()
  endforeach()
endif()
