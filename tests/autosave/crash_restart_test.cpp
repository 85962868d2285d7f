// The program killed while it saves new pages, then started again: a child process draws on
// new pages through the real autosave (queue, worker, page store) and is killed with SIGKILL;
// the next opening must show every stroke whose page file reached the disk, and no stroke id
// may be on two pages. First at the worst instants of one save, chosen by a store that kills
// the process from inside, then in a loop of kills timed on the renames of page files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "autosave/autosave.h"
#include "autosave/fakes.h"
#include "autosave/file_page_store.h"
#include "format/page_file.h"
#include "model/page_strokes.h"
#include "storage/conflict_import.h"
#include "storage/notebook_dir.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

enum class KillAt { AfterNewPageFile, AfterManifestListingANewPage, Never };

// The program's store, killing the process right after the third write of the kind named.
class KillingStore final : public PageStore {
 public:
  explicit KillingStore(KillAt at) : at_(at) {}
  void instant() {
    if (++instants_ == 3) ::raise(SIGKILL);
  }
  Status<StorageError> save_page(const fs::path& dir, const PageData& page) override {
    const bool is_new = !written_.count(page.id);
    Status<StorageError> saved = real_.save_page(dir, page);
    if (saved && is_new && at_ == KillAt::AfterNewPageFile) instant();
    written_.insert(page.id);
    return saved;
  }
  Status<StorageError> save_manifest(const fs::path& dir, const NotebookManifest& manifest) override {
    Status<StorageError> saved = real_.save_manifest(dir, manifest);
    bool lists_unwritten = false;
    for (uint64_t id : page_id_list(manifest)) lists_unwritten = lists_unwritten || !written_.count(id);
    if (saved && lists_unwritten && at_ == KillAt::AfterManifestListingANewPage) instant();
    for (uint64_t id : page_id_list(manifest)) listed_.insert(id);
    return saved;
  }
  void know(const Document& doc) {
    for (const Page& p : doc.pages) listed_.insert(p.id), written_.insert(p.id);
  }

 private:
  KillAt at_;
  int instants_ = 0;
  FilePageStore real_;
  std::set<uint64_t> listed_;
  std::set<uint64_t> written_;
};

// The user, in the child: opens the notebook and, again and again, goes to a new page at the
// end and draws a stroke there and one on the first page, each change saved at once.
[[noreturn]] void draw_on_new_pages(const fs::path& dir, KillAt at) {
  FakeTextLayouter text;
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text);
  if (!opened) ::_exit(3);
  Document doc = std::move(opened->doc);
  NotebookManifest manifest = std::move(opened->manifest);
  auto store = std::make_shared<KillingStore>(at);
  store->know(doc);
  Autosave autosave(dir, store, std::make_shared<FakeClock>());
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (!ensure_page_loaded(dir, doc, i, text).ok()) ::_exit(4);
  }
  for (int round = 0; round < 1000; ++round) {
    doc.current = doc.append_page(Background::Blank);
    const float y = 100.0f + static_cast<float>(round % 50) * 10.0f;
    add_stroke(doc.current_page(), ink(doc.next_stroke_id++, {{100, y}, {400, y + 5}}));
    touch_current_page(autosave, doc, manifest);
    add_stroke(doc.pages[0], ink(doc.next_stroke_id++, {{100, y}, {300, y}}));
    queue_page_save(autosave, doc.pages[0], manifest);
    if (!flush_autosave(autosave).ok()) ::_exit(5);
  }
  ::_exit(at == KillAt::Never ? 0 : 6);
}

struct Check {
  size_t strokes_on_disk = 0;
  std::vector<std::string> missing;     // "page {id} stroke {id}" on disk, not in the notebook
  std::vector<std::string> duplicates;  // stroke ids on two pages of the disk
  uint64_t next_stroke_id = 0;
  uint64_t largest_on_disk = 0;
};

