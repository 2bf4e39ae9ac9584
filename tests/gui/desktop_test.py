"""The desktop program end to end: the real Kx_WebServer started without
--headless on a fresh profile and an ephemeral port, driven from outside
through the accessibility tree (AT-SPI) and X, talked to over HTTP.

Usage: desktop_test.py KX_WEBSERVER SCREENSHOT_FOLDER
"""
import http.client
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi
from Xlib import X, Xatom, display as xdisplay, protocol

BINARY = sys.argv[1]
SHOTS = sys.argv[2]
TIMEOUT = 30


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        try:
            result = check()
        except Exception:  # the tree changes under us while windows come and go
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def screenshot(name):
    os.makedirs(SHOTS, exist_ok=True)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], check=True)


def get(port, path="/"):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def raw_get(port, path):
    """The whole answer to one GET, as sent: status line, headers and body."""
    with socket.create_connection(("127.0.0.1", port), timeout=5) as connection:
        connection.sendall(b"GET " + path + b" HTTP/1.0\r\n\r\n")
        answer = b""
        while chunk := connection.recv(65536):
            answer += chunk
    return answer


class Profile:
    """A temporary KX_HOME; `xdg-open` is replaced by a recorder."""

    def __init__(self, first_run=True, working_folder=None, values=()):
        self.home = tempfile.mkdtemp(prefix="kx-gui-")
        self.port = free_port()
        self.www = working_folder or os.path.join(self.home, "www")
        self.bin = os.path.join(self.home, "bin")
        self.opened = os.path.join(self.home, "opened.txt")
        os.makedirs(self.bin)
        with open(os.path.join(self.bin, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\necho "$@" >> "%s"\n' % self.opened)
        os.chmod(os.path.join(self.bin, "xdg-open"), 0o755)
        lines = ["[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]",
                 '"Port"=dword:%08x' % self.port,
                 '"BindingIp"="127.0.0.1"',
                 '"WorkingFolder"="%s"' % self.www]
        if not first_run:
            lines.append('"FirstTimeRun"=dword:00000001')
        lines.extend(values)
        with open(self.registry_path(), "w") as f:
            f.write("\n".join(lines) + "\n")

    def registry_path(self):
        return os.path.join(self.home, "registry.reg")

    def registry(self):
        with open(self.registry_path()) as f:
            return f.read()

    def start(self, **environment):
        env = dict(os.environ, KX_HOME=self.home, PATH=self.bin + ":" + os.environ["PATH"])
        env.update(environment)
        with open(os.path.join(self.home, "stderr.txt"), "a") as stderr:
            return subprocess.Popen([BINARY], env=env, stderr=stderr)

    def stderr(self):
        with open(os.path.join(self.home, "stderr.txt")) as f:
            return f.read()

    def opened_urls(self):
        if not os.path.exists(self.opened):
            return ""
        with open(self.opened) as f:
            return f.read()

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


def wait_for_registry():
    """The accessibility registry answers before the first program starts: a
    program that starts while it is still coming up may never be listed."""
    wait_for("the accessibility registry", lambda: pyatspi.Registry.getDesktop(0).childCount >= 0, 2 * TIMEOUT)


def application(pid):
    def found():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return app
    return wait_for("the program in the accessibility tree", found, 2 * TIMEOUT)


def descendant(root, role, name):
    """The first node below `root` (never root itself), depth first."""
    for child in root:
        if child is None:
            continue
        if child.getRole() == role and child.name == name:
            return child
        found = descendant(child, role, name)
        if found:
            return found
    return None


def find(root, role, name, timeout=TIMEOUT):
    return wait_for("%s %r" % (role, name), lambda: descendant(root, role, name), timeout)


def find_dialog(app, name, timeout=TIMEOUT):
    def search():
        for window in app:
            if window.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT) and window.name == name:
                return window
    return wait_for("dialog " + repr(name), search, timeout)


def press(node):
    node.queryAction().doAction(0)


def dismiss(app, dialog, button):
    """Presses a modal dialog's button and waits until the dialog is gone.
    A pressed button clicks a moment later, and until then the dialog
    blocks its owner: a close request sent to the main window meanwhile is
    dropped without a word."""
    name = dialog.name
    press(find(dialog, pyatspi.ROLE_PUSH_BUTTON, button))
    wait_for("the dialog %r to close" % name, lambda: not any(w.name == name for w in app))


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def hit_rows(frame):
    """The hit list's cells, row by row, read through the table interface."""
    table = find(frame, pyatspi.ROLE_TABLE, "Hit List").queryTable()
    return [[table.getAccessibleAt(row, column).name for column in range(table.nColumns)]
            for row in range(table.nRows)]


def tray_present():
    x = xdisplay.Display()
    owner = x.get_selection_owner(x.intern_atom("_NET_SYSTEM_TRAY_S%d" % x.get_default_screen()))
    return owner != X.NONE


def main_window(x, pid):
    """The program's main window on display `x`, as X sees it."""
    net_pid = x.intern_atom("_NET_WM_PID")
    for window in x.screen().root.query_tree().children:
        value = window.get_full_property(net_pid, Xatom.CARDINAL)
        attributes = window.get_attributes()
        if value and value.value[0] == pid and attributes.map_state == X.IsViewable and \
                window.get_wm_name() and "KX-WebServer" in str(window.get_wm_name()):
            return window
    raise AssertionError("no main window")


def close_window(pid):
    """Asks the program's main window to close, as the title bar's X does."""
    x = xdisplay.Display()
    window = main_window(x, pid)
    wm_protocols = x.intern_atom("WM_PROTOCOLS")
    delete = x.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=wm_protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    x.flush()


def minimize_window(pid):
    """Iconifies the main window the way a window manager does: the test's
    display has none, so the WM_STATE it would set is set here."""
    x = xdisplay.Display()
    window = main_window(x, pid)
    wm_state = x.intern_atom("WM_STATE")
    window.change_property(wm_state, wm_state, 32, [3, X.NONE])  # IconicState
    x.flush()


def wait_exit(process, timeout=TIMEOUT):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        raise AssertionError("the program did not end")


class DesktopProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        wait_for_registry()

    def setUp(self):
        self.profiles = []
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
                process.wait(10)
        for profile in self.profiles:
            profile.remove()

    def profile(self, **options):
        profile = Profile(**options)
        self.profiles.append(profile)
        return profile

    def start(self, profile, **environment):
        process = profile.start(**environment)
        self.processes.append(process)
        return process

    def wait_listening(self, profile):
        wait_for("the server to answer", lambda: get(profile.port)[0])

    def test_1_desktop_commands_and_close_without_tray(self):
        profile = self.profile(first_run=False, values=['"EnableFileLogging"=dword:00000001'])
        os.makedirs(profile.www)
        for name, text in (("a.html", "<p>a</p>"), ("b.txt", "b" * 5000)):
            with open(os.path.join(profile.www, name), "w") as f:
                f.write(text)
        process = self.start(profile)
        app = application(process.pid)
        frame = find(app, pyatspi.ROLE_FRAME, "KX-WebServer/1.3.2.0 (http://127.0.0.1:%d/)" % profile.port)
        self.wait_listening(profile)

        # Requests become rows: one per target, with its hits and the bytes
        # of all its answers, an unsuccessful answer included.
        sent = {}
        for path, target, times in ((b"/a.html", ("a.html", profile.www + "/"), 3),
                                    (b"/b.txt", ("b.txt", profile.www + "/"), 1),
                                    (b"/missing.html", ("404 Not Found", "/missing.html"), 2)):
            answers = [raw_get(profile.port, path) for _ in range(times)]
            sent[target] = [str(times), str(sum(len(answer) for answer in answers))]

        def rows_as_sent():
            cells = hit_rows(frame)
            targets = [(row[0], row[1]) for row in cells]
            rows = {(row[0], row[1]): [row[2], row[4]] for row in cells}
            return all(targets.count(target) == 1 and rows[target] == sent[target] for target in sent)
        wait_for("the hit list's rows (hits, bytes) %r" % sent, rows_as_sent)
        screenshot("main_window_with_rows")

        # Statistics: today's log in the desktop's viewer, once it exists.
        log_folder = os.path.join(profile.home, "log", "WebServer")
        wait_for("today's log", lambda: any(n.startswith("Kx_HttpAccess_") for n in os.listdir(log_folder)))
        press(find(frame, pyatspi.ROLE_MENU_ITEM, "Statistics"))
        wait_for("the log opened", lambda: "/log/WebServer/Kx_HttpAccess_" in profile.opened_urls())
        help_menu = find(frame, pyatspi.ROLE_MENU_ITEM, "Help")
        press(find(help_menu, pyatspi.ROLE_MENU_ITEM, "Help"))
        # The profile has no help of its own: the pages beside the binary serve.
        wait_for("the help opened", lambda: "/share/kx_webserver/help/WebServer/index.html" in profile.opened_urls())
        press(find(frame, pyatspi.ROLE_MENU_ITEM, "My Webpage"))
        wait_for("the site opened", lambda: "http://127.0.0.1:%d" % profile.port in profile.opened_urls())
        press(find(frame, pyatspi.ROLE_MENU_ITEM, "Browse Web Folder"))
        wait_for("the web folder opened", lambda: "file://" + profile.www in profile.opened_urls())

        close_window(process.pid)
        self.assertEqual(wait_exit(process), 0)
        self.assertNotIn("CloseToTray", profile.registry())

    def test_2_first_run_serving_second_copy_and_tray(self):
        tray = subprocess.Popen(["trayer", "--expand", "false", "--width", "5", "--height", "24"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The tray is up before the program starts, so the program finds it.
            wait_for("the tray", tray_present)
            self.run_first_run_and_tray()
        finally:
            tray.terminate()
            tray.wait(10)

    def run_first_run_and_tray(self):
        profile = self.profile()
        process = self.start(profile)
        app = application(process.pid)

        options = find_dialog(app, "Options")
        screenshot("first_run_options")
        press(find(options, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        # The first run's OK asks for the site's configuration first.
        web_view = find_dialog(app, "Web View")
        find(web_view, pyatspi.ROLE_TABLE, "Additional Shared folders")
        screenshot("first_run_web_view")
        press(find(web_view, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        # The first run listens before its dialogs; the pages come after them.
        def home_page():
            answer = get(profile.port, "/index.html")
            return answer if answer[0] == 200 else None
        status, body = wait_for("the home page", home_page)
        self.assertEqual(status, 200)
        self.assertIn(b"<html", body.lower())
        wait_for("FirstTimeRun", lambda: '"FirstTimeRun"=dword:00000001' in profile.registry())
        # The first run shows the new site in the browser.
        wait_for("the home page opened", lambda: "http://127.0.0.1:%d/" % profile.port in profile.opened_urls())
        frame = find(app, pyatspi.ROLE_FRAME, "KX-WebServer/1.3.2.0 (http://127.0.0.1:%d/)" % profile.port)
        find(frame, pyatspi.ROLE_LABEL, "Server status")
        screenshot("main_window")

        # Serving goes on while the Options dialog, opened from the menu, is up.
        press(find(frame, pyatspi.ROLE_MENU_ITEM, "Options..."))
        options = find_dialog(app, "Options")
        self.assertEqual(get(profile.port, "/index.html")[0], 200)
        screenshot("options_from_menu")
        dismiss(app, options, "Cancel")

        press(find(frame, pyatspi.ROLE_MENU_ITEM, "About Webbary..."))
        about = find_dialog(app, "About HTTP Server")
        screenshot("about_box")
        dismiss(app, about, "OK")

        # A second copy wakes the first and ends.
        second = self.start(profile)
        self.assertEqual(wait_exit(second), 0)

        # Close, answered Yes with "do not ask again": into the tray, still serving.
        wait_for("the tray", tray_present)
        close_window(process.pid)
        question = find_dialog(app, "HTTP Server")
        press(find(question, pyatspi.ROLE_CHECK_BOX, "Do not ask me again"))
        screenshot("close_to_tray_question")
        dismiss(app, question, "Yes")
        wait_for("the window to hide", lambda: not showing(frame))
        self.assertIsNone(process.poll())
        self.assertEqual(get(profile.port, "/index.html")[0], 200)
        self.assertIn('"CloseToTray"=dword:00000001', profile.registry())

        # A second copy brings the hidden window back.
        second = self.start(profile)
        self.assertEqual(wait_exit(second), 0)
        wait_for("the window to come back", lambda: showing(frame))

        # The remembered answer: closing again hides without asking.
        close_window(process.pid)
        wait_for("the window to hide", lambda: not showing(frame))
        self.assertFalse(any(w.name == "HTTP Server" for w in app))

        second = self.start(profile)
        self.assertEqual(wait_exit(second), 0)
        wait_for("the window to come back", lambda: showing(frame))

        # Minimise, answered Yes with "do not ask again": into the tray too.
        minimize_window(process.pid)
        question = find_dialog(app, "HTTP Server")
        press(find(question, pyatspi.ROLE_CHECK_BOX, "Do not ask me again"))
        screenshot("minimize_to_tray_question")
        dismiss(app, question, "Yes")
        wait_for("the window to hide", lambda: not showing(frame))
        self.assertIn('"MinimizeToTray"=dword:00000001', profile.registry())
        second = self.start(profile)
        self.assertEqual(wait_exit(second), 0)
        wait_for("the window to come back", lambda: showing(frame))
        press(find(frame, pyatspi.ROLE_MENU_ITEM, "Exit"))
        self.assertEqual(wait_exit(process), 0)
        self.assertIn('"Main"=', profile.registry())

    def test_3_first_run_with_an_unusable_root_folder(self):
        profile = self.profile(working_folder="/proc/kx-cannot-be-made/www")
        process = self.start(profile)
        app = application(process.pid)

        failed = find_dialog(app, "/proc/kx-cannot-be-made/www", timeout=TIMEOUT)
        press(find(failed, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        root = find_dialog(app, "HTTP Root Folder")
        # A second copy started during the first run wakes this one and ends.
        self.assertEqual(wait_exit(self.start(profile)), 0)
        folder = find(root, pyatspi.ROLE_TEXT, "The specified HTTP Root is not a folder. Please enter the full "
                      "path of the folder you wish to use:")
        usable = os.path.join(profile.home, "site")
        folder.queryEditableText().setTextContents(usable)
        screenshot("first_run_root_folder")
        press(find(root, pyatspi.ROLE_PUSH_BUTTON, "OK"))

        options = find_dialog(app, "Options")
        self.assertTrue(os.path.isdir(os.path.join(usable, "Scripts")))
        press(find(options, pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
        closing = find_dialog(app, "HTTP Server")
        find(closing, pyatspi.ROLE_LABEL, "Unable to continue\nApplication is closing")
        screenshot("first_run_unable_to_continue")
        press(find(closing, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        self.assertEqual(wait_exit(process), 2)
        registry = profile.registry()
        self.assertNotIn("FirstTimeRun", registry)
        self.assertIn('"WorkingFolder"="%s"' % usable, registry)


    def test_4_a_display_that_cannot_be_opened_means_headless(self):
        profile = self.profile(first_run=False)
        process = self.start(profile, DISPLAY=":4711")
        self.wait_listening(profile)
        process.terminate()
        self.assertEqual(wait_exit(process), 0)
        self.assertIn("no display to open a window on; running headless", profile.stderr())

    def test_5_one_server_per_profile_desktop_or_headless(self):
        profile = self.profile(first_run=False)
        os.makedirs(profile.www)
        environment = dict(os.environ, KX_HOME=profile.home)

        # A headless server beside the desktop program is told which one runs.
        desktop = self.start(profile)
        app = application(desktop.pid)
        frame = find(app, pyatspi.ROLE_FRAME, "KX-WebServer/1.3.2.0 (http://127.0.0.1:%d/)" % profile.port)
        self.wait_listening(profile)
        headless = subprocess.run([BINARY, "--headless", "--port", str(free_port())], env=environment,
                                  stderr=subprocess.PIPE, text=True, timeout=TIMEOUT)
        self.assertEqual(headless.returncode, 1, headless.stderr)
        self.assertIn("A server already runs on this profile (%s): process %d, listening at http://127.0.0.1:%d/."
                      % (profile.registry_path(), desktop.pid, profile.port), headless.stderr)
        self.assertEqual(get(profile.port, "/")[0], 404)
        press(find(frame, pyatspi.ROLE_MENU_ITEM, "Exit"))
        self.assertEqual(wait_exit(desktop), 0)

        # The desktop program beside a headless server says so before any
        # window, and ends.
        log = os.path.join(profile.home, "headless.txt")
        with open(log, "w") as err:
            server = subprocess.Popen([BINARY, "--headless"], env=environment, stderr=err)
        self.processes.append(server)
        def listening():
            with open(log) as f:
                return "Listening at" in f.read()
        wait_for("the headless server", listening)
        desktop = self.start(profile)
        app = application(desktop.pid)
        refused = find_dialog(app, "HTTP Server")
        find(refused, pyatspi.ROLE_LABEL,
             "A server already runs on this profile (%s): process %d, listening at http://127.0.0.1:%d/.\n"
             "Use that one, stop it first, or start this one on a profile of its own (KX_HOME=FOLDER)."
             % (profile.registry_path(), server.pid, profile.port))
        self.assertFalse(any(w.getRole() == pyatspi.ROLE_FRAME for w in app))
        screenshot("second_server_refused")
        press(find(refused, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        self.assertEqual(wait_exit(desktop), 1)
        self.assertEqual(get(profile.port, "/")[0], 404)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
