// The channel's disconnect rules, which the autosave relies on to see a worker that is gone.
#include <gtest/gtest.h>

#include <thread>

#include "base/channel.h"
#include "base/result.h"

namespace tavrin {
namespace {

TEST(ChannelTest, DeliversInOrder) {
  auto [tx, rx] = make_channel<int>();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tx.send(i));
  std::optional<int> v;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(rx.try_recv(v), TryRecv::Message);
    EXPECT_EQ(*v, i);
  }
  // Empty and not Disconnected, because tx is still alive.
  EXPECT_EQ(rx.try_recv(v), TryRecv::Empty);
}

TEST(ChannelTest, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_TRUE(tx.connected());
  { Receiver<int> gone = std::move(rx); }
  // The receiver that took over the channel died at the end of its block, and the moved-from rx
  // does not keep the channel open.
  EXPECT_FALSE(tx.connected());
  EXPECT_FALSE(tx.send(1));
  EXPECT_FALSE(Sender<int>().send(1)) << "a sender of no channel";
}

TEST(ChannelTest, QueuedMessagesOutliveTheLastSender) {
  auto [tx, rx] = make_channel<int>();
  Sender<int> copy = tx;
  ASSERT_TRUE(tx.send(7));
  // From here on only copy keeps the channel open. An emptied queue therefore reads as Empty until
  // copy goes too, and as Disconnected only once the 8 has been taken.
  tx = Sender<int>();
  std::optional<int> v;
  EXPECT_EQ(rx.try_recv(v), TryRecv::Message);
  EXPECT_EQ(rx.try_recv(v), TryRecv::Empty) << "a copy still sends";
  ASSERT_TRUE(copy.send(8));
  copy = Sender<int>();
  EXPECT_EQ(rx.try_recv(v), TryRecv::Message) << "queued before the last sender went";
  EXPECT_EQ(*v, 8);
  EXPECT_EQ(rx.try_recv(v), TryRecv::Disconnected);
  EXPECT_FALSE(rx.recv().has_value());
}

TEST(ChannelTest, ABlockedReceiverWakesWhenTheLastSenderGoes) {
  auto [tx, rx] = make_channel<int>();
  // The thread may drop the sender before or after recv starts to wait; recv has to return empty
  // either way.
  std::thread t([s = std::move(tx)]() mutable { s = Sender<int>(); });
  EXPECT_FALSE(rx.recv().has_value());
  t.join();
}

TEST(ChannelTest, DroppingTheReceiverDropsQueuedMessages) {
  // A queued message owning a reply sender: dropping it ends the reply channel.
  auto [reply_tx, reply_rx] = make_channel<Unit>();
  auto [tx, rx] = make_channel<Sender<Unit>>();
  ASSERT_TRUE(tx.send(std::move(reply_tx)));
  // tx is still alive here, so the queued reply sender must be destroyed along with the receiver;
  // if it stayed in the queue, the recv below would block forever.
  rx = Receiver<Sender<Unit>>();
  EXPECT_FALSE(reply_rx.recv().has_value());
}

TEST(ChannelTest, ReceivesAcrossThreads) {
  auto [tx, rx] = make_channel<int>();
  // The sender moves into the thread and goes away with it, which lets the final recv after the
  // join return empty instead of waiting.
  std::thread t([s = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) s.send(i);
  });
  for (int i = 0; i < 1000; ++i) {
    std::optional<int> v = rx.recv();
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(*v, i);
  }
  t.join();
  EXPECT_FALSE(rx.recv().has_value());
}

}  // namespace
}  // namespace tavrin
