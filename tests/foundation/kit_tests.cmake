# Toolkit tests: clock, async, time, money, preferences, store, device, banner, sizing,
# formatters, code input, haptics, the resend countdown and the share-bonus flag.
set(_kit ${CMAKE_CURRENT_LIST_DIR})
vantorel_qtest(NAME tst_clock SOURCES ${_kit}/tst_clock.cpp LIBS app_foundation QCoro6::Core)
vantorel_qtest(NAME tst_responsivescale SOURCES ${_kit}/tst_responsivescale.cpp LIBS app_foundation)
vantorel_qtest(NAME tst_async SOURCES ${_kit}/tst_async.cpp LIBS app_foundation QCoro6::Core)
vantorel_qtest(NAME tst_timeutil SOURCES ${_kit}/tst_timeutil.cpp LIBS app_foundation)
vantorel_qtest(NAME tst_preferences SOURCES ${_kit}/tst_preferences.cpp LIBS app_foundation)
vantorel_qtest(NAME tst_appdatastore SOURCES ${_kit}/tst_appdatastore.cpp LIBS app_foundation)
vantorel_qtest(NAME tst_deviceinfo SOURCES ${_kit}/tst_deviceinfo.cpp LIBS app_foundation)
vantorel_qtest(NAME tst_zelmessenger SOURCES ${_kit}/tst_zelmessenger.cpp LIBS app_foundation)
vantorel_qtest(NAME tst_formatters SOURCES ${_kit}/tst_formatters.cpp LIBS app_foundation)
vantorel_qtest(NAME tst_startuptrace SOURCES ${_kit}/tst_startuptrace.cpp LIBS app_foundation)
# The banner host in QML, loaded through the module's static plugin.
vantorel_qtest(NAME tst_bannerhost SOURCES ${_kit}/tst_bannerhost.cpp
  LIBS app_foundation app_foundationplugin Qt6::Quick Qt6::QuickControls2)
# Haptics, the share-bonus flag and the resend countdown, from C++ and from QML.
foreach(_t tst_haptics tst_sharebonusflag tst_resendcountdown)
  vantorel_qtest(NAME ${_t} SOURCES ${_kit}/${_t}.cpp
    LIBS app_foundation app_foundationplugin Qt6::Quick Qt6::QuickControls2)
endforeach()
