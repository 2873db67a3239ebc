# The shop screen's loading and purchase against the local service on the virtual clock.
vantorel_qtest(NAME tst_shop_shoppurchase SOURCES tst_shoppurchase.cpp fakeshopopener.h LIBS ${SHOP_TEST_LIBS} LABELS shop ENV "TZ=UTC")
