// Reading manifest.json from a notebook directory, with manifest.json.bak as the fallback.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>

#include "base/text.h"
#include "i18n/i18n.h"
#include "storage/manifest_read.h"

#include "format/manifest_file.h"
#include "format/content_registry.h"
#include "storage/read_file.h"
#include "storage/manifest_summary_read.h"

namespace tavrin {

namespace {

void warn(const std::string& line) {
  const std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
}

// Only a damaged file is worth replacing by its backup; a newer format or an unreadable file
// (permissions, I/O) would be hidden by an older copy.
bool backup_may_replace(const StorageError& error) {
  if (error.is<StorageError::Serialization>()) return true;
  if (const StorageError::Io* io = error.get_if<StorageError::Io>()) return io->error.kind == IoErrorKind::InvalidData;
  return false;
}

std::filesystem::path resolve_dir(const std::filesystem::path& dir) {
  char* resolved = ::realpath(dir.c_str(), nullptr);
  if (!resolved) return dir;
  std::filesystem::path out(resolved);
  ::free(resolved);
  return out;
}

}  // namespace

std::vector<PageMeta> page_metas_from_ids(std::span<const uint64_t> ids) {
  std::vector<PageMeta> pages;
  pages.reserve(ids.size());
  for (uint64_t id : ids) {
    PageMeta meta;
    meta.id = id;
    pages.push_back(std::move(meta));
  }
  return pages;
}

// The text of a manifest file, refused unless it is UTF-8.
Result<std::string, StorageError> read_manifest_text(const std::filesystem::path& file) {
  Result<std::string, IoError> read = read_regular_file(file, kMaxManifestFileBytes);
  if (!read) return make_error(StorageError(std::move(read).error()));
  std::string text = std::move(read).value();
  if (!is_valid_utf8(text)) {
    return make_error(
        StorageError(IoError::custom(IoErrorKind::InvalidData, not_utf8_text())));
  }
  return text;
}

Result<ParsedManifest, StorageError> parse_manifest(const std::filesystem::path& file) {
  Result<std::string, StorageError> read = read_manifest_text(file);
  if (!read) return make_error(std::move(read).error());
  std::string text = std::move(read).value();
  Result<NotebookManifest, JsonError> parsed = manifest_from_json_str(text);
  if (!parsed) return make_error(StorageError(std::move(parsed).error()));
  NotebookManifest manifest = std::move(parsed).value();
  if (manifest.format_version > kManifestFormatVersion) {
    return make_error(
        StorageError(StorageError::UnsupportedVersion{manifest.format_version, kManifestFormatVersion}));
  }
  // Older files list only the page ids; `page_ids` itself stays as read.
  if (manifest.pages.empty() && !manifest.page_ids.empty()) manifest.pages = page_metas_from_ids(manifest.page_ids);
  return ParsedManifest{std::move(manifest), std::move(text)};
}

Result<ManifestSummary, StorageError> parse_manifest_summary(const std::filesystem::path& file) {
  Result<std::string, StorageError> read = read_manifest_text(file);
  if (!read) return make_error(std::move(read).error());
  Result<ManifestSummary, JsonError> parsed = manifest_summary_from_json_str(*read);
  if (!parsed) return make_error(StorageError(std::move(parsed).error()));
  if (parsed->format_version > kManifestFormatVersion) {
    return make_error(
        StorageError(StorageError::UnsupportedVersion{parsed->format_version, kManifestFormatVersion}));
  }
  return std::move(parsed).value();
}

Status<StorageError> refuse_linked_notebook(const std::filesystem::path& dir) {
  struct stat st {};
  // The folder's own entry: a trailing separator would make lstat follow the link.
  const std::filesystem::path entry = dir.has_filename() ? dir : dir.parent_path();
  if (::lstat(entry.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Unit{};
  return make_error(StorageError(StorageError::PathTraversal{
      format_named(tr("'{path}' ist ein symbolischer Link und wird nicht als Notizbuch geöffnet"), {{"path", entry}})}));
}

namespace {

// {dir}/manifest.json by `parse`, or its backup when the manifest is missing or damaged, each
// fallback announced on standard error.
template <class Parsed, class Parse>
Result<Parsed, StorageError> read_with_backup(const std::filesystem::path& dir, Parse parse) {
  const std::filesystem::path manifest_path = dir / kManifestFileName;
  const std::filesystem::path backup_path = dir / kManifestBackupName;
  // A folder that cannot be looked into says so: its manifest is not missing.
  Result<bool, IoError> manifest_there = look_up_manifest(dir);
  if (!manifest_there) return make_error(StorageError(std::move(manifest_there).error()));
  if (*manifest_there) {
    Result<Parsed, StorageError> own = parse(manifest_path);
    if (!own && backup_may_replace(own.error()) && path_exists(backup_path)) {
      warn("[Storage-Warnung] manifest.json ist korrupt (" + own.error().display() +
           "). Versuche Wiederherstellung aus manifest.json.bak");
      Result<Parsed, StorageError> backup = parse(backup_path);
      // A bad backup is not the news: the manifest's own error is.
      return backup ? std::move(backup) : std::move(own);
    }
    return own;
  }
  if (path_exists(backup_path)) {
    warn("[Storage-Warnung] manifest.json fehlt, lade aus manifest.json.bak");
    return parse(backup_path);
  }
  return make_error(StorageError(StorageError::InvalidManifest{
      format_named(tr("Manifestdatei nicht gefunden: {path}"), {{"path", manifest_path}})}));
}

// The name of the resolved directory when it can be a notebook's id.
std::optional<std::string> id_from_dir(const std::filesystem::path& resolved) {
  std::string name = resolved.filename().native();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

}  // namespace

Result<LoadedManifest, StorageError> read_manifest(const std::filesystem::path& dir) {
  Result<ParsedManifest, StorageError> read = read_with_backup<ParsedManifest>(dir, parse_manifest);
  if (!read) return make_error(std::move(read).error());
  ParsedManifest parsed = std::move(read).value();
  // A notebook's id follows its directory's name, also after the directory was renamed.
  const std::filesystem::path resolved = resolve_dir(dir);
  if (std::optional<std::string> name = id_from_dir(resolved)) parsed.manifest.id = std::move(*name);
  return LoadedManifest{std::move(parsed.manifest), normalize_path(resolved / kManifestFileName),
                        std::move(parsed.text)};
}

Result<ManifestSummary, StorageError> read_manifest_summary(const std::filesystem::path& dir) {
  Result<ManifestSummary, StorageError> read = read_with_backup<ManifestSummary>(dir, parse_manifest_summary);
  if (!read) return read;
  if (std::optional<std::string> name = id_from_dir(resolve_dir(dir))) read->id = std::move(*name);
  return read;
}

}  // namespace tavrin
