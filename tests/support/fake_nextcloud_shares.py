"""The fake Nextcloud's OCS sharing APIs under ocs/v2.php/apps/files_sharing/api/v1/:

  GET    sharees?search=&itemType=folder&perPage=   users (of --user) and groups whose id or name
                                                    contains the search text; equal ones under "exact"
  POST   shares (path, shareType, shareWith, permissions)   a share of the caller's folder
  GET    shares                                     the caller's own shares
  GET    shares?shared_with_me=true                 the shares others made with the caller
  DELETE shares/{id}                                only the owner's

Test controls:
  POST /_test/shares/groups   JSON {"group id": ["member login", ...]}: the groups that exist
  POST /_test/shares/missing  JSON ["/tavrin/Mathe", ...]: paths that are not on the server (404)
  POST /_test/shares/add      JSON share object, stored as it is (a share made by someone else)
  GET  /_test/shares          every share the server holds
"""
import json
from urllib.parse import urlsplit, parse_qs, unquote

PREFIX = "/ocs/v2.php/apps/files_sharing/api/v1/"


def init(state):
    state.shares = []          # share objects as the OCS API gives them
    state.share_groups = {}    # group id -> member logins
    state.missing_paths = set()
    state.next_share_id = 100
    state.item_sources = {}    # (owner, path) -> the item's number


def ocs(req, status, data, message="OK"):
    meta = {"status": "ok" if status < 400 else "failure", "statuscode": status, "message": message}
    req.answer_json(status, {"ocs": {"meta": meta, "data": data}})


def handle(state, req):
    url = urlsplit(req.path)
    if url.path.startswith("/_test/shares"):
        return control(state, req, url.path)
    if not url.path.startswith(PREFIX):
        return False
    login = state.authenticate(req.headers.get("Authorization"))
    if login is None:
        ocs(req, 401, [], "Unauthorised")
        return True
    query = parse_qs(url.query)
    rest = url.path[len(PREFIX):]
    with state.lock:
        if rest == "sharees" and req.method == "GET":
            ocs(req, 200, sharees(state, query.get("search", [""])[0]))
        elif rest == "shares" and req.method == "GET":
            ocs(req, 200, listed(state, login, query.get("shared_with_me", [""])[0] == "true"))
        elif rest == "shares" and req.method == "POST":
            create(state, req, login)
        elif rest.startswith("shares/") and req.method == "DELETE":
            delete(state, req, login, unquote(rest[len("shares/"):]))
        else:
            ocs(req, 404, [], "")
    return True


def user_id(state, login):
    return state.users[login]["user_id"]


def sharees(state, search):
    text = search.lower()
    data = {"exact": {"users": [], "groups": []}, "users": [], "groups": []}
    for login, u in sorted(state.users.items()):
        if text in u["user_id"].lower() or text in u["display"].lower():
            entry = {"label": u["display"], "value": {"shareType": 0, "shareWith": u["user_id"]}}
            exact = text in (u["user_id"].lower(), u["display"].lower())
            (data["exact"]["users"] if exact else data["users"]).append(entry)
    for group in sorted(state.share_groups):
        if text in group.lower():
            entry = {"label": group, "value": {"shareType": 1, "shareWith": group}}
            (data["exact"]["groups"] if text == group.lower() else data["groups"]).append(entry)
    return data


def member_of(state, login, share):
    uid = user_id(state, login)
    if share["share_type"] == 1:
        return login in state.share_groups.get(share["share_with"], [])
    return share["share_with"] == uid


def listed(state, login, shared_with_me):
    uid = user_id(state, login)
    if shared_with_me:
        return [s for s in state.shares if s["uid_owner"] != uid and member_of(state, login, s)]
    return [s for s in state.shares if s["uid_owner"] == uid]


def display_of(state, uid):
    for u in state.users.values():
        if u["user_id"] == uid:
            return u["display"]
    return uid


def create(state, req, login):
    form = parse_qs(req.body.decode(), keep_blank_values=True)
    path = form.get("path", [""])[0]
    share_type = int(form.get("shareType", ["0"])[0])
    share_with = form.get("shareWith", [""])[0]
    if path in state.missing_paths:
        ocs(req, 404, [], "")
        return
    uid = user_id(state, login)
    state.next_share_id += 1
    share = {
        "id": str(state.next_share_id), "share_type": share_type, "uid_owner": uid,
        "displayname_owner": display_of(state, uid), "permissions": int(form.get("permissions", ["1"])[0]),
        "path": path, "item_type": "folder", "item_source": state.item_sources.setdefault((uid, path), 5000 + len(state.item_sources)),
        "share_with": share_with,
        "share_with_displayname": share_with if share_type == 1 else display_of(state, share_with),
    }
    state.shares.append(share)
    ocs(req, 200, share)


def delete(state, req, login, share_id):
    uid = user_id(state, login)
    for s in state.shares:
        if str(s["id"]) == share_id and s["uid_owner"] == uid:
            state.shares.remove(s)
            ocs(req, 200, [])
            return
    ocs(req, 404, [], "Wrong share ID, share does not exist")


def control(state, req, path):
    with state.lock:
        body = json.loads(req.body or b"null")
        if path == "/_test/shares/groups" and req.method == "POST":
            state.share_groups = body
        elif path == "/_test/shares/missing" and req.method == "POST":
            state.missing_paths = set(body)
        elif path == "/_test/shares/add" and req.method == "POST":
            state.shares.append(body)
        elif path == "/_test/shares" and req.method == "GET":
            req.answer_json(200, state.shares)
            return True
        else:
            return False
        req.answer_json(200, {})
    return True
