// The language pack's download against a loopback HTTPS server with certificates made by the
// test: https only, the size limits at N and N+1 bytes with and without a Content-Length, the
// digest check, the pair of files stored together or not at all, and the removal.
#include "ocr/model_download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "net/http_client.h"
#include "ocr/text_strokes.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/test_models.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const test::TestCertificates& certificates() {
  static test::TempDir* dir = new test::TempDir;  // kept for the whole run
  static test::TestCertificates certs = [] {
    net::http_global_init();
    return test::make_test_certificates(dir->path());
  }();
  return certs;
}

std::string digest_of(const std::string& bytes) { return model_file_sha256_hex(bytes); }

class ModelDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_file(dir / "routes.json", "{}");
    server = std::make_unique<test::LoopbackServer>(dir / "routes.json", certificates().server_cert,
                                                    certificates().server_key, dir / "requests.log");
    job.base_url = server->url("/pack");
    job.folder = dir / "model";
    job.ca_file = certificates().ca.string();
    job.files = {ModelFileSpec{"net.onnx", 1000, digests[0], 0.0f, 0.95f},
                 ModelFileSpec{"dict.txt", 100, digests[1], 0.95f, 0.05f}};
  }

  // Routes under /pack/: a file's content (with its Content-Length, or none), or a status.
  struct Route {
    Route(std::string b, bool with_length = true, int code = 200, std::string to = {})
        : body(std::move(b)), length(with_length), status(code), location(std::move(to)) {}
    std::string body;
    bool length = true;
    int status = 200;
    std::string location;
  };
  void serve(const std::map<std::string, Route>& routes) {
    std::string json = "{";
    for (const auto& [name, r] : routes) {
      const fs::path file = dir / ("body-" + name);
      test::write_file(file, r.body);
      if (json.size() > 1) json += ",";
      json += "\"/pack/" + name + "\": {\"body_file\": \"" + file.string() + "\", \"status\": " + std::to_string(r.status);
      if (!r.length) json += ", \"declared_length\": -1";
      if (!r.location.empty()) json += ", \"headers\": {\"Location\": \"" + r.location + "\"}";
      json += "}";
    }
    test::write_file(dir / "routes.json", json + "}");
  }
  void serve_pair(const std::string& net, const std::string& dict) { serve({{"net.onnx", {net}}, {"dict.txt", {dict}}}); }

  // Runs the job here; its replies in order.
  std::vector<OcrReply> run() {
    auto [tx, rx] = make_channel<OcrReply>();
    download_ocr_model(job, std::move(tx));
    std::vector<OcrReply> out;
    std::optional<OcrReply> r;
    while (rx.try_recv(r) == TryRecv::Message) out.push_back(std::move(*r));
    return out;
  }
  // The job's outcome: none for success, else the error text.
  std::optional<std::string> outcome() {
    const std::vector<OcrReply> replies = run();
    EXPECT_FALSE(replies.empty());
    const auto* f = replies.empty() ? nullptr : std::get_if<ocr_reply::DownloadFinished>(&replies.back());
    EXPECT_TRUE(f) << "the last reply is the outcome";
    return f ? f->error : std::optional<std::string>("no outcome");
  }
  std::string stored(const char* name) const { return test::read_file(job.folder / name); }

  test::TempDir dir;
  std::unique_ptr<test::LoopbackServer> server;
  const std::string net_bytes = std::string(1000, 'n');
  const std::string dict_bytes = std::string(100, 'd');
  std::array<std::string, 2> digests{digest_of(net_bytes), digest_of(dict_bytes)};
  ModelDownload job;
};

TEST_F(ModelDownloadTest, BothFilesAreStoredWithProgressUpToOne) {
  serve_pair(net_bytes, dict_bytes);
  // A digest written in capitals matches all the same.
  std::string upper = digests[0];
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  job.files[0].digest = upper;
  const std::vector<OcrReply> replies = run();
  ASSERT_GE(replies.size(), 3u);
  EXPECT_EQ(std::get<ocr_reply::DownloadFinished>(replies.back()).error, std::nullopt);
  float last = 0.0f;
  std::vector<float> ends;
  for (size_t i = 0; i + 1 < replies.size(); ++i) {
    const float p = std::get<ocr_reply::DownloadProgress>(replies[i]).progress;
    EXPECT_GE(p, last);
    last = p;
    if (p == 0.95f || p == 1.0f) ends.push_back(p);
  }
  EXPECT_EQ(ends, (std::vector<float>{0.95f, 1.0f}));
  EXPECT_EQ(stored("net.onnx"), net_bytes);
  EXPECT_EQ(stored("dict.txt"), dict_bytes);
}

