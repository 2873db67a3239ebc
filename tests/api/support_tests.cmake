# The notice and ticket records, and the notices and tickets of ApiProvider and
# ApiService against the local service on loopback, on the virtual clock.
vantorel_qtest(NAME tst_supportrecords SOURCES tst_supportrecords.cpp
  LIBS app_api QCoro6::Core LABELS api support ENV "TZ=UTC")
vantorel_qtest(NAME tst_supportprovider SOURCES tst_supportprovider.cpp
  LIBS app_api net_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS api support ENV "TZ=UTC")
