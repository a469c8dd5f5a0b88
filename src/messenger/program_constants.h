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
inline constexpr std::string_view kFileTransferService = "FileTransfer_BureauTelegraph";

inline constexpr std::string_view kSettingsFileName = "tarnwick_bureau_telegraph.ini";

// Tray icons and their tips.
inline constexpr std::string_view kIconNormal = "taskbar1.ico";
inline constexpr std::string_view kIconNewMessages = "taskbar2.ico";
inline constexpr std::string_view kIconAlreadyRunning = "taskbar3.ico";
inline constexpr std::string_view kTipNormal = "Tarnwick Bureau Telegraph";
inline constexpr std::string_view kTipNewMessages = "New Messages Received";
inline constexpr std::string_view kTipAlreadyRunning = "Application already running.";
inline constexpr std::string_view kAlertSound = "Alert.wav";

}  // namespace messenger
