// A remote store for tests whose round is their own and never touches the store: every
// request fails.
#pragma once

#include "sync/remote_store.h"

namespace tavrin::test {

class UnusedStore final : public RemoteStore {
 public:
  Result<std::optional<std::vector<DavEntry>>, NextcloudError> list(std::string_view) override { return fail(); }
  Result<RemoteFile, NextcloudError> get(std::string_view) override { return fail(); }
  Result<std::string, NextcloudError> put(std::string_view, std::string_view, const std::optional<std::string>&) override {
    return fail();
  }
  Status<NextcloudError> mkcol(std::string_view) override { return fail(); }
  Status<NextcloudError> del(std::string_view, const std::optional<std::string>&) override { return fail(); }

 private:
  static Err<NextcloudError> fail() { return make_error(nextcloud_error(NextcloudErrorKind::Other, "unused")); }
};

}  // namespace tavrin::test
