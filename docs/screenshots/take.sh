#!/usr/bin/env bash
# Takes the pictures of docs/screenshots again on a built tree and writes their index,
# docs/screenshots/README.md. One row below is one picture: file, screen, state, size,
# locale, theme, demo account, and how it is made: the tools/screenshot actions of a user
# run against the local service, or the view test that grabs it (VANTOREL_SHOTS).
#
#   docs/screenshots/take.sh [--build DIR] [--logs DIR] [--index] [FILE.png...]
#
#   --build DIR   built tree (default build/native, or $BUILD_DIR)
#   --logs DIR    keep each run's program and service output as DIR/FILE.log (the
#                 requests the service saw, to count them)
#   --index       write the index only, take nothing
#   FILE.png      take only these (default: all)
#
# The clicks are display coordinates of the row's size and locale; a row whose screen
# moved is mended here, not by hand in the picture. A picture taken while the machine
# was busy can show a screen half drawn: look at each one and take it again if so.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build/native}
index_only=0
logs=""
wanted=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=${2:?}; shift ;;
    --index) index_only=1 ;;
    --logs) logs=${2:?}; shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "take.sh: unknown option $1" >&2; exit 2 ;;
    *) wanted+=("$1") ;;
  esac
  shift
done

# Places at 1200x800 in English, the size most rows use.
notice=(--click 754,537)            # the start-up notice's Close (member, email, admin)
dashboard=(--click 687,38)
shop=(--click 887,38)
profile=(--click 1087,38)
wallet=("${profile[@]}" --click 153,428)
orders=("${profile[@]}" --click 413,428)
devices=("${profile[@]}" --click 153,517)
referral=("${profile[@]}" --click 413,517)
account=("${profile[@]}" --click 457,200)
support=("${profile[@]}" --click 865,523)
rest=(--move 1190,790)               # the pointer off any control, so nothing shows hovered
disc=(--click 858,330)               # the status card's disc: connect or disconnect
bell=(--click 1096,122)
# The same in Arabic: the page mirrors.
ar_notice=(--click 445,535)
ar_dashboard=(--click 512,38)
ar_shop=(--click 313,38)
ar_profile=(--click 113,38)
ar_wallet=("${ar_profile[@]}" --click 1047,420)
ar_orders=("${ar_profile[@]}" --click 787,420)
ar_devices=("${ar_profile[@]}" --click 1047,508)
ar_referral=("${ar_profile[@]}" --click 787,508)
ar_account=("${ar_profile[@]}" --click 733,200)
ar_support=("${ar_profile[@]}" --click 335,514)
ar_rest=(--move 10,790)
# The start-up checks stay on screen while the service answers nothing.
held=(--hold-service 30)
# Eight Tabs from the page's tab: the status card on the dashboard, the Referral entry on
# the profile.
tabs=(--key Tab --key Tab --key Tab --key Tab --key Tab --key Tab --key Tab --key Tab)
theme_switch=(--click 710,246)       # the profile's theme switch
# Signed out: a first launch gets a guest account; its logout leaves the profile's guide.
logout=("${profile[@]}" --click 198,602 --click 737,458 --sleep 3)
signin=("${logout[@]}" --click 283,204)
ar_logout=("${ar_profile[@]}" --click 1002,594 --click 479,444 --sleep 3)
ar_signin=("${ar_logout[@]}" --click 917,204)
# The payment dialog of the monthly plan from the shop (member), and its card form.
monthly=("${shop[@]}" --click 996,408 --click 600,697)
daily=("${shop[@]}" --click 632,408 --click 600,697)
card=("${monthly[@]}" --click 600,279 --click 676,624 --click 530,378 --type 4242424242424242
  --click 493,431 --type 1229 --click 690,431 --type 123)

files=() screens=() states=() sizes=() locales=() themes=() accounts=() sources=() args=()
# shot FILE SCREEN STATE SIZE LOCALE THEME ACCOUNT [tools/screenshot actions...]
shot() {
  files+=("$1") screens+=("$2") states+=("$3") sizes+=("$4") locales+=("$5") themes+=("$6") accounts+=("$7")
  sources+=("run")
  local rest_args=("${@:8}")
  args+=("$(printf '%q ' "${rest_args[@]+"${rest_args[@]}"}")")
}
# grab FILE SCREEN STATE SIZE LOCALE THEME TEST: the view test TEST saves it
grab() {
  files+=("$1") screens+=("$2") states+=("$3") sizes+=("$4") locales+=("$5") themes+=("$6") accounts+=("-")
  sources+=("test") args+=("$7")
}