TEST_F(ModelDownloadTest, SizeLimitsAtNAndNPlusOneBytes) {
  struct Case {
    const char* name;
    bool dictionary;  // which file is sized; the other is right
    size_t size;
    bool length;      // with a Content-Length
    bool ok;
  };
  const Case cases[] = {
      {"network at its limit", false, 1000, true, true},
      {"network one over", false, 1001, true, false},
      {"network at its limit, no length", false, 1000, false, true},
      {"network one over, no length", false, 1001, false, false},
      {"dictionary at its limit", true, 100, true, true},
      {"dictionary one over", true, 101, true, false},
      {"dictionary one over, no length", true, 101, false, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(job.folder);
    const std::string body(c.size, c.dictionary ? 'd' : 'n');
    job.files[c.dictionary ? 1 : 0].digest = "";
    digests[c.dictionary ? 1 : 0] = digest_of(body);
    job.files[0].digest = digests[0];
    job.files[1].digest = digests[1];
    serve({{"net.onnx", {c.dictionary ? net_bytes : body, c.dictionary || c.length}},
           {"dict.txt", {c.dictionary ? body : dict_bytes, !c.dictionary || c.length}}});
    const std::optional<std::string> error = outcome();
    if (c.ok) {
      EXPECT_EQ(error, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(error, "Datei überschreitet die zulässige Größe") << c.name;
      EXPECT_FALSE(fs::exists(job.folder / "net.onnx")) << c.name << ": nothing is stored";
    }
    digests = {digest_of(net_bytes), digest_of(dict_bytes)};
  }
}

TEST_F(ModelDownloadTest, WithoutAContentLengthOnlyTheEndsOfTheFilesAreReported) {
  serve({{"net.onnx", {net_bytes, false}}, {"dict.txt", {dict_bytes, false}}});
  const std::vector<OcrReply> replies = run();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(std::get<ocr_reply::DownloadProgress>(replies[0]).progress, 0.95f);
  EXPECT_EQ(std::get<ocr_reply::DownloadProgress>(replies[1]).progress, 1.0f);
}

TEST_F(ModelDownloadTest, FailuresSayWhatWentWrongAndStoreNothing) {
  struct Case {
    const char* name;
    std::map<std::string, Route> routes;
    std::string base;  // instead of the server's
    std::string error;
  };
  const std::string wrong(1000, 'w');
  const Case cases[] = {
      {"checksum", {{"net.onnx", {wrong}}, {"dict.txt", {dict_bytes}}}, "",
       "Prüfsumme stimmt nicht überein (erwartet " + digests[0].substr(0, 12) + ", erhalten " +
           digest_of(wrong).substr(0, 12) + ")"},
      {"missing file", {{"net.onnx", {net_bytes}}}, "", "Download fehlgeschlagen: HTTP 404"},
      {"plain http", {{"net.onnx", {net_bytes}}, {"dict.txt", {dict_bytes}}}, "http://127.0.0.1:9/pack",
       "Unsicheres Protokoll 'http' abgewiesen – Sprachpakete werden nur über HTTPS geladen."},
      {"not a URL", {}, "https://[", ""},
  };
  for (const Case& c : cases) {
    serve(c.routes);
    test::write_file(dir / "requests.log", "");
    job.base_url = c.base.empty() ? server->url("/pack") : c.base;
    const std::optional<std::string> error = outcome();
    ASSERT_TRUE(error) << c.name;
    if (!c.error.empty()) {
      EXPECT_EQ(*error, c.error) << c.name;
    } else {
      EXPECT_TRUE(error->starts_with("Ungültige Download-URL 'https://[/net.onnx': ")) << *error;
    }
    EXPECT_FALSE(fs::exists(job.folder / "net.onnx")) << c.name;
    if (!c.base.empty()) {
      EXPECT_EQ(test::read_file(dir / "requests.log"), "") << c.name << ": no request made";
    }
  }
  // The scheme in capitals passes: the parser gives it in lower case.
  serve_pair(net_bytes, dict_bytes);
  job.base_url = "HTTPS" + server->url("/pack").substr(5);
  EXPECT_EQ(outcome(), std::nullopt);
}

TEST_F(ModelDownloadTest, TheTwoFilesAreReplacedTogetherOrNotAtAll) {
  // An older pair is installed.
  fs::create_directories(job.folder);
  test::write_file(job.folder / "net.onnx", "old network");
  test::write_file(job.folder / "dict.txt", "old dictionary");
  // The dictionary is not served: the network file, fetched fine, is not stored either.
  serve({{"net.onnx", {net_bytes}}});
  EXPECT_EQ(outcome(), "Download fehlgeschlagen: HTTP 404");
  EXPECT_EQ(stored("net.onnx"), "old network");
  EXPECT_EQ(stored("dict.txt"), "old dictionary");

  // The dictionary cannot be stored (a folder with content holds its place): the old network
  // comes back; without an old one, the new one goes.
  fs::remove(job.folder / "dict.txt");
  fs::create_directories(job.folder / "dict.txt" / "in the way");
  serve_pair(net_bytes, dict_bytes);
  std::optional<std::string> error = outcome();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Wörterbuch konnte nicht gespeichert werden: ")) << *error;
  EXPECT_EQ(stored("net.onnx"), "old network");
  fs::remove(job.folder / "net.onnx");
  EXPECT_TRUE(outcome());
  EXPECT_FALSE(fs::exists(job.folder / "net.onnx"));

  // A redirect to the files' new place is followed.
  fs::remove_all(job.folder);
  serve({{"net.onnx", {"", true, 302, server->url("/pack/moved.onnx")}}, {"moved.onnx", {net_bytes}}, {"dict.txt", {dict_bytes}}});
  EXPECT_EQ(outcome(), std::nullopt);
  EXPECT_EQ(stored("net.onnx"), net_bytes);
}

TEST(OcrBaseUrl, TheEnvironmentsValueIsCleanedOrTheBuiltInOneTaken) {
  const std::string builtin(kOcrDefaultBaseUrl);
  struct Case {
    const char* value;
    std::string url;
  };
  const Case cases[] = {
      {nullptr, builtin},
      {"  https://example.org/models///  ", "https://example.org/models"},
      {"https://example.org", "https://example.org"},
      {"   ", builtin},
      {" /// ", builtin},
      {"https://example.org/\xff", builtin},
  };
  for (const Case& c : cases) EXPECT_EQ(ocr_base_url(c.value), c.url) << (c.value ? c.value : "(unset)");
}

// The environment names the download place and its certificate authority only to a build for
// the tests; a shipped build keeps the built-in address and the system's trust.
TEST(ModelDownloadSource, TheEnvironmentCountsOnlyInBuildsForTheTests) {
  ::setenv("TAVRIN_OCR_BASE_URL", "https://127.0.0.1:4443/pack", 1);
  ::setenv("TAVRIN_OCR_CA_FILE", "/tmp/test-ca.pem", 1);
  const ModelDownload test_build = model_download_job(true, "/m");
  const ModelDownload shipped = model_download_job(false, "/m");
  ::unsetenv("TAVRIN_OCR_BASE_URL");
  ::unsetenv("TAVRIN_OCR_CA_FILE");
  EXPECT_EQ(test_build.base_url, "https://127.0.0.1:4443/pack");
  EXPECT_EQ(test_build.ca_file, std::optional<std::string>("/tmp/test-ca.pem"));
  EXPECT_EQ(shipped.base_url, kOcrDefaultBaseUrl);
  EXPECT_EQ(shipped.ca_file, std::nullopt);
  EXPECT_EQ(shipped.folder, fs::path("/m"));
  EXPECT_EQ(OcrState().source_from_environment, false);
}

// The whole road as the program takes it: the start sets Downloading, the thread fetches the
// real model files from the place the environment names, the replies bring the status to
// Installed; the removal deletes both files and the folder.
class ModelInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    ::setenv("TAVRIN_OCR_CA_FILE", certificates().ca.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("TAVRIN_OCR_CA_FILE");
    ::unsetenv("TAVRIN_OCR_BASE_URL");
  }
  fs::path folder() const { return dir / "tavrin" / kOcrModelFolder; }
  // Drains replies until the status leaves Downloading; whether one said it was cancelled.
  bool wait_for_outcome(OcrState& state) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    bool cancelled = false;
    while (state.view.status == OcrStatus::Downloading && std::chrono::steady_clock::now() < end) {
      cancelled = drain_ocr_replies(state).download_cancelled || cancelled;
      std::this_thread::sleep_for(5ms);
    }
    return cancelled;
  }
  test::TempDir dir;
};

