// The recognition model's files (the handwriting language pack, as the interface calls it):
// downloaded on request by the one-shot thread "tavrin-ocr-dl" over HTTPS, each file checked
// against its size limit and built-in SHA-256 digest and stored only when both passed, with
// progress and outcome sent over the recognition reply channel; and removed again on request.
// A cancel stops the download within a second; nothing of it is stored.
// The download location is the release "ocr-models-v1", or TAVRIN_OCR_BASE_URL when set in a
// build for the tests (`OcrState::source_from_environment`).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/url.h"
#include "ocr/ocr_model.h"
#include "ocr/ocr_state.h"

namespace tavrin {

inline constexpr std::string_view kOcrDefaultBaseUrl = "https://git.tavrin.org/tavrin/tavrin/releases/download/ocr-models-v1";

struct ModelFileSpec {
  std::string_view name;
  uint64_t limit = 0;       // bytes; the limit itself is allowed
  std::string_view digest;  // SHA-256, 64 hex digits
  float progress_from = 0.0f;
  float progress_share = 0.0f;
};

// The network, then its dictionary.
inline constexpr std::array<ModelFileSpec, 2> kOcrModelFiles{{
    {kOcrModelFile, 33'554'432, "06b3e6af6c59a1ba5d53790ed8c2e4b2de389870b6cf5a97f349f3412cb269c0", 0.0f, 0.95f},
    {kOcrDictFile, 1'048'576, "28b2362ad4ab2dc38769aa72feb535e3a9ddb3fd2a7585a05920e6393b1dc7f7", 0.95f, 0.05f},
}};

struct ModelDownload {
  std::string base_url;
  std::filesystem::path folder;
  std::optional<std::string> ca_file;  // trust anchors besides none: the system's store
  std::array<ModelFileSpec, 2> files = kOcrModelFiles;
  std::shared_ptr<const std::atomic<bool>> cancel;  // set by the UI thread; none: never cancelled
};

// The base URL from the environment's value: surrounding white space and trailing "/" removed;
// the built-in one when there is none, it is not UTF-8 or nothing is left.
std::string ocr_base_url(const char* env_value);

// The job for the model folder: from the built-in address with the system's trust, or, when
// `from_environment` (builds for the tests), from TAVRIN_OCR_BASE_URL and TAVRIN_OCR_CA_FILE
// where they are set.
ModelDownload model_download_job(bool from_environment, std::filesystem::path folder);

// Only "https" passes (the parser gives the scheme in lower case).
Result<net::Url, std::string> check_download_url(std::string_view url);
std::string model_file_sha256_hex(std::string_view bytes);

// The body of the download thread: both files fetched and checked, then stored; the outcome
// goes out as DownloadFinished.
void download_ocr_model(const ModelDownload& job, OcrReplySender replies);

// Starts the download thread unless one runs (status Downloading).
void start_ocr_model_download(OcrState& state);
// Asks the download under way to stop; it comes back as DownloadFinished, cancelled.
void cancel_ocr_model_download(OcrState& state);
// A download runs and has been asked to stop.
bool ocr_model_download_cancelling(const OcrState& state);
// Unloads the worker's model and deletes both files, then the folder when empty.
Status<std::string> remove_ocr_model(OcrState& state);

}  // namespace tavrin
