# Servers, zones and legal documents of ApiProvider and ApiService against the local
# service on loopback, on the virtual clock.
vantorel_qtest(NAME tst_servers SOURCES tst_servers.cpp apitestsupport.h
  LIBS app_api localservice_lib QCoro6::Core QCoro6::Network LABELS api ENV "TZ=UTC")
