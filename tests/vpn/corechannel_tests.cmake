# CoreChannelClient against the runner's real CoreChannelPlugin and the core stand-in.
if(TARGET app_vpn AND TARGET runner_core AND TARGET runner_platform_fake)
  vantorel_qtest(NAME tst_corechannelclient SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_corechannelclient.cpp
    LIBS app_vpn runner_core runner_platform_fake QCoro6::Core LABELS threaded)
endif()
