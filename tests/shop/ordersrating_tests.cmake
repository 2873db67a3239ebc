# The orders screen and the rating dialog.
foreach(unit ordersscreencontroller ratingdialogcontroller)
  vantorel_qtest(NAME tst_shop_${unit} SOURCES tst_${unit}.cpp LIBS ${SHOP_TEST_LIBS} LABELS shop ENV "TZ=UTC")
endforeach()
