"""The fake Nextcloud's WebDAV side under /remote.php/dav/files/{user_id}/, with what Apache's
mod_dav lacks: folder ETags that change whenever a member changes (up to the root), OC-ETag on
upload replies, and a trash for deleted folders and files.

Basic auth (401 without); PROPFIND with Depth 0 or 1 (a d:-prefixed multistatus with getetag
and resourcetype), GET, PUT with If-Match / If-None-Match (412), MKCOL (405 when it exists,
409 without parent), DELETE with If-Match (404 when gone; deleted things go to the trash),
MOVE with Destination and Overwrite.

Test controls:
  POST /_test/dav/put-etag?on=0|1   upload replies without / with their ETag headers
  POST /_test/dav/full?on=0|1       uploads answered 507 Insufficient Storage (the quota is used up)
  POST /_test/dav/race?user=U&path=P  (body: bytes) right after the next PUT of P, another
                                    device replaces P with these bytes
  GET  /_test/dav/trash             {"user_id": ["path", ...]} in the order of deletion
  GET  /_test/dav/connections       how many client connections have sent WebDAV requests
"""
import json, secrets
from urllib.parse import quote, unquote, urlsplit, parse_qs

PREFIX = "/remote.php/dav/files/"


class Node:
    def __init__(self, is_dir, data=b""):
        self.is_dir = is_dir
        self.data = data
        self.etag = new_etag()


def new_etag():
    return '"' + secrets.token_hex(8) + '"'


def init(state):
    state.dav_files = {}  # user_id -> {path: Node}; "" is the user's root folder
    state.dav_trash = {}  # user_id -> [path, ...]
    state.dav_put_etag = True
    state.dav_full = False
    state.dav_races = {}  # (user_id, path) -> bytes another device writes after our next PUT
    state.dav_connections = set()
    for user in state.users.values():
        state.dav_files[user["user_id"]] = {"": Node(True)}
        state.dav_trash[user["user_id"]] = []


def parent_of(path):
    return path.rsplit("/", 1)[0] if "/" in path else ""


def touch(tree, path):
    """A member changed: the path and every folder above it get new ETags."""
    while True:
        if path in tree:
            tree[path].etag = new_etag()
        if path == "":
            return
        path = parent_of(path)


def subtree(tree, path):
    return [p for p in tree if p == path or (path == "" and p != "") or p.startswith(path + "/")]


def href(user_id, path, is_dir):
    h = PREFIX + quote(user_id) + "/" + quote(path)
    if is_dir and path:
        h += "/"
    return h


def response_xml(user_id, path, node):
    kind = "<d:resourcetype><d:collection/></d:resourcetype>" if node.is_dir else "<d:resourcetype/>"
    return ("<d:response><d:href>%s</d:href><d:propstat><d:prop><d:getetag>%s</d:getetag>%s</d:prop>"
            "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
            % (href(user_id, path, node.is_dir), node.etag, kind))


def control(state, req):
    url = urlsplit(req.path)
    query = {k: v[-1] for k, v in parse_qs(url.query).items()}
    if url.path == "/_test/dav/put-etag":
        state.dav_put_etag = query.get("on", "1") == "1"
        req.answer(204)
    elif url.path == "/_test/dav/full":
        state.dav_full = query.get("on", "1") == "1"
        req.answer(200, b"")
    elif url.path == "/_test/dav/race":
        state.dav_races[(query["user"], query["path"])] = req.body
        req.answer(204)
    elif url.path == "/_test/dav/trash":
        req.answer_json(200, state.dav_trash)
    elif url.path == "/_test/dav/connections":
        req.answer_json(200, len(state.dav_connections))
    else:
        req.answer(404, b"no such control")


def handle(state, req):
    if req.path.startswith("/_test/dav/"):
        with state.lock:
            control(state, req)
        return True
    if not req.path.startswith(PREFIX):
        return False
    with state.lock:
        state.dav_connections.add(req.handler.client_address)
        login = state.authenticate(req.headers.get("Authorization"))
        if login is None:
            req.answer(401, b"", {"WWW-Authenticate": 'Basic realm="Nextcloud"'})
            return True
        user_id = state.users[login]["user_id"]
        rest = unquote(urlsplit(req.path).path[len(PREFIX):])
        owner, _, path = rest.partition("/")
        if owner != user_id:
            req.answer(403, b"not your files")
            return True
        path = path.strip("/")
        METHODS.get(req.method, not_allowed)(state, req, user_id, state.dav_files[user_id], path)
    return True


