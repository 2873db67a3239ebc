# Servers, zones and legal documents of ApiProvider and ApiService against the local
# service on loopback, on the virtual clock.
vantorel_qtest(NAME tst_servers SOURCES tst_servers.cpp
  LIBS app_api net_test_support localservice_lib QCoro6::Core QCoro6::Network LABELS api ENV "TZ=UTC")