TEST_F(ModelInstallTest, DownloadInstallsTheRealModelAndRemovalTakesItAway) {
  ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
  test::write_file(dir / "routes.json", R"({"/m/)" + std::string(kOcrModelFile) + R"(": {"body_file": ")" +
                                            test::real_recognition_model() + R"("}, "/m/)" + kOcrDictFile +
                                            R"(": {"body_file": ")" + test::real_recognition_dictionary() + R"("}})");
  test::LoopbackServer server(dir / "routes.json", certificates().server_cert, certificates().server_key);
  ::setenv("TAVRIN_OCR_BASE_URL", (" " + server.url("/m") + "// ").c_str(), 1);

  OcrState state;
  state.source_from_environment = true;
  start_ocr_model_download(state);
  EXPECT_EQ(state.view, ocr_downloading(0.0f));
  start_ocr_model_download(state);  // one runs: nothing more starts
  wait_for_outcome(state);
  ASSERT_EQ(state.view, ocr_installed()) << state.view.message;
  EXPECT_EQ(test::read_file(folder() / kOcrDictFile), test::read_file(test::real_recognition_dictionary()));
  EXPECT_EQ(initial_ocr_view(), ocr_installed());

  ASSERT_TRUE(ensure_ocr_worker(state));  // a running worker is told to unload
  state.pending_page = PendingPage{};
  ASSERT_TRUE(remove_ocr_model(state));
  EXPECT_EQ(state.view, ocr_not_installed());
  EXPECT_FALSE(state.pending_page);
  EXPECT_FALSE(fs::exists(folder()));
  // Nothing left to remove: still fine.
  EXPECT_TRUE(remove_ocr_model(state));
}

