#pragma once

#include <cstdint>
#include <string>

#include "transport/net_id.h"

namespace wirelay {

// Packet option bits carried in PACKET::OPTIONS.
inline constexpr std::int32_t kNetResponse = 0x400;
inline constexpr std::int32_t kOrderedSet = 0x800;
inline constexpr std::int32_t kLastOfSet = 0x1000;

// The packet record service objects send and collect. Texts are UTF-8 and
// hold at most 80 characters of the 8-bit set; BINDATA is the raw payload.
struct PACKET {
  std::int32_t COMMAND = 0;
  std::string BINDATA;
  // Bytes of BINDATA in use; -1 when sending means BINDATA clipped of
  // trailing blanks, and the length used is written back.
  std::int32_t BINDATALEN = 0;
  std::string TONETNAME;
  std::string FROMNETNAME;
  std::string SERVICENAME;
  std::int32_t PACKETNUMBER = 0;
  std::int32_t SETNUMBER = 0;
  std::int32_t OPTIONS = 0;
  std::int32_t SENTDATE = 0;
  std::int32_t SENTTIME = 0;
  std::int32_t TOTHREAD = 0;
  std::int32_t FROMTHREAD = 0;
  NetID DIRECTRESPONSE;
  std::string FROMIP;
};

}  // namespace wirelay