# ---- Start-up checks
shot landing-ar.png "Start-up checks" "checks waiting on a slow service, mirrored" 1200x800 ar light - "${held[@]}"
shot startup-ar.png "Start-up checks" "checks waiting on a slow service, mirrored" 1200x800 ar light - "${held[@]}" --sleep 1
shot landing-hi.png "Start-up checks" "checks waiting on a slow service" 1200x800 hi light - "${held[@]}"
shot landing-ja.png "Start-up checks" "checks waiting on a slow service" 1200x800 ja light - "${held[@]}"
shot landing-ru.png "Start-up checks" "checks waiting on a slow service" 1200x800 ru light - "${held[@]}"
# ---- Sign-in
shot signin-en.png "Sign-in" "empty form, reached from the signed-out profile" 1200x800 en light - "${notice[@]}" "${signin[@]}" "${rest[@]}"
shot signin-hi.png "Sign-in" "empty form" 1200x800 hi light - "${notice[@]}" "${signin[@]}" "${rest[@]}"
shot signin-ja.png "Sign-in" "empty form" 1200x800 ja light - "${notice[@]}" "${signin[@]}" "${rest[@]}"
shot signin-ru.png "Sign-in" "empty form" 1200x800 ru light - "${notice[@]}" "${signin[@]}" "${rest[@]}"
shot signin-ar.png "Sign-in" "empty form, mirrored" 1200x800 ar light - "${ar_notice[@]}" "${ar_signin[@]}" "${ar_rest[@]}"
shot sign-in-1600-light.png "Sign-in" "empty form on a wide window" 1600x1000 en light - --click 991,660 --click 1455,38 --click 379,659 --click 937,599 --sleep 3 --click 472,220 --move 1590,990
shot sign-in-1600-arabic.png "Sign-in" "empty form on a wide window, mirrored" 1600x1000 ar light - --click 609,660 --click 145,38 --click 1221,659 --click 679,562 --sleep 3 --click 1128,220 --move 10,990
shot signin-demo.png "Sign-in" "signed in as the demo member: welcome banner, its new-notice popup on top" 1200x800 en light - "${notice[@]}" "${signin[@]}" --click 600,290 --type demo@example.com --click 590,348 --type anything1 --key Return "${rest[@]}"
# ---- Registration
register=(--click 743,635 --click 1108,556)   # 1200x1000: the guest banner's Create Account
shot register-username.png "Registration" "user-name form filled in" 1200x1000 en light guest "${register[@]}" --click 600,449 --type newuser01 --click 590,507 --type Secret2026x --click 590,564 --type Secret2026x --move 1190,990
register_email=("${register[@]}" --click 722,308 --click 600,432 --type guest.user@example.com --click 590,490 --type Secret2026x --click 590,547 --type Secret2026x)
shot register-email.png "Registration" "e-mail form filled in" 1200x1000 en light guest "${register_email[@]}" --move 1190,990
shot register-code.png "Registration" "e-mail code step, three digits typed" 1200x1000 en light guest "${register_email[@]}" --click 600,770 --sleep 1 --type 123 --move 1190,990
shot register-terms.png "Registration" "the Terms of Use sheet" 1200x1000 en light guest "${register[@]}" --click 515,731 --sleep 1 --move 1190,990
shot register-ar.png "Registration" "user-name form, mirrored" 1200x1000 ar light guest --click 457,635 --click 92,556 --move 10,990
# ---- Password reset
shot password-reset-code-step.png "Password reset" "code step after the code was sent" 1200x800 en light - "${notice[@]}" "${signin[@]}" --click 600,464 --click 600,254 --type mail.demo@example.com --click 590,311 --type NewPass2026 --click 590,368 --type NewPass2026 --click 600,440 "${rest[@]}"
# ---- Dashboard
shot dashboard-member.png "Dashboard" "member, disconnected" 1200x800 en light member "${notice[@]}" "${rest[@]}"
shot dashboard-email.png "Dashboard" "e-mail account, disconnected" 1200x800 en light email "${notice[@]}" "${rest[@]}"
shot dashboard-admin.png "Dashboard" "administrator, disconnected" 1200x800 en light admin "${notice[@]}" "${rest[@]}"
shot dashboard-guest.png "Dashboard" "guest: the temporary-account banner" 1200x800 en light guest "${notice[@]}" "${rest[@]}"
shot dashboard-expired.png "Dashboard" "expired membership, disconnected" 1200x800 en light expired "${notice[@]}" "${rest[@]}"
shot dashboard-expired-connect.png "Dashboard" "Connect with an expired membership: the shop with its renewal" 1200x800 en light expired "${notice[@]}" "${disc[@]}" --sleep 2 "${rest[@]}"
shot dashboard-connected.png "Dashboard" "member, connected" 1200x800 en light member "${notice[@]}" "${disc[@]}" --sleep 3 "${rest[@]}"
shot dashboard-focus-light.png "Dashboard" "member, the keyboard's focus on the status card" 1200x800 en light member "${notice[@]}" "${rest[@]}" "${tabs[@]}"
shot dashboard-focus-dark.png "Dashboard" "member, the keyboard's focus on the status card" 1200x800 en dark member "${notice[@]}" "${rest[@]}" "${tabs[@]}"
shot dashboard-ar.png "Dashboard" "member, disconnected, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_rest[@]}"
shot dashboard-de-1200.png "Dashboard" "member, wide: the longer title" 1200x800 de light member "${notice[@]}" "${rest[@]}"
shot dashboard-de-800.png "Dashboard" "member, narrow: the shorter title" 800x800 de light member --click 554,465 --move 790,790
shot dashboard-after-connect-cycle-1200x800.png "Dashboard" "after a connect and a disconnect, pointer on the status card" 1200x800 en light member "${notice[@]}" "${disc[@]}" --sleep 3 "${disc[@]}" --sleep 3 --move 278,217
shot dashboard-after-connect-cycle-1600x1000.png "Dashboard" "after a connect and a disconnect, pointer on the status card" 1600x1000 en light member --click 991,660 --click 1067,346 --sleep 3 --click 1067,346 --sleep 3 --move 468,235
shot dashboard-after-connect-cycle-ar-1200x800.png "Dashboard" "after a connect and a disconnect, mirrored" 1200x800 ar light member "${ar_notice[@]}" --click 342,330 --sleep 3 --click 342,330 --sleep 3 --move 922,217
shot dashboard-after-connect-cycle-ar-1600x1000.png "Dashboard" "after a connect and a disconnect, mirrored" 1600x1000 ar light member --click 609,660 --click 533,346 --sleep 3 --click 533,346 --sleep 3 --move 1132,235
# ---- Home shell
shot shell-1200.png "Home shell" "first launch (a guest account), top bar" 1200x800 en light - "${notice[@]}" "${rest[@]}"
shot shell-800.png "Home shell" "first launch, narrow: bottom navigation" 800x700 en light - --click 554,415 --move 790,690
shot shell-ar.png "Home shell" "first launch, mirrored" 1200x800 ar light - "${ar_notice[@]}" "${ar_rest[@]}"
# ---- Connection status card
shot card-disconnected-light.png "Connection status card" "disconnected" 1200x800 en light member "${notice[@]}" "${rest[@]}"
shot card-connected-light.png "Connection status card" "connected" 1200x800 en light member "${notice[@]}" "${disc[@]}" --sleep 3 "${rest[@]}"
shot card-disconnected-dark.png "Connection status card" "disconnected" 1200x800 en dark member "${notice[@]}" "${rest[@]}"
shot card-connected-dark.png "Connection status card" "connected" 1200x800 en dark member "${notice[@]}" "${disc[@]}" --sleep 3 "${rest[@]}"
# ---- Server picker
shot server-picker.png "Server picker" "regions with their pings" 1200x800 en light member "${notice[@]}" --click 278,325 --sleep 1 "${rest[@]}"
# ---- Notices
shot notices-screen.png "Notices" "the list, three unread" 1200x800 en light member "${notice[@]}" "${bell[@]}" "${rest[@]}"
shot notices-ar.png "Notices" "the list, mirrored" 1200x800 ar light member "${ar_notice[@]}" --click 103,122 "${ar_rest[@]}"
shot notices-popup.png "Notices" "new-notice popup over the dashboard at start" 1200x800 en light member "${rest[@]}"
shot notices-bell.png "Notices" "the bell's unread badge in the dashboard header" 1200x800 en light member "${notice[@]}" --move 1096,122
shot notices-compose.png "Notices" "administrator's composer filled in" 1200x800 en light admin "${notice[@]}" "${bell[@]}" --click 896,33 --click 600,330 --type "Tokyo capacity doubled" --click 600,428 --type "New Tokyo nodes are online for every membership." "${rest[@]}"
# ---- Shop
shot shop-1200.png "Shop" "guest: trial membership and the plans" 1200x800 en light guest "${notice[@]}" "${shop[@]}" "${rest[@]}"
shot shop-2560.png "Shop" "guest: trial membership and the plans, large window" 2560x1440 en light guest --click 1584,900 --click 1908,37 --move 2550,1430
shot shop-800.png "Shop" "guest, narrow" 800x1000 en light guest --click 554,565 --click 400,966 --move 790,990
shot shop-ar.png "Shop" "guest, mirrored" 1200x800 ar light guest "${ar_notice[@]}" "${ar_shop[@]}" "${ar_rest[@]}"
shot shop-ar-member.png "Shop" "member: the bonus section open, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_shop[@]}" --click 775,346 --sleep 1 "${ar_rest[@]}"
shot shop-dark.png "Shop" "guest" 1200x800 en dark guest "${notice[@]}" "${shop[@]}" "${rest[@]}"
shot shop-member.png "Shop" "member: active membership" 1200x800 en light member "${notice[@]}" "${shop[@]}" "${rest[@]}"
shot shop-share-bonus.png "Shop" "guest: the share bonus's details sheet" 1200x800 en light guest "${notice[@]}" "${shop[@]}" --click 424,399 --click 200,468 "${rest[@]}"
shot shop-share-dialog.png "Share-bonus dialog" "guest: the share targets" 1200x800 en light guest "${notice[@]}" "${shop[@]}" --click 424,399 --click 200,468 --click 600,760 "${rest[@]}"
shot share-bonus-dialog-de.png "Share-bonus dialog" "member: the share targets" 1200x800 de light member "${notice[@]}" "${shop[@]}" --click 425,346 --click 200,411 --click 600,760 "${rest[@]}"
shot share-bonus-dialog-ar.png "Share-bonus dialog" "member: the share targets, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_shop[@]}" --click 775,346 --click 1000,411 --click 600,760 "${ar_rest[@]}"
# ---- Purchase confirmation
shot shop-confirm.png "Purchase confirmation" "guest, monthly plan at quantity 3" 1200x800 en light guest "${notice[@]}" "${shop[@]}" --click 996,408 --click 547,586 --click 547,586 "${rest[@]}"
shot purchase-confirmation-after-quantity-change-de.png "Purchase confirmation" "member, daily plan after two taps on plus" 1200x800 de light member "${notice[@]}" "${shop[@]}" --click 632,408 --click 547,586 --click 547,586 "${rest[@]}"
shot purchase-confirmation-after-quantity-change-ar.png "Purchase confirmation" "member, daily plan after two taps on plus, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_shop[@]}" --click 567,408 --click 653,586 --click 653,586 "${ar_rest[@]}"
shot purchase-renew.png "Purchase confirmation" "expired membership: the renewal" 1200x800 en light expired "${notice[@]}" "${shop[@]}" --click 353,206 "${rest[@]}"
shot purchase-guest-prompt.png "Purchase confirmation" "guest: the temporary-account prompt before paying" 1200x800 en light guest "${notice[@]}" "${monthly[@]}" "${rest[@]}"
shot purchase-guest-prompt-ar.png "Purchase confirmation" "guest: the temporary-account prompt, mirrored" 1200x800 ar light guest "${ar_notice[@]}" "${ar_shop[@]}" --click 567,408 --click 600,697 "${ar_rest[@]}"
# ---- Payment dialog
shot checkout-methods.png "Payment dialog" "member: promo code applied, wallet balance chosen" 1200x800 en light member "${notice[@]}" "${monthly[@]}" --click 566,532 --type ZELGIFT --click 775,532 --click 600,355 "${rest[@]}"
shot checkout-methods-dark.png "Payment dialog" "member: promo code applied, wallet balance chosen" 1200x800 en dark member "${notice[@]}" "${monthly[@]}" --click 566,532 --type ZELGIFT --click 775,532 --click 600,355 "${rest[@]}"
shot checkout-card.png "Payment dialog" "card form filled in" 1200x800 en light member "${notice[@]}" "${card[@]}" "${rest[@]}"
shot checkout-qr.png "Payment dialog" "Alipay QR code, waiting for the payment" 1200x800 en light member "${notice[@]}" "${monthly[@]}" --click 600,429 --click 676,624 "${rest[@]}"
shot checkout-success.png "Payment dialog" "card paid: the success view" 1200x800 en light member --pause 0.6 "${notice[@]}" "${card[@]}" --click 676,550
shot checkout-cancel-paid-success.png "Payment dialog" "Cancel during Processing on a held service: the payment's success decides" 1200x800 en light member "${notice[@]}" "${card[@]}" --hold 4 --click 676,550 --click 451,550 --sleep 2.3
# The service held for 120 s once the balance payment went: confirmed, not failed, then
# told from the service's records when it answers again.
held_payment=("${notice[@]}" "${daily[@]}" --click 600,355 --hold 120 --click 676,624)
shot checkout-held-confirming.png "Payment dialog" "service held past the payment's time limit: being confirmed, no failure" 1200x800 en light member "${held_payment[@]}" --sleep 40 "${rest[@]}"
shot checkout-held-confirming-de.png "Payment dialog" "service held past the payment's time limit: being confirmed" 1200x800 de light member "${held_payment[@]}" --sleep 40 "${rest[@]}"
shot checkout-held-purchased.png "Shop" "the held service answers after 120 s: Purchase successful, a day more" 1200x800 en light member "${held_payment[@]}" "${rest[@]}" --sleep 119.5
shot checkout-held-purchased-de.png "Shop" "the held service answers after 120 s: Purchase successful, a day more" 1200x800 de light member "${held_payment[@]}" "${rest[@]}" --sleep 119.5
# One route held (the local service's --hold-route): the card payment's POST /payment is
# booked 45 s or 120 s after it came while every other route answers at once. Past the
# payment's time limit it is being confirmed; Cancel, then Purchase Now, offers no second
# purchase (its warning shows for a moment, the pointer still on the button); the records'
# read that finds it taken tells it, the expiry a month later.
card_pay=("${notice[@]}" "${card[@]}" --click 676,550)
cancel_buy=(--click 451,516 --click 996,408)
told=(--until "[Settlement] ended" --sleep 0.4)
for held in 45 120; do
  route=(--hold-route "POST /payment=$held")
  for lang in en de; do
    suffix=""; [ "$lang" = en ] || suffix=-$lang
    shot checkout-route$held-confirming$suffix.png "Payment dialog" "POST /payment held $held s: past the time limit, being confirmed" 1200x800 $lang light member "${route[@]}" "${card_pay[@]}" --sleep 39 "${rest[@]}"
    shot checkout-route$held-buy-again$suffix.png "Shop" "POST /payment held $held s: Cancel while confirming, then Purchase Now: no purchase offered" 1200x800 $lang light member "${route[@]}" "${card_pay[@]}" --sleep 39 "${cancel_buy[@]}"
    shot checkout-route$held-purchased$suffix.png "Shop" "POST /payment held $held s, Cancel and Purchase Now meanwhile: Purchase successful, the expiry a month later" 1200x800 $lang light member "${route[@]}" "${card_pay[@]}" --sleep 39 "${cancel_buy[@]}" "${rest[@]}" "${told[@]}"
  done
