/*
 * Holds the strings UI tests hand to WindowDriver, whose search compares them whole, case
 * included, with the objectName of visible items. Fixed names are constexpr character arrays that
 * turn into a QString at the call; names of repeated items come from inline functions that put a
 * key or a number into a pattern. Nothing is looked up or checked here, so a name that matches no
 * item simply finds nothing. Identifiers such as page and title recur from one nested namespace to
 * the next, so callers qualify them.
 */
#pragma once
// The objectNames the tests and benches find items by, one place per screen, spelled as the
// pages set them (a renamed item fails here once, not in every test that uses it); the names of
// list rows and keyed items are made by the functions beside them.
#include <QString>

namespace names {

namespace account {
// WindowDriver::waitGone succeeds at once for a name no item has, so a string that is out of step
// with its page can make a check for absence pass. Change the string and the page's objectName
// together.
inline constexpr char allowLan[] = "account-allow-lan";
// This string begins with the whole of allowLan, but the search compares complete names, so
// neither constant can find the other's item.
inline constexpr char allowLanSwitch[] = "account-allow-lan-switch";
inline constexpr char autoConnectSwitch[] = "account-auto-connect-switch";
inline constexpr char balance[] = "account-balance";
inline constexpr char changePassword[] = "account-change-password";
inline constexpr char chart[] = "account-chart";
inline constexpr char chartPlot[] = "account-chart-plot";
inline constexpr char dueWarning[] = "account-due-warning";
inline constexpr char dueWarningText[] = "account-due-warning-text";
inline constexpr char exportLogs[] = "account-export-logs";
inline constexpr char list[] = "account-list";
inline constexpr char orderNow[] = "account-order-now";
inline constexpr char page[] = "account-page";
inline constexpr char planName[] = "account-plan-name";
inline constexpr char planSkeleton[] = "account-plan-skeleton";
inline constexpr char pullHint[] = "account-pull-hint";
inline constexpr char quotaWarningText[] = "account-quota-warning-text";
inline constexpr char recharge[] = "account-recharge";
inline constexpr char refresh[] = "account-refresh";
inline constexpr char remaining[] = "account-remaining";
inline constexpr char renewSwitch[] = "account-renew-switch";
inline constexpr char seats[] = "account-seats";
inline constexpr char securityLog[] = "account-security-log";
inline constexpr char serviceError[] = "account-service-error";
inline constexpr char serviceErrorRetry[] = "account-service-error-retry";
inline constexpr char serviceSkeleton[] = "account-service-skeleton";
// topup is also a namespace inside names. Using-directives for both names and names::account make
// a plain topup ambiguous; the qualified form keeps them apart.
inline constexpr char topup[] = "account-topup";
inline constexpr char walletError[] = "account-wallet-error";
inline constexpr char walletErrorRetry[] = "account-wallet-error-retry";
} // namespace account

namespace agreement {
inline constexpr char ok[] = "agreement-ok";
inline constexpr char text[] = "agreement-text";
inline constexpr char title[] = "agreement-title";
} // namespace agreement

namespace confirm {
inline constexpr char dialog[] = "confirm-dialog";
inline constexpr char no[] = "confirm-no";
inline constexpr char text[] = "confirm-text";
inline constexpr char title[] = "confirm-title";
inline constexpr char yes[] = "confirm-yes";
} // namespace confirm

namespace conn {
inline constexpr char bar[] = "conn-bar";
inline constexpr char bell[] = "conn-bell";
inline constexpr char bellBadge[] = "conn-bell-badge";
inline constexpr char diagnose[] = "conn-diagnose";
inline constexpr char downRate[] = "conn-down-rate";
inline constexpr char downUnit[] = "conn-down-unit";
inline constexpr char exitIp[] = "conn-exit-ip";
inline constexpr char help[] = "conn-help";
inline constexpr char hint[] = "conn-hint";
inline constexpr char identity[] = "conn-identity";
inline constexpr char identityTitle[] = "conn-identity-title";
inline constexpr char location[] = "conn-location";
inline constexpr char logout[] = "conn-logout";
inline constexpr char power[] = "conn-power";
inline constexpr char session[] = "conn-session";
inline constexpr char status[] = "conn-status";
inline constexpr char traffic[] = "conn-traffic";
// Departs from the conn- prefix of its neighbours. nav::page("connection") builds this same
// string, so the two ways of naming the page have to stay in step.
inline constexpr char page[] = "connection-page";
} // namespace conn

namespace devices {
// The key is text, so a numeric id has to be converted first: remove("42") gives
// "devices-remove-42". removed("42") gives "devices-removed-42", one letter apart, and the two are
// separate items to the search.
inline QString remove(const QString &a) { return QStringLiteral("devices-remove-%1").arg(a); }
inline QString removed(const QString &a) { return QStringLiteral("devices-removed-%1").arg(a); }
inline constexpr char barBack[] = "devices-bar-back";
inline constexpr char error[] = "devices-error";
inline constexpr char errorText[] = "devices-error-text";
inline constexpr char header[] = "devices-header";
inline constexpr char list[] = "devices-list";
inline constexpr char page[] = "devices-page";
inline constexpr char retry[] = "devices-retry";
inline constexpr char used[] = "devices-used";
} // namespace devices

namespace diag {
// The number goes in as given, with no shift: stepDetail(2) gives "diag-step-2-detail". Callers
// have to count from the same start as the page does, or they reach a neighbouring step.
inline QString stepDetail(int a) { return QStringLiteral("diag-step-%1-detail").arg(a); }
inline QString rxAction(int a) { return QStringLiteral("diag-rx-%1-action").arg(a); }
inline QString rxText(int a) { return QStringLiteral("diag-rx-%1-text").arg(a); }
inline QString guideLine(int a) { return QStringLiteral("diag-guide-line-%1").arg(a); }
inline constexpr char barBack[] = "diag-bar-back";
inline constexpr char page[] = "diag-page";
inline constexpr char recheck[] = "diag-recheck";
inline constexpr char recheckText[] = "diag-recheck-text";
inline constexpr char summaryHeading[] = "diag-summary-heading";
inline constexpr char summaryText[] = "diag-summary-text";
inline constexpr char support[] = "diag-support";
} // namespace diag

namespace fallback {
inline constexpr char panel[] = "fallback-panel";
} // namespace fallback

namespace gate {
inline constexpr char spinner[] = "gate-spinner";
} // namespace gate

namespace home {
inline constexpr char shell[] = "home-shell";
} // namespace home

namespace kit {
// Names without a key suit items that are shown once at a time. The search walks children depth
// first and returns the first visible match, so with two visible sheets only the earlier one in
// the item tree would be reached.
inline constexpr char sheet[] = "kit-sheet";
inline constexpr char sheetField[] = "kit-sheet-field";
inline constexpr char sheetHandle[] = "kit-sheet-handle";
} // namespace kit

namespace kyc {
// doc takes a number, while path, item and pickerRow take text that goes in unchanged. Case
// therefore matters: pickerRow("US") and pickerRow("us") are different names.
inline QString doc(int a) { return QStringLiteral("kyc-doc-%1").arg(a); }
inline QString path(const QString &a) { return QStringLiteral("kyc-path-%1").arg(a); }
inline QString item(const QString &a) { return QStringLiteral("kyc-item-%1").arg(a); }
inline QString pickerRow(const QString &a) { return QStringLiteral("kyc-picker-row-%1").arg(a); }
inline constexpr char checklistEmpty[] = "kyc-checklist-empty";
inline constexpr char country[] = "kyc-country";
inline constexpr char countryText[] = "kyc-country-text";
inline constexpr char files[] = "kyc-files";
inline constexpr char page[] = "kyc-page";
inline constexpr char pickerSearch[] = "kyc-picker-search";
inline constexpr char pledge[] = "kyc-pledge";
inline constexpr char status[] = "kyc-status";
inline constexpr char statusText[] = "kyc-status-text";
inline constexpr char submit[] = "kyc-submit";
inline constexpr char upload[] = "kyc-upload";
} // namespace kyc

namespace login {
inline constexpr char eye[] = "login-eye";
inline constexpr char page[] = "login-page";
inline constexpr char password[] = "login-password";
inline constexpr char phone[] = "login-phone";
// register is a reserved word in C++, so the identifier differs from the string it holds.
inline constexpr char toRegister[] = "login-register";
inline constexpr char submit[] = "login-submit";
inline constexpr char title[] = "login-title";
} // namespace login

namespace nav {
// One key reaches a tab, its label and its page: "account" gives "nav-account" from tab,
// "nav-account-label" from here and "account-page" from page, which is the value of account::page.
inline QString label(const QString &a) { return QStringLiteral("nav-%1-label").arg(a); }
inline QString tab(const QString &a) { return QStringLiteral("nav-%1").arg(a); }
// The page a tab shows.
inline QString page(const QString &a) { return a + QStringLiteral("-page"); }
} // namespace nav

namespace neworder {
// Numbers are written in plain decimal, and whole-name comparison keeps term(1),
// "neworder-term-1", from matching the item of term(12), "neworder-term-12".
inline QString term(int a) { return QStringLiteral("neworder-term-%1").arg(a); }
inline QString feature(int a) { return QStringLiteral("neworder-feature-%1").arg(a); }
inline QString tier(const QString &a) { return QStringLiteral("neworder-tier-%1").arg(a); }
inline constexpr char page[] = "neworder-page";
inline constexpr char price[] = "neworder-price";
inline constexpr char submit[] = "neworder-submit";
} // namespace neworder

namespace notif {
// The number is all that ties a title, time or stripe to its card, because the search starts at
// the window's content and not at the card. Use the same number for each part: card(3) goes with
// title(3).
inline QString card(int a) { return QStringLiteral("notif-card-%1").arg(a); }
inline QString stripe(int a) { return QStringLiteral("notif-stripe-%1").arg(a); }
inline QString time(int a) { return QStringLiteral("notif-time-%1").arg(a); }
inline QString title(int a) { return QStringLiteral("notif-title-%1").arg(a); }
inline constexpr char barBack[] = "notif-bar-back";
inline constexpr char empty[] = "notif-empty";
inline constexpr char list[] = "notif-list";
inline constexpr char loading[] = "notif-loading";
inline constexpr char markAll[] = "notif-mark-all";
// Spelled out in full, unlike the notif- names around it, and equal to what
// nav::page("notifications") returns.
inline constexpr char page[] = "notifications-page";
} // namespace notif

namespace order {
// The two arg calls run in turn: row("A7", 2) first becomes "order-A7-%2", then "order-A7-2". The
// key must not hold a place marker of its own such as %1, since the second call fills the
// lowest-numbered marker left in the string.
inline QString row(const QString &a, int b) { return QStringLiteral("order-%1-%2").arg(a).arg(b); }
// Shares the order- prefix with row, so card("3") and row("card", 3) both give "order-card-3". Row
// keys must therefore not be the word card.
inline QString card(const QString &a) { return QStringLiteral("order-card-%1").arg(a); }
inline constexpr char barBack[] = "order-bar-back";
inline constexpr char error[] = "order-error";
inline constexpr char page[] = "order-page";
} // namespace order

namespace orders {
inline QString tilePay(int a) { return QStringLiteral("orders-tile-%1-pay").arg(a); }
inline QString tileStatus(int a) { return QStringLiteral("orders-tile-%1-status").arg(a); }
inline QString tileTitle(int a) { return QStringLiteral("orders-tile-%1-title").arg(a); }
// The bare tile name is the stem of the three above: tile(1) gives "orders-tile-1" and tilePay(1)
// gives "orders-tile-1-pay". All of them need the same number to stay on one tile.
inline QString tile(int a) { return QStringLiteral("orders-tile-%1").arg(a); }
inline constexpr char activate[] = "orders-activate";
inline constexpr char empty[] = "orders-empty";
inline constexpr char list[] = "orders-list";
inline constexpr char newOrder[] = "orders-new";
inline constexpr char page[] = "orders-page";
} // namespace orders

namespace pack {
// The key is text, so it can carry a unit: buy("100g") gives "pack-buy-100g".
inline QString buy(const QString &a) { return QStringLiteral("pack-buy-%1").arg(a); }
inline constexpr char dialog[] = "pack-dialog";
inline constexpr char dialogSecondary[] = "pack-dialog-secondary";
} // namespace pack

namespace password {
inline constexpr char confirm[] = "password-confirm";
inline constexpr char dialogPrimary[] = "password-dialog-primary";
inline constexpr char error[] = "password-error";
// new is a keyword and cannot be an identifier, so only the string keeps the short form.
inline constexpr char newPassword[] = "password-new";
inline constexpr char old[] = "password-old";
} // namespace password

namespace pay {
inline constexpr char address[] = "pay-address";
inline constexpr char balance[] = "pay-balance";
inline constexpr char balanceLine[] = "pay-balance-line";
inline constexpr char barBack[] = "pay-bar-back";
inline constexpr char dev[] = "pay-dev";
inline constexpr char page[] = "pay-page";
inline constexpr char shipAddress[] = "pay-ship-address";
inline constexpr char shipName[] = "pay-ship-name";
inline constexpr char shipPhone[] = "pay-ship-phone";
inline constexpr char submit[] = "pay-submit";
inline constexpr char topup[] = "pay-topup";
inline constexpr char total[] = "pay-total";
} // namespace pay

namespace registration {
// The strings start with register-, but the namespace cannot be called that because register is a
// reserved word.
inline constexpr char agree[] = "register-agree";
inline constexpr char agreementLink[] = "register-agreement-link";
inline constexpr char name[] = "register-name";
inline constexpr char page[] = "register-page";
inline constexpr char password[] = "register-password";
inline constexpr char phone[] = "register-phone";
inline constexpr char submit[] = "register-submit";
} // namespace registration

namespace seclog {
// Same shape as the notif functions but with its own prefix, so title(0) here, "seclog-title-0",
// cannot pick up "notif-title-0" when both lists are in the item tree.
inline QString event(int a) { return QStringLiteral("seclog-event-%1").arg(a); }
inline QString title(int a) { return QStringLiteral("seclog-title-%1").arg(a); }
inline QString time(int a) { return QStringLiteral("seclog-time-%1").arg(a); }
inline constexpr char barBack[] = "seclog-bar-back";
inline constexpr char error[] = "seclog-error";
inline constexpr char errorText[] = "seclog-error-text";
inline constexpr char list[] = "seclog-list";
inline constexpr char page[] = "seclog-page";
inline constexpr char retry[] = "seclog-retry";
} // namespace seclog

namespace shell {
// Within this namespace a plain nav means this array and hides the namespace names::nav.
inline constexpr char nav[] = "shell-nav";
} // namespace shell

namespace snackbar {
inline constexpr char action[] = "snackbar-action";
inline constexpr char text[] = "snackbar-text";
} // namespace snackbar

namespace support {
inline constexpr char counter[] = "support-counter";
inline constexpr char description[] = "support-description";
inline constexpr char snapshot[] = "support-snapshot";
inline constexpr char submit[] = "support-submit";
} // namespace support

namespace toast {
inline constexpr char text[] = "toast-text";
} // namespace toast

namespace topup {
// %1 without the L flag writes digits with no group separator in any locale: chip(1000) gives
// "topup-chip-1000".
inline QString chip(int a) { return QStringLiteral("topup-chip-%1").arg(a); }
inline constexpr char custom[] = "topup-custom";
inline constexpr char dialog[] = "topup-dialog";
inline constexpr char dialogPrimary[] = "topup-dialog-primary";
inline constexpr char dialogSecondary[] = "topup-dialog-secondary";
} // namespace topup

namespace update {
inline constexpr char banner[] = "update-banner";
// The search does not descend into a hidden item, so finding a name proves that its ancestors up
// to the window's content item are visible as well. A null result does not tell a hidden item from
// one that was never created.
inline constexpr char bannerLater[] = "update-banner-later";
inline constexpr char bannerNotes[] = "update-banner-notes";
inline constexpr char bannerNow[] = "update-banner-now";
inline constexpr char bannerTitle[] = "update-banner-title";
inline constexpr char checkProgress[] = "update-check-progress";
inline constexpr char checkSubtitle[] = "update-check-subtitle";
inline constexpr char checkTile[] = "update-check-tile";
inline constexpr char checkTitle[] = "update-check-title";
inline constexpr char download[] = "update-download";
inline constexpr char downloadBar[] = "update-download-bar";
inline constexpr char downloadCancel[] = "update-download-cancel";
inline constexpr char downloadClose[] = "update-download-close";
inline constexpr char downloadText[] = "update-download-text";
inline constexpr char downloadTitle[] = "update-download-title";
} // namespace update

} // namespace names
