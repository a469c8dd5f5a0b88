/*
 * Turns an error code into text, logging each known non-transport code and each unknown one, which
 * gets a general text carrying its number.
 */
#include "transport/error_texts.h"
#include "transport/transport.h"

namespace wirelay {

std::string Transport::NetErrorStr(std::int32_t code) const {
  if (auto text = KnownErrorText(code)) {
    if (!IsTransportCode(code)) {
      log_.Error("NetErrorStr", "Error (" + std::to_string(code) + ") = " + *text);
    }
    return *text;
  }
  std::string text =
      "General Winsock Error (unknown by NetErrorStr) [" + std::to_string(code) + "]";
  log_.Error("NetErrorStr", "Error (" + std::to_string(code) + ") = " + text);
  return text;
}

}  // namespace wirelay