done
# The window closed while the payment is being confirmed and the program started again:
# the settlement resumes from the stored record, the shop still offers nothing, and it is told.
restart_pay=(--hold-route "POST /payment=120" "${card_pay[@]}" --sleep 39 --restart "${notice[@]}" "${shop[@]}")
shot checkout-restart-confirming.png "Shop" "closed while confirming, started again: Purchase Now offers no purchase" 1200x800 en light member "${restart_pay[@]}" --click 996,408
shot checkout-restart-confirming-de.png "Shop" "closed while confirming, started again: Purchase Now offers no purchase" 1200x800 de light member "${restart_pay[@]}" --click 996,408
shot checkout-restart-purchased.png "Shop" "closed while confirming, started again: the resumed settlement tells Purchase successful" 1200x800 en light member "${restart_pay[@]}" "${rest[@]}" "${told[@]}"
shot checkout-restart-purchased-de.png "Shop" "closed while confirming, started again: the resumed settlement tells Purchase successful" 1200x800 de light member "${restart_pay[@]}" "${rest[@]}" "${told[@]}"
shot checkout-ar.png "Payment dialog" "member: the methods, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_shop[@]}" --click 567,408 --click 600,697 "${ar_rest[@]}"
shot purchase-payment.png "Payment dialog" "member, daily plan, wallet balance chosen" 1200x800 en light member "${notice[@]}" "${daily[@]}" --click 600,355 "${rest[@]}"
shot purchase-guest-payment.png "Payment dialog" "guest after creating an account from the prompt" 1200x800 en light - "${notice[@]}" "${monthly[@]}" --click 695,496 --click 600,449 --type newuser01 --click 590,507 --type Secret2026x --click 590,564 --type Secret2026x --click 600,787 --sleep 2 "${rest[@]}"
shot purchase-success.png "Shop" "after paying by wallet balance: Purchase successful, the dialog still fading out" 1200x800 en light member "${notice[@]}" "${daily[@]}" --click 600,355 --click 676,624
grab checkout-balance-loading.png "Payment dialog" "method list, wallet balance still loading" 700x900 en light tst_shop_paymentdialogview
# ---- Orders
shot orders-ar.png "Orders" "all orders, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_orders[@]}" "${ar_rest[@]}"
shot orders-all.png "Orders" "all orders" 1200x800 en light member "${notice[@]}" "${orders[@]}" "${rest[@]}"
shot orders-pending.png "Orders" "Pending filter" 1200x800 en light member "${notice[@]}" "${orders[@]}" --click 250,176 "${rest[@]}"
shot order-detail.png "Orders" "a pending order's details sheet" 1200x800 en light member "${notice[@]}" "${orders[@]}" --click 600,250 "${rest[@]}"
# ---- Profile
shot profile-1200.png "Profile" "member" 1200x800 en light member "${notice[@]}" "${profile[@]}" "${rest[@]}"
shot profile-800.png "Profile" "member, narrow" 800x1100 en light member --click 554,615 --click 666,1066 --move 790,1090
shot profile-ar.png "Profile" "member, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_profile[@]}" "${ar_rest[@]}"
shot profile-focus-light.png "Profile" "member, the keyboard's focus on the Referral entry" 1200x800 en light member "${notice[@]}" "${profile[@]}" "${rest[@]}" "${tabs[@]}"
shot profile-focus-dark.png "Profile" "member, the keyboard's focus on the Referral entry" 1200x800 en dark member "${notice[@]}" "${profile[@]}" "${rest[@]}" "${tabs[@]}"
shot profile-dark-live-switch.png "Profile" "member, right after the switch from light to dark on the page" 1200x800 en light member "${notice[@]}" "${profile[@]}" "${theme_switch[@]}" "${rest[@]}"
shot profile-ar-first-view.png "Profile" "member, mirrored, the page's first view after the start" 1200x800 ar light member "${ar_notice[@]}" "${ar_profile[@]}" "${ar_rest[@]}"
shot profile-guest.png "Profile" "guest" 1200x800 en light guest "${notice[@]}" "${profile[@]}" "${rest[@]}"
shot profile-guide-1200.png "Profile" "signed out: the sign-in guide" 1200x800 en light - "${notice[@]}" "${logout[@]}" "${rest[@]}"
shot profile-guide-dark.png "Profile" "signed out: the sign-in guide" 1200x800 en dark - "${notice[@]}" "${logout[@]}" "${rest[@]}"
shot profile-guide-800.png "Profile" "signed out, narrow" 800x800 en light - --click 554,465 --click 666,766 --click 198,527 --click 537,458 --sleep 3 --move 790,790
shot profile-language.png "Profile" "the language sheet" 1200x800 en dark member "${notice[@]}" "${profile[@]}" --click 1021,246 "${rest[@]}"
shot rating-dialog.png "Rating dialog" "rate the speed" 1200x800 en light member "${notice[@]}" "${profile[@]}" --click 865,643 "${rest[@]}"
# ---- Account
shot account.png "Account" "account information" 1200x800 en light member "${notice[@]}" "${account[@]}" "${rest[@]}"
shot account-ar.png "Account" "account information, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_account[@]}" "${ar_rest[@]}"
shot delete-code.png "Account deletion" "e-mail code step, two digits typed" 1200x800 en light email "${notice[@]}" "${account[@]}" --click 600,676 --click 600,505 --type anything1 --click 600,564 --sleep 1 --type 12 "${rest[@]}"
shot delete-password-dark.png "Account deletion" "password typed: Continue" 1200x800 en dark email "${notice[@]}" "${account[@]}" --click 600,676 --click 600,505 --type anything1 "${rest[@]}"
shot delete-code-dark.png "Account deletion" "e-mail code step: Delete My Account" 1200x800 en dark email "${notice[@]}" "${account[@]}" --click 600,676 --click 600,505 --type anything1 --click 600,564 --sleep 1 --type 12 "${rest[@]}"
# ---- Devices
shot devices.png "Devices" "three devices, this one current" 1200x800 en light member "${notice[@]}" "${devices[@]}" "${rest[@]}"
shot device-details.png "Devices" "another device's details sheet" 1200x800 en light member "${notice[@]}" "${devices[@]}" --click 600,310 "${rest[@]}"
# ---- Referral
shot referral-overview.png "Referral" "Overview tab: code, links, poster" 1200x800 en light member "${notice[@]}" "${referral[@]}" --sleep 1 "${rest[@]}"
shot referral-rewards.png "Referral" "Rewards tab: tiers" 1200x800 en light member "${notice[@]}" "${referral[@]}" --click 115,75 "${rest[@]}"
shot referral-ar.png "Referral" "Overview tab, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_referral[@]}" --sleep 1 "${ar_rest[@]}"
shot referral-poster-share-banner.png "Referral" "poster shared: Copied to clipboard" 1200x800 en light member "${notice[@]}" "${referral[@]}" --sleep 1 --click 1033,455 "${rest[@]}"
shot referral-earnings.png "Referral" "Earnings tab" 1200x800 en light member "${notice[@]}" "${referral[@]}" --click 246,75 "${rest[@]}"
shot referral-network.png "Referral" "Network tab: members per level" 1200x800 en light member "${notice[@]}" "${referral[@]}" --click 181,75 "${rest[@]}"
shot referral-overview-dark.png "Referral" "Overview tab: code, links, poster" 1200x800 en dark member "${notice[@]}" "${referral[@]}" --sleep 1 "${rest[@]}"
shot referral-rewards-dark.png "Referral" "Rewards tab: levels and the next tier" 1200x800 en dark member "${notice[@]}" "${referral[@]}" --click 115,75 "${rest[@]}"
shot referral-network-dark.png "Referral" "Network tab: rank circles" 1200x800 en dark member "${notice[@]}" "${referral[@]}" --click 181,75 "${rest[@]}"
shot referral-earnings-dark.png "Referral" "Earnings tab: level circles, count badge" 1200x800 en dark member "${notice[@]}" "${referral[@]}" --click 246,75 "${rest[@]}"
shot referral-rewards-ar.png "Referral" "Rewards tab, mirrored: the page's shield behind the cards" 1200x800 ar light member "${ar_notice[@]}" "${ar_referral[@]}" --click 1085,75 "${ar_rest[@]}"
# ---- Outage: the service held past the requests' time-out
shot devices-held-loading.png "Devices" "held service: the first listing on its way" 1200x800 en light member "${notice[@]}" --hold 60 "${devices[@]}" --sleep 2 "${rest[@]}"
shot devices-held-failed.png "Devices" "held service past the listing's time-out, nothing known: the failure with its retry" 1200x800 en light member "${notice[@]}" --hold 90 "${devices[@]}" --sleep 33 "${rest[@]}"
shot devices-held-failed-de.png "Devices" "held service, nothing known: the failure with its retry" 1200x800 de light member "${notice[@]}" --hold 90 "${devices[@]}" --sleep 33 "${rest[@]}"
shot devices-held-failed-ar.png "Devices" "held service, nothing known: the failure with its retry, mirrored" 1200x800 ar light member "${ar_notice[@]}" --hold 90 "${ar_devices[@]}" --sleep 33 "${ar_rest[@]}"
shot devices-held-refresh.png "Devices" "held service: the refresh fails, the known list stays under its banner" 1200x800 en light member "${notice[@]}" "${devices[@]}" --sleep 2 --hold 60 --click 1143,33 --sleep 29.6 "${rest[@]}"
shot referral-held-loading.png "Referral" "held service: the tier on its way, no tier named" 1200x800 en light member "${notice[@]}" --hold 60 "${referral[@]}" --sleep 2 "${rest[@]}"
shot referral-held-tier-failed.png "Referral" "held service past the time-out: the badge names no tier" 1200x800 en light member "${notice[@]}" --hold 90 "${referral[@]}" --sleep 33 "${rest[@]}"
shot referral-held-failed.png "Referral" "held service past the time-out: the Rewards tab's failure with its retry" 1200x800 en light member "${notice[@]}" --hold 90 "${referral[@]}" --click 115,75 --sleep 33 "${rest[@]}"
shot referral-held-failed-de.png "Referral" "held service: the Rewards tab's failure with its retry" 1200x800 de light member "${notice[@]}" --hold 90 "${referral[@]}" --click 120,75 --sleep 33 "${rest[@]}"
shot referral-held-failed-ar.png "Referral" "held service: the Rewards tab's failure with its retry, mirrored" 1200x800 ar light member "${ar_notice[@]}" --hold 90 "${ar_referral[@]}" --click 1085,75 --sleep 33 "${ar_rest[@]}"
shot wallet-held-loading.png "Wallet" "held service: the balance and the transactions on their way" 1200x800 en light member "${notice[@]}" --hold 60 "${wallet[@]}" --sleep 2 "${rest[@]}"
shot wallet-held-failed.png "Wallet" "held service past the loads' time-out, nothing known: no balance, the failure with its retry" 1200x800 en light member "${notice[@]}" --hold 90 "${wallet[@]}" --sleep 33 "${rest[@]}"
shot wallet-held-failed-de.png "Wallet" "held service, nothing known: the failure with its retry" 1200x800 de light member "${notice[@]}" --hold 90 "${wallet[@]}" --sleep 33 "${rest[@]}"
shot wallet-held-failed-ar.png "Wallet" "held service, nothing known: the failure with its retry, mirrored" 1200x800 ar light member "${ar_notice[@]}" --hold 90 "${ar_wallet[@]}" --sleep 33 "${ar_rest[@]}"
shot wallet-held-refresh.png "Wallet" "held service: the refresh fails, the known wallet stays under its banner" 1200x800 en light member "${notice[@]}" "${wallet[@]}" --sleep 2 --hold 60 --click 1172,28 --sleep 29.6 "${rest[@]}"
shot orders-held-loading.png "Orders" "held service: the first load on its way, no summary of zeros" 1200x800 en light member "${notice[@]}" --hold 60 "${orders[@]}" --sleep 2 "${rest[@]}"
shot orders-held-failed.png "Orders" "held service past the load's time-out, nothing known: the failure with its retry" 1200x800 en light member "${notice[@]}" --hold 90 "${orders[@]}" --sleep 33 "${rest[@]}"
shot orders-held-failed-de.png "Orders" "held service, nothing known: the failure with its retry" 1200x800 de light member "${notice[@]}" --hold 90 "${orders[@]}" --sleep 33 "${rest[@]}"
shot orders-held-failed-ar.png "Orders" "held service, nothing known: the failure with its retry, mirrored" 1200x800 ar light member "${ar_notice[@]}" --hold 90 "${ar_orders[@]}" --sleep 33 "${ar_rest[@]}"
shot orders-held-refresh.png "Orders" "held service: the refresh fails, the known list stays under its banner" 1200x800 en light member "${notice[@]}" "${orders[@]}" --sleep 2 --hold 60 --click 1165,34 --sleep 29.6 "${rest[@]}"
# ---- Wallet
shot wallet.png "Wallet" "balance and transactions" 1200x800 en light member "${notice[@]}" "${wallet[@]}" "${rest[@]}"
shot wallet-ar.png "Wallet" "balance and transactions, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_wallet[@]}" "${ar_rest[@]}"
shot wallet-seven-digit-balance.png "Wallet" "a seven-digit balance scaled to fit" 1200x800 en light earner "${notice[@]}" "${wallet[@]}" "${rest[@]}"
shot wallet-seven-digit-balance-ar.png "Wallet" "a seven-digit balance scaled to fit, mirrored" 1200x800 ar light earner "${ar_notice[@]}" "${ar_wallet[@]}" "${ar_rest[@]}"
shot wallet-details.png "Wallet" "a purchase's transaction details" 1200x800 en light member "${notice[@]}" "${wallet[@]}" --click 600,486 "${rest[@]}"
shot withdrawal-aud.png "Withdrawal dialog" "AUD bank form, empty" 1200x800 en light member "${notice[@]}" "${wallet[@]}" --click 600,313 "${rest[@]}"
withdraw_cny=("${notice[@]}" "${wallet[@]}" --click 600,313 --click 600,202 --wheel 600,600,6 --click 446,746
  --click 600,501 --type "Li Wei" --click 600,561 --type "liwei@example.com")
