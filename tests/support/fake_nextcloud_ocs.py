"""The fake Nextcloud's Login Flow v2, status.php and OCS APIs."""


def init(state):
    pass


def handle(state, req):
    return False
