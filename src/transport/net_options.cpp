/*
 * Carries out the numbered option codes on a caller's fixed-size character buffer that serves as
 * both input and output. Input is the text up to the first NUL with trailing blanks clipped;
 * output blanks the whole buffer and copies text or a binary record over its start. All settings
 * are read and changed under the transport's lock, which is dropped around the host list, message
 * box, description store and DNS lookup. Codes return 0 on success, -1 when the transport must be
 * active, -2 when it must not be, and -22 for a bad number.
 */
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

#include "transport/text_8bit.h"
#include "transport/transport.h"
#include "transport/wire_constants.h"

namespace wirelay {
namespace {

constexpr std::string_view kRoutine = "NetOptions";

// The caller's text: up to the first NUL, trailing blanks clipped.
std::string_view InputText(std::span<const char> data) {
  // With no NUL the whole buffer is the text.
  const auto nul = std::find(data.begin(), data.end(), '\0');
  return ClipBlanks(std::string_view(data.data(), static_cast<std::size_t>(nul - data.begin())));
}

void Blank(std::span<char> data) { std::fill(data.begin(), data.end(), ' '); }

// Shorter output leaves trailing spaces; longer output is cut at the buffer's size.
void OutputBytes(std::span<char> data, std::string_view bytes) {
  Blank(data);
  std::memcpy(data.data(), bytes.data(), std::min(bytes.size(), data.size()));
}

template <std::size_t N>
void OutputRecord(std::span<char> data, const std::array<std::uint8_t, N>& record) {
  OutputBytes(data, std::string_view(reinterpret_cast<const char*>(record.data()), N));
}

// Leading spaces and one '+' are skipped and the rest must be a whole number, so " +42" gives 42
// while "42x", "" and "+" give nothing. A leading '-' is taken as a sign.
std::optional<long long> ParseNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::int32_t Transport::NetOptions(std::int32_t code, std::span<char> data) {
  const std::string_view input = InputText(data);
  // Parses the input and checks the inclusive range, logging the bad text and range; each caller
  // turns an empty result into -22.
  const auto number = [&](long long low, long long high) -> std::optional<long long> {
    const auto value = ParseNumber(input);
    if (!value || *value < low || *value > high) {
      log_.Error(kRoutine, "Code " + std::to_string(code) + " : Bad value = [" +
                               std::string(input) + "] It must be a number from " +
                               std::to_string(low) + " to " + std::to_string(high) + ".");
      return std::nullopt;
    }
    return value;
  };
  // Blanks the buffer so the caller reads spaces, then returns -1.
  const auto not_active = [&](std::string_view name) {
    log_.Error(kRoutine, std::string(name) + " : DLL Not Active");
    Blank(data);
    return -1;
  };
  // Returns -2 and leaves the buffer as it is.
  const auto is_active = [&](std::string_view name) {
    log_.Error(kRoutine, std::string(name) +
                             " : DLL is active, you can't change this when the DLL is active.");
    return -2;
  };
  const auto output_number = [&](long long value) { OutputBytes(data, std::to_string(value)); };

  Locked lock(*this);
  const bool active = settings_.active;
  switch (code) {
    case kNetSetNetName:
      // Unlike the other setters, this refuses with -2 without logging.
      if (active) return -2;
      settings_.net_name = FitText(input, kMaxNameLen);
      return 0;
    case kNetGetNetName:
      if (!active) return not_active("NET:GETNETNAME");
      OutputBytes(data, settings_.net_name);
      return 0;
    case kNetGetHostName:
      if (!active) return not_active("NET:GETHOSTNAME");
      OutputBytes(data, settings_.host_name);
      return 0;
    case kNetGetHostIpList: {
      if (!active) return not_active("NET:GETHOSTIPLIST");
      // The lock is released here and stays released while the list is refreshed and read.
      lock.unlock();
      GetIPList();
      std::string list;
      for (platform::Ipv4 ip : LocalIPs()) {
        const std::string dotted = platform::DottedIpv4(ip);
        if (list.size() + (list.empty() ? 0 : 1) + dotted.size() > 254) break;
        if (!list.empty()) list += ' ';
        list += dotted;
      }
      OutputBytes(data, list);
      return 0;
    }
    case kNetSetDgPort: {
      if (active) return is_active("NET:SETDGPORT");
      const auto port = number(1, 65535);
      if (!port) return -22;
      settings_.dg_port = static_cast<std::uint16_t>(*port);
      // The base port is kept too, as it bounds the instance count below.
      settings_.base_dg_port = static_cast<std::uint16_t>(*port);
      return 0;
    }
    case kNetGetDgPort:
      output_number(settings_.dg_port);
      return 0;
    case kNetGetSPort:
      output_number(settings_.s_port);
      return 0;
    case kNetSetSPort: {
      if (active) return is_active("NET:SETSPORT");
      const auto port = number(1, 65535);
      if (!port) return -22;
      settings_.s_port = static_cast<std::uint16_t>(*port);
      return 0;
    }
    case kNetGetMaxInstances:
      output_number(settings_.max_instances);
      return 0;
    case kNetSetMaxInstances: {
      if (active) {
        Blank(data);
        return is_active("NET:SETMAXINSTANCES");
      }
      // Each instance needs a port of its own above the base port.
      const auto count = number(1, 65535 - settings_.base_dg_port + 1);
      if (!count) return -22;
      settings_.max_instances = static_cast<std::int32_t>(*count);
      return 0;
    }
    case kNetSetLogOff:
      // Any text in the buffer leaves logging as it was.
      if (input.empty()) log_.SetLogOn(false);
      return 0;
    case kNetSetLogAll: {
      // Any 32-bit number is accepted; only zero turns log-all off.
      const auto on = number(INT32_MIN, INT32_MAX);
      if (!on) return -22;
      log_.SetLogAll(*on != 0);
      if (*on != 0) log_.Error(kRoutine, "Log All (/netdlllogall) option on");
      return 0;
    }
    case kNetGetBackProtocol:
      output_number(settings_.back_protocol);
      return 0;
    case kNetSetBackProtocol: {
      const auto protocol = number(0, 255);
      if (!protocol) return -22;
      log_.Error(kRoutine, "Warning - Changing the back protocol!!!");
      if (environment_.message_box) {
        // The lock is not held while the message box is shown and is taken again before the
        // setting is stored.
        lock.unlock();
        environment_.message_box(
            "", "Changing the Back Protocol is not supported in this version of the Wirelay DLL");
        lock.lock();
      }
      settings_.back_protocol = static_cast<std::uint8_t>(*protocol);
      return 0;
    }
    case kNetSetSockVersion: {
      if (active) return is_active("NET:SETSOCKVERSION");
      const auto version = number(0, 65535);
      if (!version) return -22;
      settings_.socket_version = static_cast<std::uint16_t>(*version);
      return 0;
    }
    case kNetGetSInstance:
      if (!active) return not_active("NET:GETSINSTANCE");
      output_number(settings_.s_instance);
      return 0;
    case kNetGetDgInstance:
      if (!active) return not_active("NET:GETDGINSTANCE");
      output_number(settings_.dg_instance);
      return 0;
    case kNetSetLogErrors: {
      const auto on = number(INT32_MIN, INT32_MAX);
      if (!on) return -22;
      log_.SetErrorsOnly(*on != 0);
      if (*on != 0) {
        // Turning errors-only on also clears log-all and log-on, so only error lines pass Write's
        // test.
        log_.SetLogAll(false);
        log_.SetLogOn(false);
        log_.Error(kRoutine,
                   "======== DLL Logging : Errors only (/netdlllogerrors) option on ========");
      }
      return 0;
    }
    case kNetGetInactiveServiceTimer:
      output_number(settings_.inactive_service_timer);
      return 0;
    case kNetSetInactiveServiceTimer: {
      // This check is the reverse of the other setters and does not blank the buffer.
      if (!active) {
        log_.Error(kRoutine, "NET:SETINACTIVESERVICETIMER : DLL Not Active");
        return -1;
      }
      const auto timer = number(1, 360000);
      if (!timer) return -22;
      settings_.inactive_service_timer = static_cast<std::int32_t>(*timer);
      return 0;
    }
    case kNetGetStats: {
      // The buffer should be at least the stats record's size, or the record is cut.
      OutputRecord(data,
                   EncodeOurNetStats(CountTablesLocked(), counters_, ProcessVirtualMemoryBytes()));
      return 0;
    }
    case kNetGetVersion:
      OutputBytes(data, kTransportVersionText);
      return 0;
    case kNetGetNetId:
      OutputRecord(data, LocalNetIdLocked().Bytes());
      return 0;
    case kNetGetDescription:
      OutputBytes(data, settings_.description);
      return 0;
    case kNetSetDescription: {
      settings_.description = FitText(input, kMaxNameLen);
      // The description is copied while the lock is held, so the store below does not read the
      // settings without it.
      const std::string description = settings_.description;
      lock.unlock();
      WriteStringValue("Description", description);
      return 0;
    }
    case kNetSetTempDescription:
      settings_.description = FitText(input, kMaxNameLen);
      return 0;
    case kNetRawClientCount:
    case kNetRawServerCount:
      // These counts are always 0 here.
      output_number(0);
      return 0;
    case kNetDnsLookup: {
      if (!active) return not_active("NET:DNSLOOKUP");
      lock.unlock();
      // The blocking lookup runs without the lock.
      OutputBytes(data, DNSblocking(std::string(input)));
      return 0;
    }
    default:
      // Unknown codes succeed and leave the buffer untouched.
      return 0;
  }
}

}  // namespace wirelay
