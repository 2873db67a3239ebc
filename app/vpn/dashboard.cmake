# The dashboard: its controller and seam, the connection status card, the server picker
# and the latency pill, with their views and the card's pose images.
list(APPEND VPN_SOURCES
  dashboard/dashboardbackend.h
  dashboard/latencyprogress.h
  dashboard/dashboardcontroller.h dashboard/dashboardcontroller.cpp
  dashboard/connectionstatuscard.h dashboard/connectionstatuscard.cpp
  dashboard/serverpicker.h dashboard/serverpicker.cpp
)
cmake_language(DEFER CALL target_include_directories app_vpn PUBLIC ${CMAKE_CURRENT_LIST_DIR}/dashboard)