def not_allowed(state, req, user_id, tree, path):
    req.answer(405)


def propfind(state, req, user_id, tree, path):
    node = tree.get(path)
    if node is None:
        req.answer(404)
        return
    depth = req.headers.get("Depth", "1")
    if depth not in ("0", "1"):
        req.answer(403, b"depth infinity is not served")
        return
    parts = [response_xml(user_id, path, node)]
    if depth == "1" and node.is_dir:
        for p in sorted(tree):
            if p != path and parent_of(p) == path and p != "":
                parts.append(response_xml(user_id, p, tree[p]))
    body = ('<?xml version="1.0"?>\n<d:multistatus xmlns:d="DAV:" xmlns:s="http://sabredav.org/ns" '
            'xmlns:oc="http://owncloud.org/ns" xmlns:nc="http://nextcloud.org/ns">' + "".join(parts) +
            "</d:multistatus>")
    req.answer(207, body, {"Content-Type": "application/xml; charset=utf-8"})


def get(state, req, user_id, tree, path):
    node = tree.get(path)
    if node is None:
        req.answer(404)
    elif node.is_dir:
        req.answer(405)
    else:
        req.answer(200, node.data, {"ETag": node.etag, "Content-Type": "application/octet-stream"})


def condition_fails(req, node):
    if_match = req.headers.get("If-Match")
    if if_match is not None and (node is None or (if_match != "*" and if_match != node.etag)):
        return True
    return req.headers.get("If-None-Match") == "*" and node is not None


def put(state, req, user_id, tree, path):
    node = tree.get(path)
    if node is not None and node.is_dir:
        req.answer(405)
        return
    if condition_fails(req, node):
        req.answer(412)
        return
    if state.dav_full:
        req.answer(507, b"quota exceeded")
        return
    parent = tree.get(parent_of(path))
    if parent is None or not parent.is_dir:
        req.answer(409)
        return
    created = node is None
    tree[path] = node = node or Node(False)
    node.data = req.body
    touch(tree, path)
    headers = {"OC-ETag": node.etag, "ETag": node.etag} if state.dav_put_etag else {}
    race = state.dav_races.pop((user_id, path), None)
    if race is not None:
        node.data = race
        touch(tree, path)
    req.answer(201 if created else 204, b"", headers)


def mkcol(state, req, user_id, tree, path):
    if path in tree:
        req.answer(405)
        return
    parent = tree.get(parent_of(path))
    if parent is None or not parent.is_dir:
        req.answer(409)
        return
    tree[path] = Node(True)
    touch(tree, parent_of(path))
    req.answer(201)


def delete(state, req, user_id, tree, path):
    node = tree.get(path)
    if node is None:
        req.answer(404)
        return
    if path == "" or condition_fails(req, node):
        req.answer(412 if path else 403)
        return
    for p in subtree(tree, path):
        del tree[p]
    state.dav_trash[user_id].append(path)
    touch(tree, parent_of(path))
    req.answer(204)


def move(state, req, user_id, tree, path):
    node = tree.get(path)
    if node is None:
        req.answer(404)
        return
    dest_url = urlsplit(req.headers.get("Destination", ""))
    dest = unquote(dest_url.path)
    if not dest.startswith(PREFIX + user_id + "/"):
        req.answer(502, b"destination elsewhere")
        return
    dest = dest[len(PREFIX + user_id + "/"):].strip("/")
    if condition_fails(req, node):
        req.answer(412)
        return
    existed = dest in tree
    if existed and req.headers.get("Overwrite", "T") == "F":
        req.answer(412)
        return
    if parent_of(dest) not in tree:
        req.answer(409)
        return
    for p in subtree(tree, dest):
        del tree[p]
    for p in sorted(subtree(tree, path)):
        tree[dest + p[len(path):]] = tree.pop(p)
    touch(tree, parent_of(path))
    touch(tree, dest)
    req.answer(204 if existed else 201)


METHODS = {"PROPFIND": propfind, "GET": get, "PUT": put, "MKCOL": mkcol, "DELETE": delete, "MOVE": move}
