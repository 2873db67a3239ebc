# The localised texts of the membership card.
list(APPEND VPN_SOURCES
  membershiptexts.h membershiptexts.cpp
)
