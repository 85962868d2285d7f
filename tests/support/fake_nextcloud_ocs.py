"""The fake Nextcloud's Login Flow v2, status.php and OCS APIs (cloud/user, core/apppassword).

Login Flow v2: POST /index.php/login/v2 starts a flow; its poll answers 404 until the test
grants it, then once with the login name and a new app password. The browser step is the
test's: POST /_test/grant?login=<login> grants the flows not yet granted (404 while there is
none). DELETE core/apppassword revokes the app password it is sent with: the server refuses
that password from then on.

Control addresses for the tests:
  POST /_test/grant?login=L        grant every flow not yet granted to user L (404: none waits)
  GET  /_test/flows                the number of flows whose grant was not yet collected
  GET  /_test/app_passwords?login=L  the user's app passwords now valid, as a JSON list
  POST /_test/add_app_password?login=L&password=P  an app password as if a login had issued it
  POST /_test/installed?value=0|1  what status.php says about "installed"
  POST /_test/login_address?url=U  the login page address the flow's start names (empty: the real one)
  POST /_test/poll_address?url=U   the poll address the flow's start names (empty: the real one)
  POST /_test/poll_hang?seconds=S  every poll waits S seconds before it is answered (0: none)
"""
import json, secrets, time
from urllib.parse import urlsplit, parse_qs


def init(state):
    state.flows = []  # {"token", "login": None or the granted login}, oldest first
    state.installed = True
    state.login_address = ""
    state.poll_address = ""
    state.poll_hang = 0.0


def query(req):
    return {k: v[-1] for k, v in parse_qs(urlsplit(req.path).query).items()}


def ocs_answer(req, status, data, message=""):
    req.answer_json(status, {"ocs": {"meta": {"status": "ok" if status < 300 else "failure",
                                              "statuscode": status, "message": message},
                                     "data": data}})


def control(state, req, path):
    q = query(req)
    if path == "/_test/grant":
        waiting = [f for f in state.flows if f["login"] is None]
        for flow in waiting:
            flow["login"] = q.get("login", "")
        if waiting:
            req.answer_json(200, {"granted": len(waiting)})
        else:
            req.answer(404, b"no flow waits")
    elif path == "/_test/flows":
        req.answer_json(200, len(state.flows))
    elif path == "/_test/app_passwords":
        user = state.users.get(q.get("login", ""))
        req.answer_json(200 if user else 404, sorted(user["app_passwords"]) if user else [])
    elif path == "/_test/add_app_password":
        state.users[q["login"]]["app_passwords"].add(q["password"])
        req.answer(200)
    elif path == "/_test/installed":
        state.installed = q.get("value", "1") == "1"
        req.answer(200)
    elif path == "/_test/login_address":
        state.login_address = q.get("url", "")
        req.answer(200)
    elif path == "/_test/poll_address":
        state.poll_address = q.get("url", "")
        req.answer(200)
    elif path == "/_test/poll_hang":
        state.poll_hang = float(q.get("seconds", "0"))
        req.answer(200)
    else:
        req.answer(404, b"no such control")


def handle(state, req):
    path = urlsplit(req.path).path
    if path == "/index.php/login/v2/poll" and state.poll_hang > 0:
        time.sleep(state.poll_hang)  # without the lock: the rest of the server goes on answering
    with state.lock:
        if path.startswith("/_test/") and path != "/_test/log":
            if path in ("/_test/grant", "/_test/flows", "/_test/app_passwords",
                        "/_test/add_app_password", "/_test/installed", "/_test/login_address",
                        "/_test/poll_address", "/_test/poll_hang"):
                control(state, req, path)
                return True
            return False
        if path == "/status.php" and req.method == "GET":
            req.answer_json(200, {"installed": state.installed, "maintenance": False,
                                  "version": "28.0.0.0", "productname": "Nextcloud"})
            return True
        if path == "/index.php/login/v2" and req.method == "POST":
            token = secrets.token_hex(16)
            state.flows.append({"token": token, "login": None})
            login = state.login_address or f"{state.base_url}/index.php/login/v2/flow/{token}"
            poll = state.poll_address or f"{state.base_url}/index.php/login/v2/poll"
            req.answer_json(200, {"poll": {"token": token, "endpoint": poll},
                                  "login": login})
            return True
        if path == "/index.php/login/v2/poll" and req.method == "POST":
            token = {k: v[-1] for k, v in parse_qs(req.body.decode()).items()}.get("token")
            flow = next((f for f in state.flows if f["token"] == token), None)
            if flow is None or flow["login"] is None:
                req.answer(404, b"[]")
                return True
            state.flows.remove(flow)  # a grant is handed out once
            user = state.users.get(flow["login"])
            if user is None:
                req.answer(404, b"[]")
                return True
            password = secrets.token_urlsafe(32)
            user["app_passwords"].add(password)
            req.answer_json(200, {"server": state.base_url, "loginName": flow["login"], "appPassword": password})
            return True
        if path == "/ocs/v2.php/cloud/user" and req.method == "GET":
            login = state.authenticate(req.headers.get("Authorization"))
            if login is None:
                ocs_answer(req, 401, [], "Current user is not logged in")
                return True
            user = state.users[login]
            ocs_answer(req, 200, {"id": user["user_id"], "display-name": user["display"]})
            return True
        if path == "/ocs/v2.php/core/apppassword" and req.method == "DELETE":
            login = state.authenticate(req.headers.get("Authorization"))
            if login is None:
                ocs_answer(req, 401, [], "Current user is not logged in")
                return True
            import base64
            password = base64.b64decode(req.headers["Authorization"][6:]).decode().partition(":")[2]
            state.users[login]["app_passwords"].discard(password)
            ocs_answer(req, 200, [])
            return True
    return False
