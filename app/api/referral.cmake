# The referral programme and the wallet of ApiProvider and ApiService.
set(API_REFERRAL_SOURCES
  apiservice_referral.cpp
  apiprovider_referral.cpp
)
