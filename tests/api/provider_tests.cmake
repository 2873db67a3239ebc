# ApiProvider against an ApiService on in-memory stores and the virtual clock.
vantorel_qtest(NAME tst_apiprovider SOURCES tst_apiprovider.cpp tst_apiprovider_support.h
  LIBS app_api net_test_support QCoro6::Core LABELS api)
vantorel_qtest(NAME tst_providerwatch SOURCES tst_providerwatch.cpp tst_apiprovider_support.h valuescope.h
  LIBS app_api net_test_support QCoro6::Core LABELS api)
