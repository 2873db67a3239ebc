# The account and session operations of ApiService and ApiProvider.
set(API_ACCOUNT_SOURCES
  apiservice_account.cpp
  apiprovider_account.cpp
  resultmap.h
  apiservice_signout.cpp
  apiprovider_signout.cpp
  apiservice_devices.cpp
  apiprovider_devices.cpp
)