// A cancel ends the download, on a slow line as well as from a server that keeps silent for
// longer than the wait here, and stores nothing: the status is back at not installed.
TEST_F(ModelInstallTest, ACancelledDownloadStoresNothing) {
  ASSERT_TRUE(fs::exists(test::real_recognition_model())) << "missing: run scripts/install-deps";
  struct Case {
    const char* name;
    std::string model_route;  // the network file's route options
  };
  const Case cases[] = {
      {"slow line", R"("chunk_delay_ms": 100, "chunk_size": 16384)"},
      {"silent server", R"("stall": true, "stall_s": 300)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(dir / "requests.log", "");
    test::write_file(dir / "routes.json", R"({"/m/)" + std::string(kOcrModelFile) + R"(": {"body_file": ")" +
                                              test::real_recognition_model() + "\", " + c.model_route + R"(}, "/m/)" +
                                              kOcrDictFile + R"(": {"body_file": ")" +
                                              test::real_recognition_dictionary() + R"("}})");
    test::LoopbackServer server(dir / "routes.json", certificates().server_cert, certificates().server_key,
                                dir / "requests.log");
    ::setenv("TAVRIN_OCR_BASE_URL", server.url("/m").c_str(), 1);
    OcrState state;
    state.source_from_environment = true;
    start_ocr_model_download(state);
    ASSERT_EQ(state.view.status, OcrStatus::Downloading);
    EXPECT_FALSE(ocr_model_download_cancelling(state));
    // Cancelled once the server has the request.
    const auto asked = std::chrono::steady_clock::now() + 30s;
    while (test::read_file(dir / "requests.log").find(kOcrModelFile) == std::string::npos &&
           std::chrono::steady_clock::now() < asked) {
      (void)drain_ocr_replies(state);
      std::this_thread::sleep_for(5ms);
    }
    cancel_ocr_model_download(state);
    EXPECT_TRUE(ocr_model_download_cancelling(state));
    EXPECT_TRUE(wait_for_outcome(state)) << "no cancelled outcome";
    EXPECT_EQ(state.view, ocr_not_installed()) << state.view.message;
    EXPECT_FALSE(ocr_model_download_cancelling(state));
    EXPECT_FALSE(fs::exists(folder() / kOcrModelFile));
    EXPECT_FALSE(fs::exists(folder() / kOcrDictFile));
  }
}

TEST_F(ModelInstallTest, RemovalStopsAtAFileThatCannotBeDeleted) {
  fs::create_directories(folder() / kOcrModelFile / "in the way");
  test::write_file(folder() / kOcrDictFile, "a\n");
  OcrState state;
  state.view = ocr_installed();
  const Status<std::string> removed = remove_ocr_model(state);
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().starts_with("Konnte " + (folder() / kOcrModelFile).string() + " nicht löschen: "))
      << removed.error();
  EXPECT_EQ(state.view, ocr_installed());
  EXPECT_TRUE(fs::exists(folder() / kOcrDictFile));
}

TEST_F(ModelInstallTest, WithoutADataFolderTheDownloadFailsAtOnce) {
  ::unsetenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const std::string old_home = home ? home : "";
  ::unsetenv("HOME");
  OcrState state;
  start_ocr_model_download(state);
  if (!old_home.empty()) ::setenv("HOME", old_home.c_str(), 1);
  EXPECT_EQ(state.view, ocr_failed("Kein Datenordner verfügbar"));
}

}  // namespace
}  // namespace tavrin
