# The wallet screen and the withdrawal: transaction reading rules, the currencies of a
# withdrawal, and the controllers of the screen and of its withdrawal dialog.
set(REFERRAL_WALLET_SOURCES
  wallettransaction.h wallettransaction.cpp
  withdrawalcurrencies.h withdrawalcurrencies.cpp
  walletscreencontroller.h walletscreencontroller.cpp
  withdrawaldialogcontroller.h withdrawaldialogcontroller.cpp
)
set(REFERRAL_WALLET_QML
  qml/WalletScreen.qml
  qml/WithdrawalDialog.qml
)
set(REFERRAL_WALLET_ICONS receipt minus-circle plus-circle gift-card wallet-card withdraw redeem shopping-bag)
