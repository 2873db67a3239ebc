# The account and session operations of ApiService and ApiProvider.
set(API_ACCOUNT_SOURCES
  apiservice_account.cpp
  apiprovider_account.cpp
)
