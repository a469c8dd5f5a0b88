#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_queue.h"
#include "transport/error_texts.h"
#include "transport/text_8bit.h"
#include "transport/transport_port.h"
#include "transport/wire_constants.h"

namespace testing_support {

class FakeNetwork;

// One node of an in-memory network, seen through the transport port: all in
// the test's thread, no sockets, no timers. A packet sent to a reachable node
// is ready for collection there at once; one sent to an unreachable node waits
// until it is reachable again, as the transport's resends would. Every send
// is recorded, a test may inject packets, and each operation's next result can
// be forced to test its error path.
class FakeNode final : public wirelay::TransportPort {
 public:
  struct Service {
    std::string name;
    std::int32_t thread = 0;
    std::int32_t event = 0;
    std::int32_t options = 0;
  };

  FakeNode(FakeNetwork& network, std::string net_name, wirelay::NetID id, std::string ip)
      : network_(network),
        net_name_(std::move(net_name)),
        description_(net_name_ + " desk"),
        id_(id),
        ip_(std::move(ip)) {}

  std::int32_t NetSetService(std::int32_t declared_size, const wirelay::SERVICE& service) override;
  std::int32_t NetNotify(std::int32_t declared_size, const wirelay::SERVICE& service) override;
  std::int32_t NetGetServer(std::int32_t declared_size, const wirelay::SERVICE& service,
                            std::vector<wirelay::ServerRecord>& servers) override;
  std::int32_t NetASend(std::int32_t declared_size, wirelay::PACKET& packet) override;
  std::int32_t NetSend() override { return -38; }
  std::int32_t NetReceive(std::int32_t declared_size, wirelay::PACKET& packet) override;
  std::int32_t NetSendBroadCast(std::int32_t type, std::int32_t mode) override {
    announcements.emplace_back(type, mode);
    return Forced(next_broadcast_result).value_or(0);
  }
  [[nodiscard]] std::string NetName() const override { return net_name_; }
  [[nodiscard]] wirelay::NetID LocalNetID() const override { return id_; }
  [[nodiscard]] std::string NetErrorStr(std::int32_t code) const override {
    return wirelay::KnownErrorText(code).value_or(
        "General Winsock Error (unknown by NetErrorStr) [" + std::to_string(code) + "]");
  }

  // Puts `packet` among this node's waiting packets as if it came from the
  // node `from` (identity and address), and posts the receiving service's
  // event. False when no service here takes it.
  bool Deliver(wirelay::PACKET packet, const wirelay::NetID& from, const std::string& from_ip);

  // Gives this node another net name, as the transport does when nodes
  // of one host name come and go; packets to the new name reach it.
  void Rename(std::string net_name) { net_name_ = std::move(net_name); }
  // Whether packets sent here arrive now or wait.
  void SetReachable(bool reachable);
  [[nodiscard]] bool Reachable() const { return reachable_; }
  [[nodiscard]] const std::string& ip() const { return ip_; }
  [[nodiscard]] const std::vector<Service>& services() const { return services_; }
  [[nodiscard]] std::size_t WaitingPackets() const { return inbox_.size(); }
  [[nodiscard]] bool Offers(const std::string& name) const {
    return std::any_of(services_.begin(), services_.end(), [&](const Service& s) {
      return s.name == name && (s.options & wirelay::kServicePrivate) == 0;
    });
  }

  // What this node was asked to send and accepted, as it went out (a
  // response with its names and threads swapped back).
  std::vector<wirelay::PACKET> sent;
  std::vector<std::pair<std::int32_t, std::int32_t>> announcements;  // type, mode
  int get_server_calls = 0;
  // When set, the next call of that operation returns this without its work.
  std::optional<std::int32_t> next_set_service_result;
  std::optional<std::int32_t> next_send_result;
  std::optional<std::int32_t> next_receive_result;
  std::optional<std::int32_t> next_get_server_result;
  std::optional<std::int32_t> next_broadcast_result;

 private:
  friend class FakeNetwork;
  struct Subscription {
    std::int32_t thread = 0;
    std::int32_t event = 0;
    std::string service;  // blank: every service
  };

  static std::optional<std::int32_t> Forced(std::optional<std::int32_t>& next) {
    return std::exchange(next, std::nullopt);
  }
  // Posts to the subscribers of `service`.
  void Notify(const std::string& service) const {
    for (const Subscription& s : subscriptions_) {
      if (s.service.empty() || s.service == service) platform::PostThreadEvent(s.thread, s.event);
    }
  }

