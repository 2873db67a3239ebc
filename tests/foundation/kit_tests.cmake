# Toolkit tests: clock, async, time, money, preferences, store, device, banner, sizing,
# formatters and code input.
set(_kit ${CMAKE_CURRENT_LIST_DIR})
vantorel_qtest(NAME tst_clock SOURCES ${_kit}/tst_clock.cpp LIBS app_foundation QCoro6::Core)
vantorel_qtest(NAME tst_responsivescale SOURCES ${_kit}/tst_responsivescale.cpp LIBS app_foundation)
