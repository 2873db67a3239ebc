# The localised texts of the membership card, in English and through a view's scope.
if(TARGET app_vpn)
  vantorel_qtest(NAME tst_membershiptexts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_membershiptexts.cpp
    LIBS app_vpn QCoro6::Core LABELS vpn ENV "TZ=UTC")
endif()
