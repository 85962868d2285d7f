// Notebook files from other devices that are not what their names promise: a FIFO or an
// oversized file where a page or the manifest belongs is refused without blocking and left
// exactly where it is, by the opening and by the saves that look before writing; the library,
// trash, stamps and presence readers answer at once with a FIFO in their file's place; a
// manifest of very many pages opens with every page in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "storage/library.h"
#include "storage/manifest_read.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "storage/page_load.h"
#include "storage/page_save.h"
#include "storage/presence.h"
#include "storage/stamps.h"
#include "storage/trash.h"
#include "storage/read_file.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Far beyond any prompt refusal; only a reader stuck on a FIFO comes near it.
constexpr std::chrono::seconds kHangBound{10};

// Runs `work` on its own thread. When it has not finished within the bound it is stuck on one
// of `fifos`: one byte written into each lets it go, so the test fails instead of hanging.
// True when it finished in time.
bool finishes_without_blocking(const std::function<void()>& work, const std::vector<fs::path>& fifos) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  std::thread runner([&] {
    work();
    done.set_value();
  });
  const bool in_time = finished.wait_for(kHangBound) == std::future_status::ready;
  if (!in_time) {
    for (const fs::path& fifo : fifos) {
      // A reader waiting in open() lets this open succeed at once.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        (void)::write(fd, "x", 1);
        ::close(fd);
      }
    }
  }
  runner.join();
  return in_time;
}

