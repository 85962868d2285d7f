/*
 * Downloads the recognition model's two files, checks them and stores them as a pair, or removes
 * them. start_ocr_model_download passes a job to a detached thread, which goes through
 * download_ocr_model and run_download to fetch_file, once per file. That thread gets no reference
 * to OcrState: it reports through its own copy of the reply sender and learns of a cancel through
 * an atomic flag shared with the state. The status Downloading, set before the thread starts,
 * keeps a second start from launching another.
 */
#include "ocr/model_download.h"

#include <pthread.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/io_error.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "net/http_client.h"
#include "storage/assets.h"
#include "storage/atomic_write.h"
#include "storage/read_file.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxRedirects = 5;
constexpr size_t kPiece = 32 * 1024;
constexpr std::chrono::milliseconds kProgressEvery{80};

// An optional "+" and decimal digits only, within 64 bits.
std::optional<uint64_t> parse_content_length(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is no digit, so the end check refuses "12x"; a
  // number beyond 64 bits arrives as an error in ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Ignores ASCII case. A digest that is not 64 characters long matches nothing, not even itself.
bool same_digest(std::string_view a, std::string_view b) {
  if (a.size() != 64 || b.size() != 64) return false;
  for (size_t i = 0; i < 64; ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string size_error() { return std::string(tr("Datei überschreitet die zulässige Größe")); }

// Relaxed order is enough, since the flag announces no other data.
bool cancelled(const ModelDownload& job) { return job.cancel && job.cancel->load(std::memory_order_relaxed); }

// One file into memory, checked against its limit and digest.
Result<std::string, std::string> fetch_file(const ModelDownload& job, const ModelFileSpec& file, OcrReplySender& replies) {
  std::string url = job.base_url + "/" + std::string(file.name);
  net::HttpSettings settings;
  settings.connect_timeout_ms = 15'000;
  settings.read_timeout_ms = 60'000;
  settings.ca_file = job.ca_file;
  // Bounds the body also when the server names no length or a wrong one.
  settings.max_body = file.limit;
  settings.cancel = job.cancel;

  for (int hop = 0;; ++hop) {
    // Runs again for each redirect target, so a redirect from https to http ends the download.
    Result<net::Url, std::string> checked = check_download_url(url);
    if (!checked) return make_error(checked.error());
    std::string body;
    std::optional<std::string> refused;  // a reason found in the head
    std::optional<std::string> redirect;
    bool in_body = false;
    // Judges the head before the body is taken. When the answer is a redirect or refused, the
    // reason goes into a local variable and the returned sink declines the body.
    auto on_head = [&](const net::HttpHead& head) -> net::BodySink {
      const auto stop = [](std::string_view) { return false; };
      if (head.status >= 300 && head.status < 400 && head.header("Location")) {
        redirect = *head.header("Location");
        return stop;
      }
      if (head.status >= 400) {
        refused = format_named(tr("Download fehlgeschlagen: {e}"), {{"e", "HTTP " + std::to_string(head.status)}});
        return stop;
      }
      const std::optional<uint64_t> length =
          head.header("Content-Length") ? parse_content_length(*head.header("Content-Length")) : std::nullopt;
      if (length && *length > file.limit) {
        refused = size_error();
        return stop;
      }
      // The announced length has passed the limit check above, so a server cannot force a larger
      // reservation than the file may have.
      body.reserve(length ? static_cast<size_t>(*length) : 64 * 1024);
      // 0 stands for an unknown length: no steps are reported then, and the division below is not
      // reached.
      const uint64_t total = length.value_or(0);
      in_body = true;
      auto last = std::chrono::steady_clock::now();
      // total and last are captured by value because they are locals of on_head, which has
      // returned when the pieces arrive; mutable lets last carry over from one piece to the next.
      return [&, total, last](std::string_view piece) mutable {
        body.append(piece);
        if (total > 0) {
          const auto now = std::chrono::steady_clock::now();
          if (now - last >= kProgressEvery) {
            last = now;
            // Maps the file's part onto its share of the whole bar: with the built-in files, half
            // the network gives 0.475 and half the dictionary 0.95 + 0.025 = 0.975.
            const float part = std::min(static_cast<float>(body.size()) / static_cast<float>(total), 1.0f);
            (void)replies.send(ocr_reply::DownloadProgress{file.progress_from + part * file.progress_share});
          }
        }
        return true;
      };
    };
    Result<net::HttpHead, net::HttpError> got =
        net::http_request_streamed(settings, net::HttpRequest{"GET", url, {}, std::nullopt}, on_head);
    // Looked at before got, because a body stopped by the sink has its real reason here.
    if (refused) return make_error(std::move(*refused));
    if (redirect) {
      // hop starts at 0, so five redirects are followed and the sixth is refused.
      if (hop + 1 > kMaxRedirects) return make_error(format_named(tr("Download fehlgeschlagen: {e}"), {{"e", "too many redirects"}}));
      // Location may be relative, so it is resolved against the address just requested.
      Result<net::Url, std::string> next = net::resolve_url(*checked, *redirect);
      if (!next) return make_error(format_named(tr("Ungültige Download-URL '{url}': {e}"), {{"url", *redirect}, {"e", next.error()}}));
      url = next->text;
      continue;
    }
    if (!got) {
      if (got.error().failure == net::HttpFailure::TooLarge) return make_error(size_error());
      // in_body tells a transfer that broke off from a request that failed before the body began.
      if (in_body) return make_error(format_named(tr("Lesefehler beim Download: {e}"), {{"e", got.error().message}}));
      return make_error(format_named(tr("Download fehlgeschlagen: {e}"), {{"e", got.error().message}}));
    }
    (void)replies.send(ocr_reply::DownloadProgress{file.progress_from + file.progress_share});
    const std::string actual = model_file_sha256_hex(body);
    // Nothing leaves this function as a file until its digest matches; size and status alone do
    // not decide that.
    if (!same_digest(actual, file.digest)) {
      return make_error(format_named(tr("Prüfsumme stimmt nicht überein (erwartet {expected}, erhalten {actual})"),
                                     {{"expected", file.digest.substr(0, 12)}, {"actual", actual.substr(0, 12)}}));
    }
    return body;
  }
}

// Both files, then stored as a pair: when the dictionary cannot be stored, the network file
// that was there before comes back (or the new one goes), so no new network is left beside an
// old dictionary.
std::optional<std::string> run_download(const ModelDownload& job, OcrReplySender& replies) {
  std::error_code ec;
  fs::create_directories(job.folder, ec);
  if (ec) return "Modell-Ordner konnte nicht angelegt werden: " + IoError::from_errno(ec.value()).display();
  // Holds both files until both are checked, at most 32 MiB + 1 MiB with the built-in limits.
  std::array<std::string, 2> bytes;
  for (size_t i = 0; i < job.files.size(); ++i) {
    Result<std::string, std::string> got = fetch_file(job, job.files[i], replies);
    if (!got) return got.error();
    bytes[i] = std::move(*got);
  }
  // Both files are in memory only: a cancel up to here leaves the folder as it was.
  if (cancelled(job)) return std::string(tr("Download abgebrochen"));
  const fs::path network = job.folder / std::string(job.files[0].name);
  // Has to be read before the write below replaces it, since the way back needs the old bytes.
  Result<std::string, IoError> previous = read_regular_file(network, job.files[0].limit);
  if (auto stored = write_atomic(network, bytes[0]); !stored) {
    return "Modell konnte nicht gespeichert werden: " + stored.error().display();
  }
  if (auto stored = write_atomic(job.folder / std::string(job.files[1].name), bytes[1]); !stored) {
    if (previous) (void)write_atomic(network, *previous);
    else fs::remove(network, ec);
    return "Wörterbuch konnte nicht gespeichert werden: " + stored.error().display();
  }
  return std::nullopt;
}

}  // namespace

std::string ocr_base_url(const char* env_value) {
  if (env_value && is_valid_utf8(env_value)) {
    std::string_view v = trim_unicode_space(env_value);
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    if (!v.empty()) return std::string(v);
  }
  return std::string(kOcrDefaultBaseUrl);
}

Result<net::Url, std::string> check_download_url(std::string_view url) {
  Result<net::Url, std::string> parsed = net::parse_url(url);
  if (!parsed) {
    return make_error(format_named(tr("Ungültige Download-URL '{url}': {e}"), {{"url", url}, {"e", parsed.error()}}));
  }
  if (parsed->scheme != "https") {
    return make_error(format_named(
        tr("Unsicheres Protokoll '{scheme}' abgewiesen – Sprachpakete werden nur über HTTPS geladen."),
        {{"scheme", parsed->scheme}}));
  }
  return parsed;
}

std::string model_file_sha256_hex(std::string_view bytes) { return hex_digest(sha256(bytes)); }

void download_ocr_model(const ModelDownload& job, OcrReplySender replies) {
  std::optional<std::string> error = run_download(job, replies);
  // Stored whole before the cancel was seen: kept, as complete.
  const bool stopped = error && cancelled(job);
  (void)replies.send(ocr_reply::DownloadFinished{std::move(error), stopped});
}

ModelDownload model_download_job(bool from_environment, std::filesystem::path folder) {
  ModelDownload job;
  job.base_url = ocr_base_url(from_environment ? std::getenv("TAVRIN_OCR_BASE_URL") : nullptr);
  job.folder = std::move(folder);
  // Trust anchors for a download location with its own certificate authority (tests).
  if (const char* ca = std::getenv("TAVRIN_OCR_CA_FILE"); from_environment && ca && *ca) job.ca_file = ca;
  return job;
}

void start_ocr_model_download(OcrState& state) {
  if (state.view.status == OcrStatus::Downloading) return;
  std::optional<fs::path> folder = ocr_model_folder();
  if (!folder) {
    state.view = ocr_failed(std::string(tr("Kein Datenordner verfügbar")));
    return;
  }
  state.view = ocr_downloading(0.0f);
  ModelDownload job = model_download_job(state.source_from_environment, *folder);
  // A new flag for each download, so a cancel meant for an earlier one cannot stop this one.
  state.download_cancel = std::make_shared<std::atomic<bool>>(false);
  state.download_started = std::chrono::steady_clock::now();
  job.cancel = state.download_cancel;
  // std::thread throws when the system gives no thread. The view already says Downloading and must
  // be changed back, or later starts would return at the first check.
  try {
    std::thread([job = std::move(job), replies = state.reply_tx]() mutable {
      // Linux allows 15 characters for a thread name; this one has 13.
      pthread_setname_np(pthread_self(), "tavrin-ocr-dl");
      download_ocr_model(job, std::move(replies));
    }).detach();
  } catch (const std::system_error&) {
    state.view = ocr_failed(std::string(tr("Download konnte nicht gestartet werden")));
  }
}

void cancel_ocr_model_download(OcrState& state) {
  // Raises the flag and leaves the status at Downloading; the two together are what
  // ocr_model_download_cancelling reports.
  if (state.download_cancel && state.view.status == OcrStatus::Downloading) {
    state.download_cancel->store(true, std::memory_order_relaxed);
  }
}

bool ocr_model_download_cancelling(const OcrState& state) {
  return state.download_cancel && state.download_cancel->load(std::memory_order_relaxed) &&
         state.view.status == OcrStatus::Downloading;
}

Status<std::string> remove_ocr_model(OcrState& state) {
  // The waiting page is dropped and the worker told to unload before the files go.
  state.pending_page.reset();
  if (state.request_tx) (void)state.request_tx->send(ocr_request::UnloadModel{});
  if (std::optional<fs::path> folder = ocr_model_folder()) {
    for (const ModelFileSpec& file : kOcrModelFiles) {
      const fs::path path = *folder / std::string(file.name);
      std::error_code ec;
      // symlink_status looks at the link itself, so a link whose target is gone is still found and
      // removed.
      if (!fs::exists(fs::symlink_status(path, ec))) continue;
      // remove also returns false, without an error, when the file is already gone; that counts as
      // success. A real error returns early and leaves the view unchanged.
      if (!fs::remove(path, ec) && ec) return make_error("Konnte " + path.string() + " nicht löschen: " + IoError::from_errno(ec.value()).display());
    }
    std::error_code ignored;
    // A folder that holds other files stays.
    if (fs::is_empty(*folder, ignored)) fs::remove(*folder, ignored);
  }
  state.view = ocr_not_installed();
  return Unit{};
}

}  // namespace tavrin
