// The picture decode thread with a stand-in decoder that the test can hold inside a decode, so
// every case knows what the thread is doing without timing it.
#include "render/picture_decode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// The stand-in decoder and the thread's redraw requests. A file named "fail" fails, one named
// "throw" throws; any other gives one 1 x 1 level whose first byte is the name's length.
struct Probe {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;  // closed: a decode waits inside until the test opens it
  std::vector<std::string> decoded;  // the files, in the order the thread took them
  int redraws = 0;

  PictureDecodeOutcome decode(const std::filesystem::path& file) {
    std::unique_lock<std::mutex> lock(mutex);
    decoded.push_back(file.string());
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
    if (file == "fail") return make_error(std::string("kaputt"));
    if (file == "throw") throw std::runtime_error("boom");
    return std::vector<MipLevel>{MipLevel{std::vector<uint8_t>(4, static_cast<uint8_t>(file.string().size())), 1, 1}};
  }
  void redraw() {
    std::lock_guard<std::mutex> lock(mutex);
    ++redraws;
    changed.notify_all();
  }
  void set_open(bool value) {
    std::lock_guard<std::mutex> lock(mutex);
    open = value;
    changed.notify_all();
  }
  bool wait_for_decodes(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return decoded.size() >= n; });
  }
  bool wait_for_redraws(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return redraws >= n; });
  }
  std::vector<std::string> files() {
    std::lock_guard<std::mutex> lock(mutex);
    return decoded;
  }
};

class PictureDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The thread may outlive the client (it is detached): it holds the probe.
    auto started = start_picture_decoder([p = probe](const std::filesystem::path& f) { return p->decode(f); },
                                         [p = probe] { p->redraw(); });
    ASSERT_TRUE(started) << started.error();
    client = std::move(started).value();
  }

  // One frame that wants `keys` (each key's file has the key's name); the polls in order.
  std::vector<PicturePoll> frame(std::initializer_list<const char*> keys) {
    std::vector<PicturePoll> polls;
    begin_picture_frame(client);
    for (const char* key : keys) polls.push_back(poll_picture_decode(client, key, key));
    prune_picture_requests(client);
    return polls;
  }

  size_t queued() {
    std::lock_guard<std::mutex> lock(client.queue->mutex);
    return client.queue->jobs.size();
  }

  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  PictureDecodeClient client;
};

TEST_F(PictureDecodeTest, PictureIsPendingUntilItsLevelsArrive) {
  EXPECT_TRUE(picture_decoder_running(client));
  EXPECT_EQ(frame({"abc"})[0].kind, PicturePollKind::Pending);
  EXPECT_TRUE(picture_awaited(client, "abc"));
  ASSERT_TRUE(probe->wait_for_redraws(1));

  const PicturePoll ready = frame({"abc"})[0];
  ASSERT_EQ(ready.kind, PicturePollKind::Ready) << ready.message;
  ASSERT_EQ(ready.levels.size(), 1u);
  EXPECT_EQ(ready.levels[0].pixels[0], 3);
  // Taken: nothing is awaited any more, and a new poll asks anew.
  EXPECT_FALSE(picture_awaited(client, "abc"));
  EXPECT_TRUE(client.pending.empty());
  EXPECT_TRUE(client.ready.empty());
}

TEST_F(PictureDecodeTest, FailuresAndThrowsAreMessages) {
  frame({"fail", "throw"});
  ASSERT_TRUE(probe->wait_for_redraws(2));
  const std::vector<PicturePoll> polls = frame({"fail", "throw"});
  EXPECT_EQ(polls[0].kind, PicturePollKind::Failed);
  EXPECT_EQ(polls[0].message, "kaputt");
  EXPECT_EQ(polls[1].kind, PicturePollKind::Failed);
  EXPECT_EQ(polls[1].message, "Bild kann nicht gelesen werden: boom");
  // The thread goes on after a throw.
  frame({"next"});
  ASSERT_TRUE(probe->wait_for_redraws(3));
  EXPECT_EQ(frame({"next"})[0].kind, PicturePollKind::Ready);
}

TEST_F(PictureDecodeTest, AKeyAskedForAgainIsDecodedOnce) {
  probe->set_open(false);
  frame({"a", "b", "a"});
  ASSERT_TRUE(probe->wait_for_decodes(1));  // "a" is being decoded, "b" waits
  frame({"a", "b", "b"});
  frame({"b", "a"});
  EXPECT_EQ(queued(), 1u);
  probe->set_open(true);
  ASSERT_TRUE(probe->wait_for_redraws(2));
  const std::vector<PicturePoll> polls = frame({"a", "b"});
  EXPECT_EQ(polls[0].kind, PicturePollKind::Ready);
  EXPECT_EQ(polls[1].kind, PicturePollKind::Ready);
  EXPECT_EQ(probe->files(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PictureDecodeTest, PicturesNoLongerWantedAreDropped) {
  probe->set_open(false);
  frame({"a", "b"});
  ASSERT_TRUE(probe->wait_for_decodes(1));
  frame({"a"});  // "b" left the screen before its turn
  EXPECT_EQ(queued(), 0u);
  EXPECT_FALSE(picture_awaited(client, "b"));
  frame({});  // and "a" while it is being decoded: its result is dropped once it arrives
  probe->set_open(true);
  ASSERT_TRUE(probe->wait_for_redraws(1));
  frame({});
  EXPECT_TRUE(client.ready.empty());
  EXPECT_TRUE(client.pending.empty());
  EXPECT_EQ(probe->files(), std::vector<std::string>{"a"});

  // Wanted again, it is decoded again.
  frame({"b"});
  ASSERT_TRUE(probe->wait_for_redraws(2));
  EXPECT_EQ(frame({"b"})[0].kind, PicturePollKind::Ready);
}

TEST_F(PictureDecodeTest, DroppingTheClientStopsTheThreadAfterItsCurrentPicture) {
  probe->set_open(false);
  frame({"a", "b"});
  ASSERT_TRUE(probe->wait_for_decodes(1));
  const std::shared_ptr<std::atomic<bool>> ended = client.thread_ended;

  drop_picture_decode_client(client);  // returns while the thread is inside a decode
  EXPECT_FALSE(ended->load());
  EXPECT_FALSE(picture_decoder_running(client));
  const PicturePoll after = poll_picture_decode(client, "c", "c");
  EXPECT_EQ(after.kind, PicturePollKind::Failed);
  EXPECT_EQ(after.message, "Bilder-Thread beendet");

  probe->set_open(true);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!ended->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(ended->load());
  EXPECT_EQ(probe->files(), std::vector<std::string>{"a"});  // "b" was never started
}

TEST(PictureDecodeClient, WithoutAThreadEveryRequestFails) {
  PictureDecodeClient never_started;
  const PicturePoll poll = poll_picture_decode(never_started, "a", "a");
  EXPECT_EQ(poll.kind, PicturePollKind::Failed);
  EXPECT_EQ(poll.message, "Bilder-Thread beendet");
  EXPECT_FALSE(picture_awaited(never_started, "a"));
}

}  // namespace
}  // namespace tavrin
