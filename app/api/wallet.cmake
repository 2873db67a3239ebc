# The wallet of ApiService and ApiProvider: the balance and the transactions.
set(API_WALLET_SOURCES
  apiservice_wallet.cpp
  apiprovider_wallet.cpp
)