shot withdrawal-cny.png "Withdrawal dialog" "CNY to Alipay, filled in, with the preview" 1200x800 en light member "${withdraw_cny[@]}" "${rest[@]}"
shot withdrawal-field-error-de.png "Withdrawal dialog" "AUD form sent empty: field errors" 1200x800 de light member "${notice[@]}" "${wallet[@]}" --click 600,313 --wheel 600,500,10 --click 600,705 "${rest[@]}"
shot withdrawal-field-error-ar.png "Withdrawal dialog" "AUD form sent empty: field errors, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_wallet[@]}" --click 600,292 --wheel 600,500,10 --click 600,705 "${ar_rest[@]}"
shot wallet-submitted.png "Wallet" "after a withdrawal: success banner, balance reduced" 1200x800 en light member "${withdraw_cny[@]}" --click 600,605 "${rest[@]}"
# The service held for 120 s once the withdrawal went: the form kept and being confirmed,
# then the success banner when the service answers again; one withdrawal sent.
withdraw_aud_de=("${notice[@]}" "${wallet[@]}" --click 600,313 --click 600,503 --type "Anna Lehmann" --key Tab --type 062000
  --key Tab --type 12345678 --key Tab --type "1 George St" --key Tab --type Sydney --key Tab --type NSW --key Tab --type 2000
  --wheel 600,500,10)
