vantorel_qtest(NAME tst_clock SOURCES tst_clock.cpp LIBS app_foundation QCoro6::Core)
