/*
 * Searches for people and groups to share a notebook with, and creates and deletes shares, through
 * ocs_request. The start_ functions return at once when no account is connected; otherwise they
 * adjust the shared overview under its mutex and hand copies of their data to a detached thread.
 * There the matching function waits for the server without holding the mutex and takes it only to
 * store the outcome in `overview`. Creating and deleting then wake the sync thread, whether or not
 * the server agreed.
 */
#include "sync/share_ops.h"

#include <pthread.h>

#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "base/text.h"
#include "i18n/i18n.h"
#include "net/http_client.h"

namespace tavrin {
namespace {

// The server folder of the synchronised library.
constexpr std::string_view kServerFolder = "tavrin";
// Read, update, create and delete: the recipient can write, but not share further.
constexpr std::string_view kSharePermissions = "15";

std::string sharing_path(std::string_view rest) { return std::string(kOcsSharingPath) + std::string(rest); }

// One value in the form encoding of x-www-form-urlencoded, for a path or a query.
std::string form_value(std::string_view value) {
  // form_urlencode of one field with an empty name gives "=" and the value.
  return form_urlencode({{"", std::string(value)}}).substr(1);
}

// Null for anything that is not an object, so callers can look into a reply of unexpected shape
// without checking it first.
const JsonValue* member(const JsonValue& value, std::string_view key) {
  return value.is_object() ? value.find(key) : nullptr;
}

// A missing member, one of another type and an empty text all come back as "".
std::string text_member(const JsonValue& value, std::string_view key) {
  const JsonValue* m = member(value, key);
  return m && m->kind == JsonKind::String ? m->string : std::string();
}

bool is_non_negative_integer(const JsonValue* m) {
  return m && m->kind == JsonKind::Number && m->number.kind == JsonNumber::Kind::PosInt;
}

// A text unchanged, a whole number as its decimal text.
std::optional<std::string> id_text(const JsonValue* m) {
  // The number 12 and the text "12" both give "12", so ids can be compared as text; a fraction
  // gives none.
  if (!m) return std::nullopt;
  if (m->kind == JsonKind::String) return m->string;
  if (m->kind == JsonKind::Number && m->number.kind == JsonNumber::Kind::PosInt) return std::to_string(m->number.u);
  if (m->kind == JsonKind::Number && m->number.kind == JsonNumber::Kind::NegInt) return std::to_string(m->number.i);
  return std::nullopt;
}

// The sync thread's next round at once, as request_sync does, for the shares pass.
void wake_sync_thread_locked(SyncShared& shared) {
  // The caller must hold shared.mutex, which guards the deadline. The minimum lets this bring the
  // round forward but not push back one that is already due.
  shared.deadline = std::min(shared.deadline, SyncClock::now());
  shared.wake.notify_all();
}

// The operation's thread owns its copies; an exception ends only the thread.
template <typename F>
void run_detached(F body) {
  // Done on the calling thread, before the new one can send a request.
  net::http_global_init();
  // std::thread throws system_error when no thread can be started; the operation is then dropped
  // and the caller carries on.
  try {
    std::thread([body = std::move(body)]() mutable {
      // Linux allows 15 characters for a thread name, and this one uses them all; a longer name
      // would be refused.
      pthread_setname_np(pthread_self(), "nextcloud-share");
      try {
        // An exception that left the thread's function would call std::terminate and end the whole
        // program.
        body();
      } catch (const std::exception&) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

// Only a missing or unusable id rejects the share; other members fall back to an empty text or the
// default in OcsShare. A null value, which ocs_request gives for a reply without data, is
// therefore rejected too.
std::optional<OcsShare> parse_share(const JsonValue& value) {
  std::optional<std::string> id = id_text(member(value, "id"));
  if (!id) return std::nullopt;
  OcsShare share;
  share.id = std::move(*id);
  share.uid_owner = text_member(value, "uid_owner");
  share.displayname_owner = text_member(value, "displayname_owner");
  share.path = text_member(value, "path");
  share.share_with = text_member(value, "share_with");
  share.share_with_displayname = text_member(value, "share_with_displayname");
  share.item_source = id_text(member(value, "item_source")).value_or("");
  if (const JsonValue* p = member(value, "permissions"); is_non_negative_integer(p)) {
    share.permissions = static_cast<uint32_t>(p->number.u);
  }
  share.is_folder = text_member(value, "item_type") == "folder";
  if (const JsonValue* t = member(value, "share_type"); is_non_negative_integer(t)) {
    share.share_type = static_cast<uint8_t>(t->number.u);
  }
  return share;
}

// Merges four lists of the reply into one without duplicates, in the order they are walked.
std::vector<Sharee> sharees_of(const JsonValue& data) {
  std::vector<Sharee> list;
  auto walk = [&](const JsonValue* parent, std::string_view key) {
    const JsonValue* array = parent ? member(*parent, key) : nullptr;
    if (!array || !array->is_array()) return;
    for (const JsonValue& element : array->array) {
      const JsonValue* v = member(element, "value");
      Sharee sharee;
      sharee.share_with = v ? text_member(*v, "shareWith") : std::string();
      // An entry without an id to share with could not be used for create_share.
      if (sharee.share_with.empty()) continue;
      if (const JsonValue* t = v ? member(*v, "shareType") : nullptr; is_non_negative_integer(t)) {
        sharee.share_type = static_cast<uint8_t>(t->number.u);
      }
      bool seen = false;
      // Id and type are compared together, so a user and a group of the same name both stay.
      for (const Sharee& s : list) seen = seen || (s.share_with == sharee.share_with && s.share_type == sharee.share_type);
      if (seen) continue;
      const JsonValue* label = member(element, "label");
      sharee.label = label && label->kind == JsonKind::String ? label->string : sharee.share_with;
      list.push_back(std::move(sharee));
    }
  };
  // The exact matches go first: they head the list, and a repeat among the wider matches is the
  // one dropped.
  const JsonValue* exact = member(data, "exact");
  walk(exact, "users");
  walk(exact, "groups");
  walk(&data, "users");
  walk(&data, "groups");
  return list;
}

void search_sharees(const Account& account, const std::string& query, SyncShared& shared) {
  const std::string path = sharing_path("/sharees?") +
                           form_urlencode({{"search", query}, {"itemType", "folder"}, {"perPage", "20"}});
  auto reply = ocs_request(account, "GET", path, {});
  // Locked only after the reply is there, so that a slow server does not block other users of the
  // mutex.
  std::lock_guard lock(shared.mutex);
  if (!reply) {
    // The results of an earlier search stay in place.
    shared.overview.share_message = nextcloud_error_message(reply.error());
    return;
  }
  // Searches run on threads of their own and may finish out of order; the query stored beside the
  // results tells which one they answer.
  shared.overview.sharee_search = ShareeSearch{query, sharees_of(*reply)};
}

void create_share(const Account& account, const std::string& path, const std::string& share_with, uint8_t share_type,
                  SyncShared& shared) {
  const FormFields form = {{"path", path},
                           {"shareType", std::to_string(share_type)},
                           {"shareWith", share_with},
                           {"permissions", std::string(kSharePermissions)}};
  auto reply = ocs_request(account, "POST", sharing_path("/shares"), form);
  std::string message;
  // Empty in two cases, a failed request and a reply without a usable id; the branches below tell
  // them apart by `reply`.
  std::optional<OcsShare> share = reply ? parse_share(*reply) : std::nullopt;
  if (share) {
    const std::string& name = share->share_with_displayname.empty() ? share->share_with : share->share_with_displayname;
    message = format_named(tr("Geteilt mit {name}"), {{"name", name}});
  } else if (!reply && reply.error().kind == NextcloudErrorKind::NotFound) {
    message = tr("Das Notizbuch ist noch nicht auf dem Server – gleich noch einmal versuchen");
  } else {
    const std::string err = reply ? std::string(tr("Unerwartete Antwort des Servers"))
                                  : nextcloud_error_message(reply.error());
    message = format_named(tr("Nicht geteilt: {err}"), {{"err", err}});
  }
  std::lock_guard lock(shared.mutex);
  shared.overview.share_message = std::move(message);
  wake_sync_thread_locked(shared);
}

void delete_share(const Account& account, const std::string& share_id, SyncShared& shared) {
  // The id is encoded so that it stays one path segment: "a/b" would be sent as "a%2Fb".
  auto reply = ocs_request(account, "DELETE", sharing_path("/shares/") + form_value(share_id), {});
  std::lock_guard lock(shared.mutex);
  if (!reply) shared.overview.share_message = nextcloud_error_message(reply.error());
  // Also after a failure: start_delete_share has already removed the entry from own_shares, so the
  // list may differ from the server.
  wake_sync_thread_locked(shared);
}

void start_sharee_search(SyncHandle& handle, std::string_view query) {
  if (!handle.account) return;
  std::string trimmed(trim_unicode_space(query));
  // Counted in code points after trimming: "ä" is one although it takes two bytes. Too short a
  // query clears the old results and asks nothing.
  if (utf8_code_points(trimmed) < 2) {
    std::lock_guard lock(handle.shared->mutex);
    handle.shared->overview.sharee_search.reset();
    return;
  }
  // Everything is captured by value because the thread may outlive this call and must not refer to
  // `handle`.
  run_detached([account = *handle.account, query = std::move(trimmed), shared = handle.shared] {
    search_sharees(account, query, *shared);
  });
}

void start_create_share(SyncHandle& handle, std::string_view notebook, std::string share_with, uint8_t share_type) {
  if (!handle.account) return;
  // The notebook "Mathe" becomes "/tavrin/Mathe".
  std::string path = "/" + std::string(kServerFolder) + "/" + std::string(notebook);
  {
    // The old message is cleared before the thread starts; done later, it could wipe the new
    // operation's message.
    std::lock_guard lock(handle.shared->mutex);
    handle.shared->overview.share_message.reset();
  }
  run_detached([account = *handle.account, path = std::move(path), share_with = std::move(share_with), share_type,
                shared = handle.shared] { create_share(account, path, share_with, share_type, *shared); });
}

void start_delete_share(SyncHandle& handle, std::string share_id) {
  if (!handle.account) return;
  {
    std::lock_guard lock(handle.shared->mutex);
    handle.shared->overview.share_message.reset();
    // The window drops the entry before the server has answered.
    for (auto& [notebook, shares] : handle.shared->overview.own_shares) {
      // Only the share is removed; the notebook keeps its entry even when its list becomes empty.
      std::erase_if(shares, [&](const OwnShare& s) { return s.share_id == share_id; });
    }
  }
  // share_id may be moved only here, after the loop above has compared with it.
  run_detached([account = *handle.account, share_id = std::move(share_id), shared = handle.shared] {
    delete_share(account, share_id, *shared);
  });
}

}  // namespace tavrin
