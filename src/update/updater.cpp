/*
 * Drives the update centre's state from the UI thread. The start functions set the new state, copy
 * what the job needs and launch it; the job answers over the channel, and poll_update_worker turns
 * its messages into the next state. The only other thing shared with a running download is its
 * cancel flag. A start that fails becomes an Error state directly, since no job exists to report
 * it.
 */
#include "update/updater.h"

#include <thread>

#include "i18n/i18n.h"
#include "update/download.h"
#include "update/release_check.h"
#include "update/version.h"

namespace tavrin {

// The std::thread constructor throws std::system_error when no thread can be made; catching it
// here lets callers handle it as a value.
Status<std::string> start_detached_job(std::function<void()> job) {
  try {
    std::thread(std::move(job)).detach();
  } catch (const std::system_error& e) {
    return make_error(std::string(e.what()));
  }
  return Unit{};
}

Updater make_updater(InstallKind kind, UpdateServerSettings settings) {
  auto [sender, receiver] = make_channel<UpdateMsg>();
  Updater u;
  u.receiver = std::move(receiver);
  u.sender = std::move(sender);
  u.install_kind = std::move(kind);
  u.settings = std::move(settings);
  return u;
}

bool update_busy(const UpdateState& state) {
  return std::holds_alternative<update_state::Checking>(state) || std::holds_alternative<update_state::Installing>(state);
}

namespace {

// A job whose thread never started must not leave the state waiting for it.
void start_or_fail(Updater& updater, std::function<void()> job, bool download) {
  if (auto started = updater.start_job(std::move(job)); !started) {
    updater.state = update_state::Error{
        format_named(tr("Update-Thread konnte nicht gestartet werden: {e}"), {{"e", started.error()}}), download};
  }
}

}  // namespace

// The state becomes Checking before the job starts, so a second call is turned away by update_busy
// until a message has been polled.
void start_release_check(Updater& updater) {
  if (updater.install_kind.kind == InstallKind::Kind::Flatpak) return;
  if (update_busy(updater.state)) return;
  updater.state = update_state::Checking{};
  UpdateConfig config{updater.sender, updater.settings, std::string(kProgramVersion)};
  start_or_fail(updater, [config = std::move(config)]() mutable { check_for_updates(std::move(config)); }, false);
}

bool poll_update_worker(Updater& updater) {
  // Compared with the state after the whole queue is drained, so only the net change counts: a
  // Progress repeating the current fraction returns false.
  const UpdateState before = updater.state;
  std::optional<UpdateMsg> msg;
  while (updater.receiver.try_recv(msg) == TryRecv::Message) {
    std::visit(
        [&updater](auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, update_msg::Available>) {
            // Copied before the move on the next line, because a cancelled download later needs
            // this release to return to Available.
            updater.release = m.release;
            updater.state = update_state::Available{std::move(m.release)};
          } else if constexpr (std::is_same_v<M, update_msg::UpToDate>) {
            updater.state = update_state::UpToDate{std::move(m.version)};
          } else if constexpr (std::is_same_v<M, update_msg::Error>) {
            // Only a download's error drops the cancel flag; a failed release check has none of
            // its own.
            if (m.download) updater.download_cancel.reset();
            updater.state = update_state::Error{std::move(m.message), m.download};
          } else if constexpr (std::is_same_v<M, update_msg::Progress>) {
            // Progress never changes which state is active: a fraction that arrives outside
            // Installing is dropped.
            if (auto* installing = std::get_if<update_state::Installing>(&updater.state)) installing->fraction = m.fraction;
          } else if constexpr (std::is_same_v<M, update_msg::Cancelled>) {
            // Back to the release it was downloading, to be chosen again.
            updater.download_cancel.reset();
            updater.download_cancelled = true;
            if (updater.release) {
              updater.state = update_state::Available{*updater.release};
            } else {
              updater.state = update_state::Idle{};
            }
          } else {
            // The one message type left here is Downloaded. Its digest is kept beside the state,
            // as Ready holds just the path and the name.
            updater.download_cancel.reset();
            updater.ready_digest = m.digest;
            updater.state = update_state::Ready{std::move(m.path), std::move(m.asset_name)};
          }
        },
        *msg);
  }
  return !(updater.state == before);
}

void start_update_install(Updater& updater, const std::string& asset_name, const std::string& download_url) {
  if (std::holds_alternative<update_state::Installing>(updater.state)) return;
  auto name = check_installable_asset(asset_name);
  if (!name) {
    updater.state = update_state::Error{std::move(name).error(), true};
    return;
  }
  // Must come before start_or_fail, which may replace it with an Error; set afterwards, it would
  // hide that error and wait for a job that never ran.
  updater.state = update_state::Installing{*name, 0.0f};
  // A fresh flag for each download, so an earlier cancel cannot stop this one. The job holds a
  // second reference, which keeps the flag alive after the updater resets its own.
  updater.download_cancel = std::make_shared<std::atomic<bool>>(false);
  updater.download_started = std::chrono::steady_clock::now();
  DownloadJob job{updater.sender, *name, updater.settings, download_url, updater.release, updater.download_cancel};
  start_or_fail(updater, [job = std::move(job)]() mutable { download_update(std::move(job)); }, true);
}

void cancel_update_download(Updater& updater) {
  // Only raises the flag; the state stays Installing until the job's message is polled. Relaxed
  // order is enough, since the flag guards no other data.
  if (updater.download_cancel && std::holds_alternative<update_state::Installing>(updater.state)) {
    updater.download_cancel->store(true, std::memory_order_relaxed);
  }
}

// Also checks the state, because a download whose thread failed to start leaves its flag behind.
bool update_download_cancelling(const Updater& updater) {
  return updater.download_cancel && updater.download_cancel->load(std::memory_order_relaxed) &&
         std::holds_alternative<update_state::Installing>(updater.state);
}

bool update_to_install(const Updater& updater) {
  return installs_updates(updater.settings) && (std::holds_alternative<update_state::Available>(updater.state) ||
                                                 std::holds_alternative<update_state::Ready>(updater.state));
}

}  // namespace tavrin