shot withdrawal-held-confirming.png "Withdrawal dialog" "service held past the withdrawal's time limit: the form kept, being confirmed" 1200x800 en light member "${withdraw_cny[@]}" --hold 120 --click 600,605 --sleep 40 "${rest[@]}"
shot withdrawal-held-confirming-de.png "Withdrawal dialog" "service held past the withdrawal's time limit: the form kept, being confirmed" 1200x800 de light member "${withdraw_aud_de[@]}" --hold 120 --click 600,705 --wheel 600,500,10 --sleep 33 --wheel 600,500,10 "${rest[@]}"
shot withdrawal-held-submitted.png "Wallet" "the held service answers after 120 s: success banner, balance paid out" 1200x800 en light member "${withdraw_cny[@]}" --hold 120 --click 600,605 "${rest[@]}" --sleep 119.5
shot withdrawal-held-submitted-de.png "Wallet" "the held service answers after 120 s: success banner, balance paid out" 1200x800 de light member "${withdraw_aud_de[@]}" --hold 120 --click 600,705 "${rest[@]}" --sleep 119.5
# PUT /wallet held 45 s or 120 s, the rest answering at once: the form kept and being
# confirmed, Withdraw off on the wallet meanwhile, the success banner once the records show it.
for held in 45 120; do
  route=(--hold-route "PUT /wallet=$held")
  shot withdrawal-route$held-confirming.png "Withdrawal dialog" "PUT /wallet held $held s: past the time limit, the form kept, being confirmed" 1200x800 en light member "${route[@]}" "${withdraw_cny[@]}" --click 600,605 --sleep 39 "${rest[@]}"
  shot withdrawal-route$held-confirming-de.png "Withdrawal dialog" "PUT /wallet held $held s: past the time limit, being confirmed" 1200x800 de light member "${route[@]}" "${withdraw_aud_de[@]}" --click 600,705 --wheel 600,500,10 --sleep 38 "${rest[@]}"
  shot withdrawal-route$held-withdraw-off.png "Wallet" "PUT /wallet held $held s, the dialog closed while confirming: Withdraw off" 1200x800 en light member "${route[@]}" "${withdraw_cny[@]}" --click 600,605 --sleep 39 --key Escape --click 600,338 "${rest[@]}"
  shot withdrawal-route$held-withdraw-off-de.png "Wallet" "PUT /wallet held $held s, the dialog closed while confirming: Withdraw off" 1200x800 de light member "${route[@]}" "${withdraw_aud_de[@]}" --click 600,705 --sleep 39 --key Escape --click 600,338 "${rest[@]}"
  shot withdrawal-route$held-submitted.png "Wallet" "PUT /wallet held $held s: the success banner once the records show it, told once" 1200x800 en light member "${route[@]}" "${withdraw_cny[@]}" --click 600,605 --sleep 39 --key Escape --click 600,338 "${rest[@]}" "${told[@]}" --sleep 1
  shot withdrawal-route$held-submitted-de.png "Wallet" "PUT /wallet held $held s: the success banner once the records show it, told once" 1200x800 de light member "${route[@]}" "${withdraw_aud_de[@]}" --click 600,705 --sleep 39 --key Escape --click 600,338 "${rest[@]}" "${told[@]}" --sleep 1
