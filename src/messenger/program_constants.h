#pragma once

#include <cstdint>
#include <string_view>

namespace messenger {

// The build number travels in every message header and is compared with the
// builds of the other copies; the version text is shown and written at start.
inline constexpr std::int32_t kBuildNumber = 43;
inline constexpr std::string_view kVersionText = "1.4b build 43";

// The caption of every message box the user sees.
inline constexpr std::string_view kCaption = "Tarnwick Bureau Telegraph";

inline constexpr std::string_view kMessengerService = "Tarnwick_BureauTelegraph1";
inline constexpr std::string_view kCloseDownService = "NetCloseAppClose_TarnwickBureauTelegraph1";
// What a close-down packet without text shows.
inline constexpr char kCloseDownWarningText[] =
    "For maintainence reasons the Tarnwick Bureau Telegraph needs to be closed down. Please "
    "immediately save what you are doing and exit the program.";
inline constexpr char kCloseDownText[] =
    "The Tarnwick Bureau Telegraph application is being closed down from another machine.";
inline constexpr std::string_view kFileTransferService = "FileTransfer_BureauTelegraph";

inline constexpr std::string_view kSettingsFileName = "tarnwick_bureau_telegraph.ini";
// An office that keeps its addresses elsewhere puts a link to them in the
// data folder; the address book command then opens that instead.
inline constexpr std::string_view kAlternateAddressBook = "AddressBook.lnk";

// The maker, as the About window links to them.
inline constexpr std::string_view kMakerWebSite = "https://www.tarnwick.example/";
inline constexpr std::string_view kMakerMail = "mailto:telegraph@tarnwick.example";

// Tray icons and their tips.
inline constexpr std::string_view kIconNormal = "taskbar1.ico";
inline constexpr std::string_view kIconNewMessages = "taskbar2.ico";
inline constexpr std::string_view kIconAlreadyRunning = "taskbar3.ico";
inline constexpr std::string_view kTipNormal = "Tarnwick Bureau Telegraph";
inline constexpr std::string_view kTipNewMessages = "New Messages Received";
inline constexpr std::string_view kTipAlreadyRunning = "Application already running.";
inline constexpr std::string_view kAlertSound = "Alert.wav";

}  // namespace messenger
