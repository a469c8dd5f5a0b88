/*
 * Lays out the fixed message header and builds a message's wire payload: eight 32-bit fields at
 * offsets 0 to 28, the reserved bytes from 32, then the text bytes and the name bytes. It also
 * tells a newer program build from the version field and prepares text for the wire within a byte
 * limit.
 */
#include "messenger/message_header.h"

#include <algorithm>

#include "messenger/program_constants.h"
#include "transport/byte_order.h"
#include "transport/text_8bit.h"

namespace messenger {

std::string EncodeHeader(const MessageHeader& header) {
  std::array<std::uint8_t, kHeaderSize> bytes{};
  const std::span<std::uint8_t> out(bytes);
  const std::int32_t fields[] = {header.GUID1,    header.GUID2,   header.MESSAGEID, header.SENTDATE,
                                 header.SENTTIME, header.TEXTLEN, header.FROMLEN,   header.VERSION};
  // Field i goes at offset 4*i, so GUID1 is at 0 and VERSION at 28; bytes not written stay 0.
  for (std::size_t i = 0; i < std::size(fields); ++i) wirelay::PutI32(out, 4 * i, fields[i]);
  std::copy(header.RESERVED.begin(), header.RESERVED.end(), bytes.begin() + 32);
  return {bytes.begin(), bytes.end()};
}

MessageHeader DecodeHeader(std::span<const std::uint8_t> in) {
  MessageHeader header;
  std::int32_t* fields[] = {&header.GUID1,    &header.GUID2,   &header.MESSAGEID, &header.SENTDATE,
                            &header.SENTTIME, &header.TEXTLEN, &header.FROMLEN,   &header.VERSION};
  for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = wirelay::GetI32(in, 4 * i);
  // in must hold at least 32 + kReservedSize bytes; no length is checked here.
  std::copy_n(in.begin() + 32, kReservedSize, header.RESERVED.begin());
  return header;
}

std::string BuildMessagePayload(MessageHeader header, std::string_view text_bytes,
                                std::string_view name_bytes) {
  // The header arrives by value, so the lengths are set from the bytes actually appended and the
  // caller's header is untouched.
  header.TEXTLEN = static_cast<std::int32_t>(text_bytes.size());
  header.FROMLEN = static_cast<std::int32_t>(name_bytes.size());
  std::string payload = EncodeHeader(header);
  payload.append(text_bytes);
  payload.append(name_bytes);
  return payload;
}

bool IsNewerBuild(std::int32_t version) {
  // Zero, negative versions and kBlankBuild never count as newer.
  return version > 0 && version != kBlankBuild && version > kBuildNumber;
}

std::string TextForWire(std::string_view utf8, std::size_t limit) {
  std::string bytes = wirelay::WireFromUtf8(utf8);
  // The limit counts converted bytes, and blanks are clipped after the cut, so the result can be
  // shorter than limit.
  if (bytes.size() > limit) bytes.resize(limit);
  return std::string(wirelay::ClipBlanks(bytes));
}

}  // namespace messenger