// Opens the notebook as the next start does, loads every page and compares with the files.
Check open_and_compare(const fs::path& dir) {
  Check c;
  FakeTextLayouter text;
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text);
  EXPECT_TRUE(opened.ok()) << (opened ? "" : opened.error().debug());
  if (!opened) return c;
  Document& doc = opened->doc;
  for (size_t i = 0; i < doc.pages.size(); ++i) (void)ensure_page_loaded(dir, doc, i, text);
  std::set<std::pair<uint64_t, uint64_t>> shown;
  for (const Page& p : doc.pages) {
    for (const Stroke& s : p.strokes) shown.insert({p.id, s.id});
  }
  std::map<uint64_t, uint64_t> page_of_stroke;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::optional<uint64_t> id = parse_page_file_name(entry.path().filename().string());
    if (!id) continue;
    Result<PageData, JsonError> page = page_data_from_json_str(read_file(entry.path()));
    EXPECT_TRUE(page.ok()) << entry.path();
    if (!page) continue;
    for (const StrokeData& s : page->strokes) {
      ++c.strokes_on_disk;
      c.largest_on_disk = std::max(c.largest_on_disk, s.id);
      const std::string name = "page " + std::to_string(*id) + " stroke " + std::to_string(s.id);
      if (!shown.count({*id, s.id})) c.missing.push_back(name);
      auto [it, fresh] = page_of_stroke.emplace(s.id, *id);
      if (!fresh) c.duplicates.push_back(name + " and page " + std::to_string(it->second));
    }
  }
  c.next_stroke_id = doc.next_stroke_id;
  return c;
}

void make_notebook(const fs::path& dir) {
  ASSERT_TRUE(create_notebook_dir(dir.parent_path(), "Absturz").ok());
  fs::rename(fs::directory_iterator(dir.parent_path())->path(), dir);
}

int run_child(const fs::path& dir, KillAt at) {
  const pid_t child = ::fork();
  if (child == 0) draw_on_new_pages(dir, at);
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(CrashRestart, AKillAtTheWorstInstantOfASaveHidesNoStroke) {
  for (KillAt at : {KillAt::AfterNewPageFile, KillAt::AfterManifestListingANewPage}) {
    SCOPED_TRACE(at == KillAt::AfterNewPageFile ? "after the new page's file" : "after the manifest");
    TempDir tmp;
    const fs::path dir = tmp / "nb" / "heft";
    ASSERT_NO_FATAL_FAILURE(make_notebook(dir));
    // Three starts, each killed in its third save of a new page.
    for (int start = 0; start < 3; ++start) {
      const int status = run_child(dir, at);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      const Check c = open_and_compare(dir);
      EXPECT_GT(c.strokes_on_disk, 0u);
      EXPECT_TRUE(c.missing.empty()) << c.missing.size() << " hidden, first: " << c.missing.front();
      EXPECT_TRUE(c.duplicates.empty()) << c.duplicates.front();
      EXPECT_GT(c.next_stroke_id, c.largest_on_disk);
    }
  }
}

// Kills timed on the renames that put page files in place, the first, second or third of a
// start, a hundred starts in a row on one notebook.
TEST(CrashRestart, AHundredKillsOnNewPagesSavesHideNoStroke) {
  TempDir tmp;
  const fs::path dir = tmp / "nb" / "heft";
  ASSERT_NO_FATAL_FAILURE(make_notebook(dir));
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> renames(1, 3);
  size_t missing = 0, duplicates = 0, kills = 0;
  for (int round = 0; round < 100; ++round) {
    const int watch_fd = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch_fd, 0);
    ASSERT_GE(::inotify_add_watch(watch_fd, dir.c_str(), IN_MOVED_TO), 0);
    const int wanted = renames(rng);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) draw_on_new_pages(dir, KillAt::Never);
    int seen = 0;
    alignas(inotify_event) char buf[4096];
    while (seen < wanted) {
      pollfd p{watch_fd, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) break;
      const ssize_t n = ::read(watch_fd, buf, sizeof buf);
      for (ssize_t off = 0; off < n && seen < wanted;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        if (ev->len > 0 && parse_page_file_name(ev->name)) ++seen;
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(watch_fd);
    kills += WIFSIGNALED(status) ? 1 : 0;
    const Check c = open_and_compare(dir);
    missing += c.missing.size();
    duplicates += c.duplicates.size();
    EXPECT_TRUE(c.missing.empty()) << "round " << round << ": " << c.missing.size() << " hidden, first "
                                   << c.missing.front();
    EXPECT_TRUE(c.duplicates.empty()) << "round " << round << ": " << c.duplicates.front();
    if (HasFailure()) break;
  }
  EXPECT_EQ(kills, 100u);
  std::printf("[kill loop] %zu kills, %zu strokes hidden, %zu ids twice\n", kills, missing, duplicates);
}

}  // namespace
}  // namespace tavrin::test
