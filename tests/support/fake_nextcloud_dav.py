"""The fake Nextcloud's WebDAV side under /remote.php/dav/files/{user_id}/."""


def init(state):
    state.dav_files = {}  # user_id -> {path: bytes}


def handle(state, req):
    if not req.path.startswith("/remote.php/dav/"):
        return False
    req.answer(501, b"not built yet")
    return True
