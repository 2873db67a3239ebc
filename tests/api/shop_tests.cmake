# The order record and the pricing tables, on their own.
foreach(unit order pricingrule)
  vantorel_qtest(NAME tst_api_${unit} SOURCES tst_${unit}.cpp LIBS app_api QCoro6::Core LABELS api shop ENV "TZ=UTC")
endforeach()
