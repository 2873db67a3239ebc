# The referral programme and the wallet of ApiProvider and ApiService.
set(API_REFERRAL_SOURCES
  apiprovider_referral.cpp
)
