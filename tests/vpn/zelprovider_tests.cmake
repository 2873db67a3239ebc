# ZelProvider against the runner's real CoreChannelPlugin with the core stand-in, and
# against a scripted runner for the timing rules. TZ pins the log export's local time.
if(TARGET app_vpn AND TARGET runner_core AND TARGET runner_platform_fake)
  vantorel_qtest(NAME tst_zelprovider SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_zelprovider.cpp
    LIBS app_vpn runner_core runner_platform_fake runner_process_reset QCoro6::Core LABELS threaded ENV "TZ=UTC")
endif()
