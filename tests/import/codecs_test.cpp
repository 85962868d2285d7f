// The import's door: file kinds by name, the capped gzip and ZIP readers, base64, the XML
// reader's events and errors.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <new>
#include <string>

#include "import/import_files.h"
#include "import/inflate.h"
#include "import/xml_reader.h"
#include "import/zip.h"
#include "support/gzip_bytes.h"
#include "zip_writer.h"

namespace tavrin {
namespace {

using test::gzip_of;
using test::Member;
using test::zip_of;


TEST(FileKinds, ByNameAlone) {
  struct Case { const char* path; bool picture, importable, xournal, rnote, saber; };
  const Case cases[] = {
      {"Heft.XOJ", false, true, true, false, false},     {"heft.xopp.bak", false, false, false, false, false},
      {".rnote", false, false, false, false, false},     {"bild.JPEG", true, false, false, false, false},
      {"doc.pdf", false, true, false, false, false},     {"Scan.PDF", false, true, false, false, false},
      {"a.sbn2", false, true, false, false, true},       {"notes.rnote", false, true, false, true, false},
      {"dir/x.", false, false, false, false, false},     {"..", false, false, false, false, false},
      {"noext", false, false, false, false, false},      {"a.b.Sba", false, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_picture_file(c.path), c.picture);
    EXPECT_EQ(is_importable_file(c.path), c.importable);
    EXPECT_EQ(is_xournal_file(c.path), c.xournal);
    EXPECT_EQ(is_rnote_file(c.path), c.rnote);
    EXPECT_EQ(is_saber_file(c.path), c.saber);
  }
}

TEST(ReadImportFile, PlainAndGzipWithinTheLimit) {
  EXPECT_EQ(*read_import_file(""), "");
  EXPECT_EQ(*read_import_file("\x1f"), "\x1f");
  EXPECT_EQ(*read_import_file("<xournal/>"), "<xournal/>");
  EXPECT_EQ(*read_import_file(gzip_of("first ") + gzip_of("second")), "first second");
  // At the limit and one byte past it, plain and packed alike.
  const std::string at_limit(1000, 'a');
  EXPECT_TRUE(read_import_file(at_limit, 1000).ok());
  EXPECT_EQ(read_import_file(at_limit + "a", 1000).error(), "Die Datei ist zu groß");
  EXPECT_TRUE(read_import_file(gzip_of(at_limit), 1000).ok());
  EXPECT_EQ(read_import_file(gzip_of(at_limit + "a"), 1000).error(), "Die Datei ist zu groß");
  // A 1 KB bomb of 64 MiB zeros is refused after at most the cap.
  const std::string bomb = gzip_of(std::string(64u << 20, '\0'));
  EXPECT_LT(bomb.size(), 100'000u);
  EXPECT_EQ(read_import_file(bomb, 1 << 20).error(), "Die Datei ist zu groß");
}

TEST(ReadImportFile, DamagedGzipSaysWhy) {
  const std::string good = gzip_of("hello");
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 6] ^= 0x55;
  for (const std::string& bytes : {std::string("\x1f\x8bnot gzip"), bad_crc, good + "trailing", good.substr(0, 12)}) {
    auto read = read_import_file(bytes);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().rfind("Datei nicht lesbar: ", 0), 0u) << read.error();
  }
}

// The output is sized from the last member's trailer when it is plausible: one member, several
// (the trailer then names only the last one's size) and a member that deflates far beyond the
// trusted ratio all come out whole.
TEST(Gzip, ADocumentComesOutWholeWhateverItsTrailerSays) {
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) text += "<stroke width=\"1.4\">" + std::to_string(i * 7919 % 100003) + " 2.5</stroke>\n";
  const std::string zeros(8u << 20, '\0');
  const struct {
    const char* what;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"one member", gzip_of(text), text},
      {"a large member, then a small one", gzip_of(text) + gzip_of("<end/>"), text + "<end/>"},
      {"a small member, then a large one", gzip_of("<begin/>") + gzip_of(text), "<begin/>" + text},
      {"beyond the trusted ratio", gzip_of(zeros), zeros},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result<std::string, InflateError> out = gunzip_capped(c.bytes, 64u << 20);
    ASSERT_TRUE(out.ok()) << out.error().message;
    EXPECT_TRUE(*out == c.want) << out->size() << " bytes instead of " << c.want.size();
  }
}

