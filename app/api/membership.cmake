# The membership record with its localised texts, its traffic quota and the service
# configuration fetch.
set(API_MEMBERSHIP_SOURCES
  membership.h membership.cpp
  membershiptexts.h membershiptexts.cpp
  apiservice_membership.cpp
  apiprovider_membership.cpp
)