done
# ---- Support
shot support-ar.png "Support" "a conversation, mirrored" 1200x800 ar light member "${ar_notice[@]}" "${ar_support[@]}" --click 600,160 "${ar_rest[@]}"
shot support-list.png "Support" "My Tickets" 1200x800 en light member "${notice[@]}" "${support[@]}" "${rest[@]}"
shot support-conversation.png "Support" "a conversation after a reply" 1200x800 en light member "${notice[@]}" "${support[@]}" --click 600,160 --click 570,762 --type "JP_Auto works again, thanks!" --key Return "${rest[@]}"
new_ticket=("${notice[@]}" "${support[@]}" --click 892,75 --click 593,155 --type "Tokyo nodes drop at night" --click 593,263 --type "Since Monday the Tokyo nodes drop every night around 23:00.")
shot support-new-ticket.png "Support" "New Ticket form filled in" 1200x800 en light member "${new_ticket[@]}" "${rest[@]}"
shot support-refused.png "Support" "a second ticket within 15 minutes refused" 1200x800 en light member "${new_ticket[@]}" --click 593,353 --sleep 2 --click 892,75 --click 593,155 --type "Second question" --click 593,263 --type "One more thing about billing." --click 593,353 "${rest[@]}"

# ---- Index
index() {
  local out=$here/README.md i screen last=""
  {
    echo "# Screenshots"
    echo
    echo "Pictures of the program as a user sees it, taken by \`take.sh\` in this folder (a user run"
    echo "through \`tools/screenshot\` against the local service, or the view test named). Locale \`en\`"
    echo "is English; the theme is light unless the line says otherwise. To take one again:"
    echo "\`docs/screenshots/take.sh FILE.png\`."
    for screen in "${order[@]}"; do
      echo
      echo "## $screen"
      echo
      for i in "${!files[@]}"; do
        [ "${screens[$i]}" = "$screen" ] || continue
        local extra="" who=""
        [ "${themes[$i]}" = light ] || extra=", ${themes[$i]} theme"
        [ "${accounts[$i]}" = "-" ] || who=", signed in as ${accounts[$i]}"
        [ "${sources[$i]}" = test ] && who=", grabbed by ${args[$i]}"
        echo "- [${files[$i]}](${files[$i]}): ${states[$i]} (${sizes[$i]}, ${locales[$i]}${extra}${who})"
      done
    done
  } >"$out"
  echo "take.sh: wrote $out"
}
order=()
for s in "${screens[@]}"; do
  case " ${order[*]+"${order[*]}"} " in *" $s "*) ;; *) order+=("$s") ;; esac
