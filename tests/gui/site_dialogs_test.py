"""The site's dialogs end to end: the real Kx_WebServer on a fresh profile
and an ephemeral loopback port, its "Password Database" and "IP Blocking"
dialogs opened from the Tools menu and worked through the accessibility
tree (AT-SPI), the result checked over HTTP.

Usage: site_dialogs_test.py KX_WEBSERVER SCREENSHOT_FOLDER
"""
import base64
import http.client
import os
import sys
import unittest

import pyatspi

import desktop_test as desktop
from desktop_test import find, find_dialog, press, screenshot, wait_for


def get(port, path, credentials=None, source="127.0.0.1"):
    """The status of one GET made from `source`, a loopback address."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5, source_address=(source, 0))
    try:
        headers = {}
        if credentials:
            headers["Authorization"] = "Basic " + base64.b64encode(credentials.encode()).decode()
        connection.request("GET", path, headers=headers)
        response = connection.getresponse()
        response.read()
        return response.status
    finally:
        connection.close()


def first(root, role):
    """The first node of `role` below `root`, depth first."""
    for child in root:
        if child is None:
            continue
        if child.getRole() == role:
            return child
        found = first(child, role)
        if found:
            return found
    return None


def type_into(node, text):
    node.queryEditableText().setTextContents(text)


class SiteDialogs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        desktop.wait_for_registry()

    def setUp(self):
        self.profile = desktop.Profile(first_run=False)
        os.makedirs(os.path.join(self.profile.www, "Incoming"))
        with open(os.path.join(self.profile.www, "Incoming", "note.txt"), "w") as f:
            f.write("for friends only\n")
        with open(os.path.join(self.profile.www, "index.html"), "w") as f:
            f.write("<html>home</html>\n")
        self.process = self.profile.start()
        self.app = desktop.application(self.process.pid)
        self.frame = find(self.app, pyatspi.ROLE_FRAME,
                          "KX-WebServer/1.3.2.0 (http://127.0.0.1:%d/)" % self.profile.port)
        wait_for("the server to answer", lambda: get(self.profile.port, "/index.html"))

    def tearDown(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.profile.remove()

    def closed(self, name):
        wait_for("the %s dialog to close" % name, lambda: not any(w.name == name for w in self.app))

    def test_a_new_account_opens_the_protected_folder(self):
        port = self.profile.port
        self.assertEqual(get(port, "/Incoming/note.txt", "visitor:open sesame"), 401)
        press(find(self.frame, pyatspi.ROLE_MENU_ITEM, "Password Database"))
        database = find_dialog(self.app, "Password Database")
        press(find(database, pyatspi.ROLE_PUSH_BUTTON, "New"))
        entry = find_dialog(self.app, "Add Entry")
        type_into(find(entry, pyatspi.ROLE_TEXT, "Name"), "visitor")
        type_into(find(entry, pyatspi.ROLE_PASSWORD_TEXT, "Password"), "open sesame")
        screenshot("password_entry_add")
        press(find(entry, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        self.closed("Add Entry")
        find(database, pyatspi.ROLE_TABLE_CELL, "visitor")
        find(database, pyatspi.ROLE_TABLE_CELL, "********")
        screenshot("password_database")
        # Serving goes on while the dialog is open; the account counts after OK.
        self.assertEqual(get(port, "/Incoming/note.txt", "visitor:open sesame"), 401)
        press(find(database, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        self.closed("Password Database")

        self.assertEqual(get(port, "/Incoming/note.txt", "visitor:open sesame"), 200)
        self.assertEqual(get(port, "/Incoming/note.txt", "visitor:wrong"), 401)
        with open(os.path.join(self.profile.home, "data", "WebServer", "Passwords.txt")) as f:
            passwords = f.read()
        self.assertIn("[visitor]", passwords)
        self.assertNotIn("open sesame", passwords)

    def test_an_address_blocked_gets_403_from_its_next_request(self):
        port = self.profile.port
        blocked = "127.0.0.2"
        self.assertEqual(get(port, "/index.html", source=blocked), 200)
        press(find(self.frame, pyatspi.ROLE_MENU_ITEM, "IP Blocking"))
        blocking = find_dialog(self.app, "IP Blocking")
        press(find(blocking, pyatspi.ROLE_PUSH_BUTTON, "New"))
        question = find_dialog(self.app, "Block an IP Address")
        field = wait_for("the address field", lambda: first(question, pyatspi.ROLE_TEXT))
        self.assertEqual(field.queryText().getText(0, -1), "0.0.0.0")
        type_into(field, blocked)
        screenshot("ip_blocking_new")
        press(find(question, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        self.closed("Block an IP Address")
        find(blocking, pyatspi.ROLE_TABLE_CELL, blocked)
        screenshot("ip_blocking")
        self.assertEqual(get(port, "/index.html", source=blocked), 200)
        press(find(blocking, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        self.closed("IP Blocking")

        self.assertEqual(get(port, "/index.html", source=blocked), 403)
        self.assertEqual(get(port, "/index.html"), 200)  # 127.0.0.1 is another address
        with open(os.path.join(self.profile.home, "data", "WebServer", "Blocked Addresses.txt")) as f:
            self.assertTrue(f.read().startswith(blocked + "\t" + blocked + "\t"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