void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// A file of `size` bytes that takes no room on disk.
void make_sparse(const fs::path& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

bool is_still_fifo(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

uint64_t regular_size(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

std::string efbig_text() { return IoError::from_errno(EFBIG).display(); }

// ---- the reader itself ----

TEST(ReadRegularFile, TakesOnlyRegularFilesUpToTheCap) {
  TempDir tmp;
  write_file(tmp / "small", "12345");
  make_sparse(tmp / "big", 6);
  fs::create_directory(tmp / "folder");
  make_fifo(tmp / "pipe");

  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: refused
    std::string refusal;
  };
  const Case cases[] = {
      {"small", "12345", ""},
      {"big", std::nullopt, efbig_text()},
      {"folder", std::nullopt, IoError::from_errno(EISDIR).display()},
      {"pipe", std::nullopt, "Keine reguläre Datei"},
      {"missing", std::nullopt, IoError::from_errno(ENOENT).display()},
  };
  for (const Case& c : cases) {
    std::optional<Result<std::string, IoError>> got;
    ASSERT_TRUE(finishes_without_blocking([&] { got.emplace(read_regular_file(tmp / c.name, 5)); }, {tmp / "pipe"}))
        << c.name;
    if (c.content) {
      ASSERT_TRUE(got->ok()) << c.name << ": " << got->error().display();
      EXPECT_EQ(**got, *c.content);
    } else {
      ASSERT_FALSE(got->ok()) << c.name;
      EXPECT_EQ(got->error().display(), c.refusal) << c.name;
    }
  }
  EXPECT_TRUE(is_still_fifo(tmp / "pipe"));
}

// ---- pages ----

struct HostilePageTest : ::testing::Test {
  TempDir tmp;
  fs::path dir = tmp / "nb";
  FakeTextLayouter text;
  FixedWallClock clock;
};

TEST_F(HostilePageTest, FifoOrOversizedPageIsRefusedAsAnIoErrorAndLeftInPlace) {
  struct Case {
    const char* what;
    uint64_t page_id;  // 1 is read while opening, 2 only when asked for
    bool fifo;         // else a sparse file one byte over the cap
  };
  const Case cases[] = {
      {"FIFO as the first page", 1, true},
      {"FIFO as a later page", 2, true},
      {"oversized first page", 1, false},
      {"oversized later page", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    write_manifest(dir, manifest_with(dir, {meta(1), meta(2)}));
    const uint64_t other = c.page_id == 1 ? 2 : 1;
    write_page(dir, page_record(other, "Lesbar", 1));
    const fs::path hostile = page_file_path(dir, c.page_id);
    if (c.fifo) {
      make_fifo(hostile);
    } else {
      make_sparse(hostile, kMaxPageFileBytes + 1);
    }

    std::optional<Result<OpenedNotebook, StorageError>> opened;
    std::optional<Status<StorageError>> lazy;
    testing::internal::CaptureStderr();
    const bool prompt = finishes_without_blocking(
        [&] {
          opened.emplace(open_notebook(dir, text, clock));
          if (opened->ok()) lazy.emplace(ensure_page_loaded(dir, (*opened)->doc, 1, text, clock));
        },
        {hostile});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(opened->ok()) << opened->error().display();
    ASSERT_TRUE(lazy.has_value());
    EXPECT_EQ(lazy->ok(), c.page_id == 1);  // the first page's failure is absorbed by the opening

    const Document& doc = (*opened)->doc;
    const size_t index = c.page_id - 1;
    EXPECT_TRUE(doc.pages[index].loaded);
    EXPECT_TRUE(doc.pages[index].read_only);
    EXPECT_TRUE(doc.pages[index].strokes.empty());
    EXPECT_FALSE(doc.pages[1 - index].read_only);
    EXPECT_EQ(doc.pages[1 - index].title, "Lesbar");

    const std::string refusal = c.fifo ? std::string("Keine reguläre Datei") : efbig_text();
    ASSERT_EQ(doc.page_map.count(c.page_id), 1u);
    const PageLoadError& recorded = doc.page_map.at(c.page_id);
    // The interface's words before the system's (a program's own message stands alone).
    EXPECT_EQ(recorded.message, "I/O-Fehler: " + (c.fifo ? refusal : "Die Datei ist zu groß – " + refusal));
    EXPECT_FALSE(recorded.quarantine_path.has_value());
    const std::string line = c.page_id == 1 ? "[Storage] I/O-Fehler beim Laden von Seite 1: " + refusal +
                                                  ". Seite wird schreibgeschützt.\n"
                                            : "[Storage] I/O-Fehler beim Lazy Loading von Seite 2: " + refusal + "\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;

    // Not renamed into quarantine, not replaced, not written.
    if (c.fifo) {
      EXPECT_TRUE(is_still_fifo(hostile));
    } else {
      EXPECT_EQ(regular_size(hostile), kMaxPageFileBytes + 1);
    }
    const std::vector<std::string> names = list_dir(dir);
    for (const std::string& name : names) EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << name;
  }
}

// ---- the manifest ----

TEST_F(HostilePageTest, FifoOrOversizedManifestFailsTheOpeningAndStaysInPlace) {
  struct Case {
    const char* what;
    bool fifo;
  };
  const Case cases[] = {{"FIFO as manifest.json", true}, {"oversized manifest.json", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_page(dir, page_record(1));
    const fs::path manifest = dir / "manifest.json";
    if (c.fifo) {
      make_fifo(manifest);
    } else {
      make_sparse(manifest, kMaxManifestFileBytes + 1);
    }

    std::optional<Result<OpenedNotebook, StorageError>> opened;
    ASSERT_TRUE(finishes_without_blocking([&] { opened.emplace(open_notebook(dir, text, clock)); }, {manifest}));
    ASSERT_FALSE(opened->ok());
    const StorageError::Io* io = opened->error().get_if<StorageError::Io>();
    ASSERT_NE(io, nullptr) << opened->error().display();
    EXPECT_EQ(io->error.display(), c.fifo ? std::string("Keine reguläre Datei") : efbig_text());

    if (c.fifo) {
      EXPECT_TRUE(is_still_fifo(manifest));
    } else {
      EXPECT_EQ(regular_size(manifest), kMaxManifestFileBytes + 1);
    }
    EXPECT_EQ(list_dir(dir), (std::vector<std::string>{"manifest.json", "page_1.json"}));
  }
}

// ---- many pages ----

TEST_F(HostilePageTest, ManifestOfAHundredThousandPagesOpensWithEveryPlaceholderInOrder) {
  constexpr uint64_t kPages = 100000;
  std::vector<PageMeta> metas;
  metas.reserve(kPages);
  // Descending ids, so that an order taken from the ids instead of the list shows.
  for (uint64_t i = 0; i < kPages; ++i) {
    PageMeta m = meta(kPages - i);
    if (i % 1000 == 0) m.title = "Kapitel " + std::to_string(i / 1000);
    metas.push_back(std::move(m));
  }
  write_manifest(dir, manifest_with(dir, std::move(metas)));

  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text, clock);
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  const Document& doc = opened->doc;
  ASSERT_EQ(doc.pages.size(), kPages);
  size_t wrong_ids = 0;
  size_t wrong_titles = 0;
  for (uint64_t i = 0; i < kPages; ++i) {
    const Page& p = doc.pages[i];
    if (p.id != kPages - i) ++wrong_ids;
    const std::optional<std::string> title =
        i % 1000 == 0 ? std::optional<std::string>("Kapitel " + std::to_string(i / 1000)) : std::nullopt;
    if (p.title != title || p.background != Background::Lined) ++wrong_titles;
  }
  EXPECT_EQ(wrong_ids, 0u);
  EXPECT_EQ(wrong_titles, 0u);
  EXPECT_TRUE(doc.pages[0].loaded);  // the first page's file is missing: a new empty page
  EXPECT_FALSE(doc.pages[1].loaded);
  EXPECT_TRUE(doc.page_map.empty());
}

TEST_F(HostilePageTest, RepeatedIdTakesItsFirstManifestEntry) {
  PageMeta first = meta(5);
  first.title = "Erste";
  first.size = PageSize{800, 600};
  PageMeta second = meta(5);
  second.title = "Zweite";
  second.background = Background::DotGrid;
  second.bookmarked = true;
  write_manifest(dir, manifest_with(dir, {meta(4), first, second}));

  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text, clock);
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  // One page per id: two pages of one file would each be saved over the other.
  const Document& doc = opened->doc;
  ASSERT_EQ(doc.pages.size(), 2u);
  EXPECT_EQ(doc.pages[1].id, 5u);
  EXPECT_EQ(doc.pages[1].title, "Erste");
  EXPECT_EQ(doc.pages[1].background, Background::Lined);
  EXPECT_EQ(doc.pages[1].size, (PageSize{800, 600}));
  EXPECT_FALSE(doc.pages[1].bookmarked);
  EXPECT_EQ(page_id_list(opened->manifest), (std::vector<uint64_t>{4, 5}));
}

// ---- the other readers ----

// A FIFO where a save looks before writing, or where a reader of the storage root or of a
// notebook expects a small file: each gives its answer at once, and the FIFO stays.
TEST_F(HostilePageTest, FifoInPlaceOfAnyOtherReadFileAnswersAtOnceAndStays) {
  const fs::path root = tmp / "root";
  const fs::path entry = root / ".trash" / "1700000000_alt";
  struct Case {
    const char* what;
    fs::path fifo;
    std::function<void()> check;  // runs with the FIFO in place
  };
  const Case cases[] = {
      {"page save", dir / "page_1.json",
       [&] {
         Status<StorageError> saved = save_page(dir, page_record(1, "Neu", 1));
         ASSERT_FALSE(saved.ok());
         EXPECT_NE(saved.error().display().find("Keine reguläre Datei"), std::string::npos) << saved.error().display();
       }},
      {"manifest save", dir / "manifest.json",
       [&] {
         Status<StorageError> saved = save_manifest(dir, manifest_with(dir, {meta(1)}));
         ASSERT_FALSE(saved.ok());
         EXPECT_NE(saved.error().display().find("Keine reguläre Datei"), std::string::npos) << saved.error().display();
         EXPECT_FALSE(fs::exists(dir / "manifest.json.bak"));
       }},
      {"library", root / "library.json", [&] { EXPECT_EQ(load_library(root), Library{}); }},
      {"trash entry's manifest", entry / "manifest.json", [&] { EXPECT_EQ(trash_restore_name(entry), "restored"); }},
      {"stamps", root / "stamps.json", [&] { EXPECT_TRUE(load_stamps(root, text).empty()); }},
      {"presence", dir / ("presence_" + std::string(16, 'a') + ".json"),
       [&] { EXPECT_TRUE(read_presence_files(dir, presence_file_name(), unix_now_secs()).empty()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp / "nb");
    fs::remove_all(root);
    fs::create_directories(dir);
    fs::create_directories(entry);
    make_fifo(c.fifo);
    testing::internal::CaptureStderr();
    const bool prompt = finishes_without_blocking(c.check, {c.fifo});
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(prompt) << "blocked on the FIFO";
    EXPECT_TRUE(is_still_fifo(c.fifo));
  }
}

// A page file above the cap where a save would write: the save fails with EFBIG and the file
// is neither read whole nor replaced.
TEST_F(HostilePageTest, OversizedFileWhereASaveWouldWriteIsLeftAsItIs) {
  struct Case {
    const char* what;
    fs::path target;
    uint64_t size;
    std::function<Status<StorageError>()> save;
  };
  const Case cases[] = {
      {"page", page_file_path(dir, 1), kMaxPageFileBytes + 1, [&] { return save_page(dir, page_record(1, "Neu", 1)); }},
      {"manifest", dir / "manifest.json", kMaxManifestFileBytes + 1,
       [&] { return save_manifest(dir, manifest_with(dir, {meta(1)})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directories(dir);
    make_sparse(c.target, c.size);
    Status<StorageError> saved = c.save();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().display().find(efbig_text()), std::string::npos) << saved.error().display();
    EXPECT_EQ(regular_size(c.target), c.size);
    EXPECT_EQ(list_dir(dir).size(), 1u);
  }
}

}  // namespace
}  // namespace tavrin::test
