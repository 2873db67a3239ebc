# The payment dialog and its checkout: the flow, the card token, the promo code, the
# error texts and the opener.
list(APPEND SHOP_SOURCES
  checkouttexts.h checkouttexts.cpp
  paymenterrors.h paymenterrors.cpp
  cardentry.h cardentry.cpp
  paymentmethods.h paymentmethods.cpp
  promocode.h promocode.cpp
  cardtokenclient.h cardtokenclient.cpp
  checkoutflow.h checkoutflow.cpp
  paymentdialogopener.h paymentdialogopener.cpp
)
set(_checkout_qml
  PaymentDialog.qml
  PaymentMethodTile.qml
  PromoSection.qml
  PaymentCardForm.qml
  CardBrandMark.qml
  PaymentOutcomeView.qml
  MethodUnavailableAlert.qml
)
foreach(f IN LISTS _checkout_qml)
  list(APPEND SHOP_QML qml/${f})
endforeach()

# The method and brand marks, at qrc:/assets/icons/payment/.
set(_checkout_icons alipay apple bank check-circle credit-card gift letter-a letter-k letter-z link lock tag wallet
  warning wechat)
get_filename_component(_checkout_asset_dir ${CMAKE_CURRENT_LIST_DIR}/../../assets/icons/payment ABSOLUTE)
function(_checkout_add_icons)
  set(_files)
  foreach(i IN LISTS _checkout_icons)
    list(APPEND _files ${_checkout_asset_dir}/${i}.svg)
    set_source_files_properties(${_checkout_asset_dir}/${i}.svg PROPERTIES QT_RESOURCE_ALIAS assets/icons/payment/${i}.svg)
  endforeach()
  qt_add_resources(app_shop shop_payment_icons PREFIX / FILES ${_files})
endfunction()
cmake_language(DEFER CALL _checkout_add_icons)
