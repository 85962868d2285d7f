/*
 * Decides when this device's presence file is written or removed, and keeps the shown list of
 * other devices up to date. The plan is computed without side effects from the remembered location
 * and the current inputs; it then becomes a job, and the location is updated in the same step.
 * Reading the other devices' files and replacing the shown list form a separate path that does not
 * touch the location.
 */
#include "shell/presence_upkeep.h"

#include <algorithm>

#include "i18n/i18n.h"

namespace tavrin {

bool notebook_counts_as_shared(bool account_connected, std::string_view manifest_id, bool shared_by_account) {
  return account_connected && (manifest_id.starts_with("@share-") || shared_by_account);
}

std::string presence_name(const std::optional<std::string>& account_display_name, std::string_view device) {
  if (account_display_name) return *account_display_name;
  return std::string(device);
}

OwnPresencePlan plan_own_presence(const std::optional<PresenceLocation>& location, const OwnPresenceInputs& in) {
  OwnPresencePlan plan;
  if (!in.shared) {
    plan.remove_old = location.has_value();
    return plan;
  }
  if (location && location->notebook_dir == in.notebook_dir && location->page == in.page_id &&
      location->name == in.name) {
    // A write time in the future counts as recent.
    if (in.now < location->written_at || in.now - location->written_at < kPresenceRewriteAfter) return plan;
  }
  // A new page or name in the same folder needs no removal, because the new record goes to that
  // folder as well; only a switch of notebook both removes and writes.
  plan.remove_old = location && location->notebook_dir != in.notebook_dir;
  plan.write = Presence{in.name, in.device, in.page_id, in.unix_secs};
  return plan;
}

std::optional<PresenceJob> own_presence_job(std::optional<PresenceLocation>& location, const OwnPresenceInputs& in,
                                            std::string_view own_file_name) {
  const OwnPresencePlan plan = plan_own_presence(location, in);
  if (!plan.remove_old && !plan.write) return std::nullopt;
  PresenceJob job;
  job.file_name = std::string(own_file_name);
  if (plan.remove_old) {
    // The plan holds only a flag, so the old folder has to be taken from the location before the
    // reset clears it.
    job.remove_from = location->notebook_dir;
    location.reset();
  }
  if (plan.write) {
    job.write_to = in.notebook_dir;
    job.record = *plan.write;
    location = PresenceLocation{in.notebook_dir, in.name, in.page_id, in.now};
  }
  return job;
}

bool keep_own_presence(std::optional<PresenceLocation>& location, const OwnPresenceInputs& in,
                       std::string_view own_file_name) {
  const std::optional<PresenceJob> job = own_presence_job(location, in, own_file_name);
  return job && run_presence_job(*job);
}

std::vector<Presence> current_presence_list(bool shared, const std::filesystem::path& notebook_dir,
                                            std::string_view own_file_name, uint64_t unix_secs) {
  if (!shared) return {};
  std::vector<Presence> list = read_presence_files(notebook_dir, own_file_name, unix_secs);
  sort_presence_entries(list);
  return list;
}

PresenceListChange replace_presence_list(std::vector<Presence>& shown, std::vector<Presence> fresh) {
  PresenceListChange change;
  if (fresh == shown) return change;
  for (const Presence& entry : fresh) {
    // Devices are matched, not names: a renamed or page-turning device changes the list but raises
    // no toast. With several new devices, each toast overwrites the one before.
    const bool known = std::any_of(shown.begin(), shown.end(), [&](const Presence& old) { return old.device == entry.device; });
    if (!known) change.toast = format_named(tr("👥 {name} ist jetzt auch in diesem Notizbuch"), {{"name", entry.name}});
  }
  shown = std::move(fresh);
  change.changed = true;
  return change;
}

}  // namespace tavrin
