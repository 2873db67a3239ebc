#pragma once
// The text form of the app's enumerations: the enumeration's name, a full stop and the
// value's name, e.g. "NetworkStatus.offline".

#include "cardentry.h"
#include "checkoutflow.h"
#include "connectionstatuscard.h"
#include "networkmanager.h"
#include "orderstatus.h"
#include "paymentmethods.h"
#include "responsivescale.h"
#include "signupmode.h"
#include "zelmessenger.h"

#include <QString>

QString enumText(NetworkStatus value);
QString enumText(DiscoveryStepType value);
QString enumText(DiscoveryFailureReason value);
QString enumText(ZelMessengerType::Kind value);
QString enumText(ResponsiveScale::DeviceType value);
QString enumText(ResponsiveScale::ScreenSize value);
QString enumText(SignupMode value);
QString enumText(VantorelConnectionVisualState::Value value);
QString enumText(OrderStatus value);
QString enumText(PaymentMethod value);
QString enumText(CardType value);
QString enumText(CheckoutFlow::PaymentState value);
