# The dashboard: controller on virtual time against a scripted backend, the card's side
# and visual state, the server picker's grouping.
set(_dash ${CMAKE_CURRENT_LIST_DIR}/dashboard)
foreach(unit dashboardcontroller connectionstatuscard serverpicker)
  if(NOT EXISTS ${_dash}/tst_${unit}.cpp)
    continue()
  endif()
  vantorel_qtest(NAME tst_dashboard_${unit} SOURCES ${_dash}/tst_${unit}.cpp ${_dash}/fakedashboardbackend.h
    LIBS app_vpn QCoro6::Core LABELS vpn dashboard)
  target_include_directories(tst_dashboard_${unit} PRIVATE ${_dash})
endforeach()

# The views load the static modules through their plug-ins (see foundation's quicktestutil.h).
if(EXISTS ${_dash}/tst_dashboardviews.cpp AND TARGET app_vpnplugin)
  vantorel_qtest(NAME tst_dashboard_views SOURCES ${_dash}/tst_dashboardviews.cpp ${_dash}/fakedashboardbackend.h
    LIBS app_vpn app_vpnplugin app_foundationplugin app_l10nplugin Qt6::Quick Qt6::QuickControls2 QCoro6::Core
    LABELS vpn dashboard)
  target_include_directories(tst_dashboard_views PRIVATE ${_dash})
endif()

# The controller over the production backend: the local service, the runner's plug-in
# with the core stand-in and the fake platform, on the virtual clock.
if(EXISTS ${_dash}/tst_dashboardstack.cpp AND TARGET runner_core AND TARGET runner_platform_fake
   AND TARGET localservice_lib)
  vantorel_qtest(NAME tst_dashboard_stack SOURCES ${_dash}/tst_dashboardstack.cpp ${PROJECT_SOURCE_DIR}/tests/api/valuescope.h
    LIBS app_vpn runner_core runner_platform_fake runner_process_reset localservice_lib QCoro6::Core QCoro6::Network
    LABELS vpn dashboard threaded ENV "TZ=UTC")
  target_include_directories(tst_dashboard_stack PRIVATE ${_dash})
  target_link_libraries(tst_dashboard_stack PRIVATE api_test_support)
endif()
