// What a round with nothing to do costs on real servers, for a library of 20 notebooks that
// each hold pictures: the fake Nextcloud, whose folder ETags change with everything below them
// (one listing of the root), and Apache's mod_dav, whose folder ETags cover a folder's direct
// content only (one listing of the whole tree where Depth infinity is allowed, else the root
// and every notebook with a pictures folder). What the round found out about the server is
// kept in the sync state file, so a restart knows it. And the saving must not cost a change:
// a picture added to an existing pictures folder reaches the other device.
#include <gtest/gtest.h>

#include <memory>

#include "support/apache_dav.h"
#include "support/fake_nextcloud.h"
#include "support/temp_dir.h"
#include "sync/dav_client.h"
#include "sync/local_scan.h"
#include "sync/sync_round.h"
#include "sync/sync_state.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

constexpr int kNotebooks = 20;

class CountingStore final : public RemoteStore {
 public:
  explicit CountingStore(RemoteStore& inner) : inner_(inner) {}
  struct Counts {
    uint64_t list = 0, tree = 0, folder_etag = 0, other = 0;
    uint64_t total() const { return list + tree + folder_etag + other; }
  };
  Counts counts;

  Result<std::optional<std::vector<DavEntry>>, NextcloudError> list(std::string_view folder) override {
    ++counts.list;
    return inner_.list(folder);
  }
  Result<TreeListing, NextcloudError> list_tree(std::string_view folder) override {
    ++counts.tree;
    return inner_.list_tree(folder);
  }
  Result<std::string, NextcloudError> folder_etag(std::string_view folder) override {
    ++counts.folder_etag;
    return inner_.folder_etag(folder);
  }
  Result<RemoteFile, NextcloudError> get(std::string_view path) override {
    ++counts.other;
    return inner_.get(path);
  }
  Result<std::string, NextcloudError> put(std::string_view path, std::string_view bytes,
                                          const std::optional<std::string>& expected) override {
    ++counts.other;
    return inner_.put(path, bytes, expected);
  }
  Status<NextcloudError> mkcol(std::string_view folder) override {
    ++counts.other;
    return inner_.mkcol(folder);
  }
  Status<NextcloudError> del(std::string_view path, const std::optional<std::string>& etag) override {
    ++counts.other;
    return inner_.del(path, etag);
  }

 private:
  RemoteStore& inner_;
};

std::string picture_name(const std::string& bytes) { return sync_sha256_hex(bytes) + ".png"; }

void write_new(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  test::write_file(file, bytes);
}

// A device: its storage root and state file, and a client made afresh for every round as after
// a restart (nothing but the state file carries over).
struct Device {
  fs::path root;
  fs::path state_file;
  Account account;
  std::string label;
  CountingStore::Counts last;

  Result<Report, NextcloudError> round() {
    auto made = dav_url(account, "tavrin");
    if (!made) return make_error(std::move(made).error());
    DavClient client = std::move(made).value();
    CountingStore store(client);
    SyncState state = load_sync_state(state_file, root, label);
    auto result = sync_once(store, root, state, RoundOptions{});
    EXPECT_TRUE(save_sync_state(state, state_file).ok());
    last = store.counts;
    return result;
  }
  SyncState state() const { return load_sync_state(state_file, root, label); }
};

class QuietRound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { net::http_global_init(); }

  test::TempDir dir;

  Device device(const std::string& name, const std::string& server) {
    Device d;
    d.root = dir / name / "root";
    d.state_file = dir / name / "nextcloud-sync.json";
    fs::create_directories(d.root);
    d.account = Account{server, "alice", "alice", "pw", std::nullopt};
    d.label = server + "/alice";
    return d;
  }

  static void fill_library(const fs::path& root) {
    write_new(root / "library.json", "{}");
    for (int n = 0; n < kNotebooks; ++n) {
      const std::string nb = "nb" + std::to_string(10 + n);
      write_new(root / nb / "manifest.json", "{\"id\":\"" + nb + "\"}");
      write_new(root / nb / "page_1.json", "{\"format_version\":9,\"id\":1,\"background\":\"Blank\",\"strokes\":[]}");
      const std::string picture = "picture of " + nb;
      write_new(root / nb / "assets" / picture_name(picture), picture);
    }
  }

  // Rounds until one finds nothing to do; false when none does.
  static bool settle(Device& d) {
    for (int i = 0; i < 10; ++i) {
      auto r = d.round();
      EXPECT_TRUE(r.ok()) << r.error().text;
      if (!r) return false;
      if (r->uploaded == 0 && r->downloaded.empty() && r->deferred == 0 && r->deleted_local == 0 &&
          r->deleted_remote == 0) {
        return true;
      }
    }
    return false;
  }

  struct Expect {
    uint64_t list, tree;
    std::optional<bool> subtree_etags, depth_infinity;
  };

  // The library goes up from a, a quiet round costs what `quiet` says, and a picture b adds to
  // an existing pictures folder comes down to a in a's next round.
  void run(const std::string& server, const Expect& quiet) {
    Device a = device("a", server), b = device("b", server);
    fill_library(a.root);
    ASSERT_TRUE(settle(a));
    ASSERT_TRUE(settle(b));
    ASSERT_TRUE(settle(a));

    auto r = a.round();
    ASSERT_TRUE(r.ok()) << r.error().text;
    EXPECT_EQ(report_text(*r), report_text(Report{}));
    EXPECT_EQ(a.last.list, quiet.list);
    EXPECT_EQ(a.last.tree, quiet.tree);
    EXPECT_EQ(a.last.folder_etag + a.last.other, 0u);
    std::printf("[quiet round] %s: %llu requests (%llu listings, %llu of the whole tree)\n", server.c_str(),
                static_cast<unsigned long long>(a.last.total()), static_cast<unsigned long long>(a.last.list),
                static_cast<unsigned long long>(a.last.tree));
    EXPECT_EQ(a.state().server.subtree_etags, quiet.subtree_etags);
    EXPECT_EQ(a.state().server.depth_infinity, quiet.depth_infinity);

    const std::string picture = "another picture";
    const std::string path = "nb17/assets/" + picture_name(picture);
    write_new(local_path(b.root, path), picture);
    auto up = b.round();
    ASSERT_TRUE(up.ok()) << up.error().text;
    EXPECT_EQ(up->uploaded, 1u);
    auto down = a.round();
    ASSERT_TRUE(down.ok()) << down.error().text;
    ASSERT_EQ(down->downloaded, std::vector<std::string>{path});
    EXPECT_EQ(test::read_file(local_path(a.root, path)), picture);
  }
};

TEST_F(QuietRound, OnNextcloudOneListingOfTheRoot) {
  test::FakeNextcloud nextcloud({{"alice", "pw", "alice", "Alice"}});
  run(nextcloud.base_url(), {1, 0, true, std::nullopt});
}

TEST_F(QuietRound, OnApacheWithDepthInfinityOneListingOfTheTree) {
  test::ApacheDav apache("alice", true);
  run(apache.server(), {0, 1, false, true});
}

TEST_F(QuietRound, OnApacheWithoutDepthInfinityTheRootAndEveryNotebookWithPictures) {
  test::ApacheDav apache("alice");
  run(apache.server(), {1 + kNotebooks, 0, false, false});
}

}  // namespace
}  // namespace tavrin
