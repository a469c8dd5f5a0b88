/*
 * Turns the numeric ERROR into readable text and reports errors. InterpretError checks a few
 * object-level codes first, then the transport's known codes, and only then asks the port's
 * NetErrorStr, logging that fallback. ErrorTrap builds ERRORSTRING from the caller's text plus
 * that meaning, capped in length, and logs a full line naming the routine and service. Unless
 * SUPPRESSERRORMSG is set, it also shows a box through the dispatcher's message-box callback, or
 * writes the box text raw to the log when no callback is set.
 */
#include "service_objects/net_all.h"

#include "service_objects/object_log.h"
#include "transport/error_texts.h"

namespace service_objects {
namespace {

// Upper bound on ERRORSTRING; longer texts are cut, not rejected.
constexpr std::size_t kErrorStringSize = 255;

}  // namespace

NetAll::NetAll(EventDispatcher& dispatcher) : dispatcher_(dispatcher), port_(dispatcher.port()) {}

void NetAll::Log(std::string_view text, std::string_view routine, int level) {
  dispatcher_.log().Write(text, routine, level);
}

std::string NetAll::InterpretError() {
  switch (ERROR) {
    case 0:
      return "General Object level error";
    // The objects word these four their own way.
    case -33:
      return "Host or Socket not specified. Please set the <object>.packet.ToIp and "
             "<object>.packet.OnSocket before sending data.";
    case -43:
      return "No Phone Book Entry. You need a Phone Book Entry before you can dial.";
    case -44:
      return "The Ras Object is not in the DLL queue.";
    case -45:
      return "The Ras Object is busy opening another RAS connection.";
    default:
      break;
  }
  // For any code IsTransportCode accepts, KnownErrorText is taken to hold a text, since the result
  // is dereferenced unchecked.
  if (wirelay::IsTransportCode(ERROR)) return *wirelay::KnownErrorText(ERROR);
  Log("Not an object level error - need to ask the Wirelay DLL (NetErrorStr)",
      "_NetAll.InterpretError", ObjectLog::kError);
  const std::string text = port_.NetErrorStr(ERROR) + " [listed by NetErrorStr]";
  Log("Error = " + std::to_string(ERROR) + " NetErrorStr returned : " + text,
      "_NetAll.InterpretError", ObjectLog::kError);
  return text;
}

void NetAll::ErrorTrap(const std::string& text, std::string_view routine) {
  // The meaning is worked out even when ERROR is 0, giving the general object-level text that the
  // log line below carries.
  const std::string meaning = InterpretError();
  ERRORSTRING = text + ".";
  if (ERROR != 0) {
    ERRORSTRING +=
        " The error number was " + std::to_string(ERROR) + " which means " + meaning + ".";
  }
  // A 300-character report keeps only its first 255 characters; the log line and box below are
  // built from text and meaning directly, so they keep the full wording.
  if (ERRORSTRING.size() > kErrorStringSize) ERRORSTRING.resize(kErrorStringSize);
  const std::string service = ServiceNameForReports();
  const std::string line = "Error = " + std::to_string(ERROR) + " = " + text + " : " + meaning +
                           " Function = " + std::string(routine) + " ServiceName = " + service;
  // A suppressed error is still logged, marked as not displayed, and ERRORSTRING is set either
  // way.
  if (SUPPRESSERRORMSG) {
    Log("<no display> " + line, "NetServer.ErrorTrap", ObjectLog::kError);
    return;
  }
  Log(line, "NetServer.ErrorTrap", ObjectLog::kError);
  std::string box = "A wirelay network communication error has occurred.||Error = " + text + ".";
  if (ERROR != 0) {
    box += "||The error number was " + std::to_string(ERROR) + " which means " + meaning + ".";
  }
  box += "||Error occurred in function " + std::string(routine) + "|ServiceName = " + service;
  // With no message-box callback set, the box text goes to the raw log instead of being dropped.
  if (const auto& show = dispatcher_.message_box()) {
    show("Wirelay Object Error", box);
  } else {
    dispatcher_.log().Raw("[Net] Wirelay Object Error - " + box);
  }
}

}  // namespace service_objects
