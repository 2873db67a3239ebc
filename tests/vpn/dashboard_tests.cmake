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