done

if [ "$index_only" -eq 0 ]; then
  failed=0
  tests_done=""
  for i in "${!files[@]}"; do
    f=${files[$i]}
    if [ "${#wanted[@]}" -gt 0 ]; then
      case " ${wanted[*]} " in *" $f "*) ;; *) continue ;; esac
    fi
    if [ "${sources[$i]}" = test ]; then
      t=${args[$i]}
      shots=$(mktemp -d)
      echo "take.sh: $f from $t"
      if VANTOREL_SHOTS=$shots ctest --test-dir "$build" -R "^$t\$" >/dev/null && [ -f "$shots/$f" ]; then
        mv "$shots/$f" "$here/$f"
      else
        echo "take.sh: $t did not save $f" >&2; failed=1
      fi
      rm -rf "$shots"
      continue
    fi
    opts=(--build "$build" --size "${sizes[$i]}")
    [ "${locales[$i]}" = en ] && opts+=(--locale en_US) || opts+=(--locale "${locales[$i]}")
    [ "${themes[$i]}" = light ] || opts+=(--theme "${themes[$i]}")
    [ "${accounts[$i]}" = "-" ] || opts+=(--account "${accounts[$i]}")
    [ -z "$logs" ] || opts+=(--log "$logs/${f%.png}.log")
    eval "row=(${args[$i]})"
    "$root/tools/screenshot" "${opts[@]}" "${row[@]+"${row[@]}"}" "$here/$f" || failed=1
  done
fi
index
exit "${failed:-0}"
