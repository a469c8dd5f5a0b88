// The Qt thread queue: events posted to the front overtake the ones waiting,
// and a reply sequence of a service object is never interleaved with other
// work of its thread.
#include "platform/qt_event_queue.h"

#include <QCoreApplication>
#include <QtTest>

#include "service_objects/net_client.h"
#include "support/loopback.h"
#include "support/object_thread.h"

namespace {

constexpr std::int32_t kMarker = 77;

// A server whose Process queues ordinary work on its own thread, then answers
// with a set of three: all three go out before that work is done.
class ThreePartServer final : public service_objects::NetServer {
 public:
  ThreePartServer(service_objects::EventDispatcher& dispatcher, std::vector<std::string>& order)
      : NetServer(dispatcher), order_(order) {}
  void Process() override {
    platform::PostThreadEvent(SERVICE.THREAD, kMarker, false);
    left_ = 3;
    PACKET.OPTIONS |= wirelay::kOrderedSet;
    SENDREPLY = true;
  }
  void MultiPacketReply() override {
    order_.push_back("reply" + std::to_string(3 - left_));
    if (--left_ == 0) PACKET.OPTIONS |= wirelay::kLastOfSet;
  }

 private:
  std::vector<std::string>& order_;  // what happened on the thread, in order
  int left_ = 0;
};

class QtEventQueueTest : public QObject {
  Q_OBJECT

 private slots:
  void frontEventsOvertakeWaitingOnes() {
    std::vector<std::int32_t> seen;
    platform::QtEventQueue queue([&](std::int32_t e) { seen.push_back(e); });
    queue.Post(1, false);
    queue.Post(2, false);
    QVERIFY(platform::PostThreadEvent(queue.thread_number(), 3, true));
    // One event per turn of the loop: other work of the thread gets its turns.
    QCoreApplication::processEvents();
    QCOMPARE(seen, (std::vector<std::int32_t>{3}));
    for (int turn = 0; turn < 10 && seen.size() < 3; ++turn) QCoreApplication::processEvents();
    QCOMPARE(seen, (std::vector<std::int32_t>{3, 1, 2}));
  }

  void aReplySequenceIsNotInterleaved() {
    testing_support::LoopbackNode server_node(4, {"/netdlllogerrors"});
    testing_support::LoopbackNode client_node(4, {"/netdlllogerrors"});
    std::vector<std::string> server_order;
    std::unique_ptr<testing_support::ObjectContext> objects;
    platform::QtEventQueue queue([&](std::int32_t e) {
      if (!objects->dispatcher.Dispatch(e) && e == kMarker) server_order.push_back("marker");
    });
    objects = std::make_unique<testing_support::ObjectContext>(queue, *server_node.transport);
    auto server = std::make_unique<ThreePartServer>(objects->dispatcher, server_order);
    server->SUPPRESSERRORMSG = true;
    server->Init("Parts", wirelay::kServiceStart);

    testing_support::PumpedThread client_thread(*client_node.transport);
    service_objects::NetClient client(client_thread.dispatcher());
    client.SUPPRESSERRORMSG = true;
    client.Init("Parts", wirelay::kServiceStart);
    QVERIFY(testing_support::Eventually([&] {
      client.GetServers();
      return !client.SERVERS->empty();
    }));
    client.PACKET.BINDATALEN = 0;
    client.Send();
    QCOMPARE(client.ERROR, 0);

    QVERIFY(testing_support::Eventually([&] {
      QCoreApplication::processEvents();
      return server_order.size() == 4;
    }));
    QCOMPARE(server_order, (std::vector<std::string>{"reply0", "reply1", "reply2", "marker"}));
    server->Kill();
    client.Kill();
  }
};

}  // namespace

QTEST_GUILESS_MAIN(QtEventQueueTest)
#include "qt_event_queue_test.moc"
