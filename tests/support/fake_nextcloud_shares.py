"""The fake Nextcloud's OCS sharing APIs (sharees, shares)."""


def init(state):
    pass


def handle(state, req):
    return False