// 600 MiB of zeros in one gzip member, deflated a MiB at a time.
std::string zeros_bomb() {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  const std::string chunk(1 << 20, '\0');
  std::string out;
  char buf[1 << 16];
  for (int i = 0; i < 600; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(chunk.size());
    const int flush = i + 1 == 600 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// The address space the process holds, from /proc/self/status.
[[maybe_unused]] size_t address_space_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// A bomb past the 512 MiB cap is refused within little more than the cap: in a child whose
// address space may grow by 800 MiB, the refusal comes back as an error instead of the child
// running out of memory.
TEST(Gzip, ABombIsRefusedWithinLittleMoreThanTheCap) {
  const std::string bomb = zeros_bomb();
  ASSERT_LT(bomb.size(), 2u << 20);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's realloc copies instead of moving the pages and keeps the freed block in
    // quarantine: under it only the refusal is checked, not the room it takes.
    struct rlimit limit{};
    limit.rlim_cur = limit.rlim_max = address_space_bytes() + (800u << 20);
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
#endif
    try {
      Result<std::string, InflateError> out = gunzip_capped(bomb, 512u << 20);
      ::_exit(!out && out.error().kind == InflateError::Kind::TooLarge ? 0 : 1);
    } catch (const std::bad_alloc&) {
      ::_exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused as too large, 2: out of memory, 3: no limit set";
}

TEST(Zip, MembersAreCheckedAndCapped) {
  const std::string text = "<xournal/>";
  const std::string zip = zip_of({{"mimetype", "x"}, {"content.xml", text, true}});
  auto archive = open_zip(zip);
  ASSERT_TRUE(archive.ok()) << archive.error();
  const ZipEntry* content = find_zip_entry(*archive, "content.xml");
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(*read_zip_entry(*archive, *content), text);

  struct Case { const char* what; std::vector<Member> members; uint64_t member_cap, total_cap; };
  const Case refused[] = {
      {"stored sizes disagree", {{"a", "abcd", false, 9}}, 1 << 20, 1 << 20},
      {"deflated size lies", {{"a", std::string(5000, 'z'), true, 10}}, 1 << 20, 1 << 20},
      {"member over its cap", {{"a", std::string(5000, 'z'), true}}, 4096, 1 << 20},
      {"members over the total", {{"a", std::string(3000, 'z'), true}, {"b", std::string(3000, 'y'), true}}, 4096, 5000},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const std::string bytes = zip_of(c.members);
    auto z = open_zip(bytes);
    ASSERT_TRUE(z.ok());
    z->member_cap = c.member_cap;
    z->total_cap = c.total_cap;
    bool all = true;
    for (const ZipEntry& e : z->entries) all = all && read_zip_entry(*z, e).ok();
    EXPECT_FALSE(all);
    EXPECT_LE(z->total_read, c.total_cap);
  }
  EXPECT_FALSE(open_zip("PK\3\4 not really").ok());
}

TEST(Base64, StrictStandardAlphabet) {
  EXPECT_EQ(*decode_base64("aGVsbG8="), "hello");
  EXPECT_EQ(*decode_base64("aGk+/w=="), std::string("hi>\xff"));
  EXPECT_EQ(*decode_base64(""), "");
  for (const char* bad : {"aGVsbG8", "aGVsbG9=", "a=Vs", "aGV-bG8=", "aGk=aGk="}) {
    EXPECT_FALSE(decode_base64(bad)) << bad;
  }
}

TEST(XmlReader, EventsAndErrors) {
  XmlReader r("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><!-- c --><a k=\"1&amp;&#x41;\tx\">t&lt;<b/><![CDATA[<z>]]></a>");
  XmlEvent e = r.next();
  ASSERT_EQ(e.kind, XmlEventKind::Start);
  EXPECT_EQ(e.name, "a");
  ASSERT_EQ(e.attributes.size(), 1u);
  EXPECT_EQ(e.attributes[0].second, "1&A x");
  EXPECT_EQ(r.next().text, "t");
  e = r.next();
  EXPECT_EQ(e.kind, XmlEventKind::Reference);
  EXPECT_EQ(e.name, "lt");
  EXPECT_EQ(r.next().kind, XmlEventKind::Empty);
  e = r.next();
  EXPECT_EQ(e.kind, XmlEventKind::CData);
  EXPECT_EQ(e.text, "<z>");
  EXPECT_EQ(r.next().kind, XmlEventKind::End);
  EXPECT_EQ(r.next().kind, XmlEventKind::Eof);

  for (const char* bad : {"<a></b>", "<a>", "<a x=1/>", "<!-- open", "</a>", "<a x=\"1\"y=\"2\"/>"}) {
    XmlReader br(bad);
    XmlEventKind k;
    do { k = br.next().kind; } while (k != XmlEventKind::Eof && k != XmlEventKind::Error);
    EXPECT_EQ(k, XmlEventKind::Error) << bad;
  }
  // A repeated attribute keeps the first; a value with an unknown entity is left out.
  XmlReader dup("<a x=\"1\" x=\"2\" y=\"&nope;\" z=\"3\"/>");
  e = dup.next();
  ASSERT_EQ(e.attributes.size(), 2u);
  EXPECT_EQ(e.attributes[0].second, "1");
  EXPECT_EQ(e.attributes[1].first, "z");
}

}  // namespace
}  // namespace tavrin