  FakeNetwork& network_;
  std::string net_name_;
  std::string description_;  // the user's name: a new net name leaves it
  wirelay::NetID id_;
  std::string ip_;
  bool reachable_ = true;
  std::vector<Service> services_;
  std::vector<Subscription> subscriptions_;
  std::vector<wirelay::PACKET> inbox_;
};

// The nodes of one in-memory network: "pc1", "pc2", ... with identities and
// addresses of their own.
class FakeNetwork {
 public:
  FakeNode& AddNode() {
    const auto n = static_cast<std::int32_t>(nodes_.size() + 1);
    nodes_.push_back(std::make_unique<FakeNode>(*this, "pc" + std::to_string(n),
                                                wirelay::NetID{7000 + n, 1, 1, 2240, 2230},
                                                "10.0.0." + std::to_string(n)));
    return *nodes_.back();
  }
  FakeNode* Find(const std::string& net_name) {
    for (auto& node : nodes_) {
      if (node->NetName() == net_name) return node.get();
    }
    return nullptr;
  }
  FakeNode* Find(const wirelay::NetID& id) {
    for (auto& node : nodes_) {
      if (node->LocalNetID() == id) return node.get();
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<FakeNode>>& nodes() const { return nodes_; }

  // Tells every node but `changed` that the servers of `service` changed.
  void ServersChanged(const FakeNode& changed, const std::string& service) const {
    for (const auto& node : nodes_) {
      if (node.get() != &changed) node->Notify(service);
    }
  }
  // Hands on what waited for `to` while it was unreachable.
  void Release(FakeNode& to) {
    std::vector<Held> still;
    for (Held& h : held_) {
      if (h.to == &to) {
        to.Deliver(std::move(h.packet), h.from->LocalNetID(), h.from->ip());
      } else {
        still.push_back(std::move(h));
      }
    }
    held_ = std::move(still);
  }
  void Hold(FakeNode& from, FakeNode& to, wirelay::PACKET packet) {
    held_.push_back({&from, &to, std::move(packet)});
  }

 private:
  struct Held {
    FakeNode* from;
    FakeNode* to;
    wirelay::PACKET packet;
  };
  std::vector<std::unique_ptr<FakeNode>> nodes_;
  std::vector<Held> held_;
};

inline std::int32_t FakeNode::NetSetService(std::int32_t declared_size,
                                            const wirelay::SERVICE& service) {
  if (auto forced = Forced(next_set_service_result)) return *forced;
  if (declared_size != wirelay::kServiceRecordSize) return -4;
  const std::string names(wirelay::ClipBlanks(service.SERVICENAME));
  const bool stop = (service.OPTIONS & wirelay::kServiceStop) != 0 &&
                    (service.OPTIONS & wirelay::kServiceStart) == 0;
  std::vector<std::string> changed;
  if (names.empty()) {
    for (const Service& s : services_) changed.push_back(s.name);
    services_.clear();
  }
  for (const std::string_view piece : wirelay::SplitCommas(names)) {
    const std::string name(piece);
    const auto it = std::find_if(services_.begin(), services_.end(), [&](const Service& s) {
      return s.name == name && s.thread == service.THREAD;
    });
    if (stop && it != services_.end()) {
      services_.erase(it);
      changed.push_back(name);
    } else if (!stop && it == services_.end()) {
      services_.push_back({name, service.THREAD, service.EVENT, service.OPTIONS & ~2});
      changed.push_back(name);
    } else if (!stop) {
      it->event = service.EVENT;
      it->options = service.OPTIONS & ~2;
    }
  }
  for (const std::string& name : changed) network_.ServersChanged(*this, name);
  announcements.emplace_back(wirelay::kICanDo, 0);
  return 0;
}

inline std::int32_t FakeNode::NetNotify(std::int32_t declared_size,
                                        const wirelay::SERVICE& service) {
  if (declared_size != wirelay::kServiceRecordSize) return -4;
  const bool start = (service.OPTIONS & wirelay::kServiceStart) != 0;
  const bool stop = (service.OPTIONS & wirelay::kServiceStop) != 0;
  if (start && stop) return -22;
  const std::string name(wirelay::ClipBlanks(service.SERVICENAME));
  if (start) subscriptions_.push_back({service.THREAD, service.EVENT, name});
  if (stop) {
    std::erase_if(subscriptions_, [&](const Subscription& s) {
      return s.thread == service.THREAD && (name.empty() || s.service == name);
    });
  }
  return 0;
}

inline std::int32_t FakeNode::NetGetServer(std::int32_t declared_size,
                                           const wirelay::SERVICE& service,
                                           std::vector<wirelay::ServerRecord>& servers) {
  ++get_server_calls;
  if (auto forced = Forced(next_get_server_result)) return *forced;
  if (declared_size > wirelay::kServiceRecordSize) return -4;
  const std::string name(wirelay::ClipBlanks(service.SERVICENAME));
  for (auto& s : servers) s.MARK = ' ';
  for (const auto& node : network_.nodes()) {
    if (node.get() == this) continue;
    for (const Service& offered : node->services()) {
      if ((offered.options & wirelay::kServicePrivate) != 0) continue;
      if (!name.empty() && offered.name != name) continue;
      const auto it = std::find_if(servers.begin(), servers.end(), [&](const auto& s) {
        return s.SERVICENAME == offered.name && s.NETID == node->LocalNetID();
      });
      if (it != servers.end()) {
        it->MARK = 'A';
        it->NETNAME = node->NetName();
      } else {
        servers.push_back({node->description_, node->NetName(), node->ip(), 0, offered.name,
                           node->LocalNetID(), 'A'});
      }
    }
  }
  std::erase_if(servers, [](const auto& s) { return s.MARK == ' '; });
  return servers.empty() ? -16 : 0;
}

inline std::int32_t FakeNode::NetASend(std::int32_t declared_size, wirelay::PACKET& packet) {
  if (auto forced = Forced(next_send_result)) return *forced;
  if (declared_size != wirelay::kPacketRecordSize) return -4;
  wirelay::PACKET out = packet;
  FakeNode* to = nullptr;
  if ((packet.OPTIONS & wirelay::kNetResponse) != 0) {
    packet.OPTIONS &= ~wirelay::kNetResponse;
    out = packet;
    std::swap(out.TONETNAME, out.FROMNETNAME);
    std::swap(out.TOTHREAD, out.FROMTHREAD);
    to = network_.Find(packet.DIRECTRESPONSE);
    if (to == nullptr) return -18;
  } else {
    to = network_.Find(std::string(wirelay::ClipBlanks(packet.TONETNAME)));
    if (to == nullptr || to == this) return -12;
  }
  sent.push_back(out);
  if (to->Reachable()) {
    to->Deliver(std::move(out), id_, ip_);
  } else {
    network_.Hold(*this, *to, std::move(out));
  }
  return 0;
}

inline std::int32_t FakeNode::NetReceive(std::int32_t declared_size, wirelay::PACKET& packet) {
  if (auto forced = Forced(next_receive_result)) return *forced;
  if (declared_size > wirelay::kPacketRecordSize) return -4;
  if (inbox_.empty()) return -13;
  const std::string service(wirelay::ClipBlanks(packet.SERVICENAME));
  const std::string from(wirelay::ClipBlanks(packet.FROMNETNAME));
  const auto it = std::find_if(inbox_.begin(), inbox_.end(), [&](const wirelay::PACKET& p) {
    return (service.empty() || p.SERVICENAME == service) && (from.empty() || p.FROMNETNAME == from);
  });
  if (it == inbox_.end()) return -14;
  packet = std::move(*it);
  inbox_.erase(it);
  return 0;
}

inline bool FakeNode::Deliver(wirelay::PACKET packet, const wirelay::NetID& from,
                              const std::string& from_ip) {
  const auto service = std::find_if(services_.begin(), services_.end(), [&](const Service& s) {
    if (s.name != packet.SERVICENAME) return false;
    return packet.TOTHREAD == 0 ? (s.options & wirelay::kServicePrivate) == 0
                                : s.thread == packet.TOTHREAD;
  });
  if (service == services_.end()) return false;
  packet.DIRECTRESPONSE = from;
  packet.FROMIP = from_ip;
  inbox_.push_back(std::move(packet));
  platform::PostThreadEvent(service->thread, service->event);
  return true;
}

inline void FakeNode::SetReachable(bool reachable) {
  reachable_ = reachable;
  if (reachable) network_.Release(*this);
}

}  // namespace testing_support
