"""The desktop program's camera end to end, on the virtual camera: the first
run's webcam question, the "Camera Preview" window, the "&Camera" menu and
its "Disable", watched from outside through AT-SPI and over HTTP.

Usage: camera_test.py KX_WEBSERVER SCREENSHOT_FOLDER
"""
import sys
import time
import unittest

import pyatspi

from desktop_test import DesktopProgram, application, descendant, find, get, press, screenshot, showing, wait_for

FRAME = "KX-WebServer/1.3.2.0 (http://127.0.0.1:%d/)"


def find_window(app, name):
    def search():
        for window in app:
            if window is not None and window.name == name and \
                    window.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_FRAME):
                return window
    return wait_for("window " + repr(name), search)


def menu_item(frame, name):
    """A menu item, plain or with a check mark."""
    def search():
        for role in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM):
            item = descendant(frame, role, name)
            if item:
                return item
    return wait_for("menu item " + repr(name), search)


class Camera(DesktopProgram):
    def picture(self, profile, name="Webcam/0.jpg"):
        status, body = get(profile.port, "/" + name)
        self.assertEqual(status, 200)
        return body

    def placeholder(self, profile):
        return self.picture(profile, "Images/NoWebcam.jpg")

    def test_first_run_question_preview_menu_and_disable(self):
        profile = self.profile()
        process = self.start(profile, KX_VIRTUAL_CAMERA="1")
        app = application(process.pid)
        question = find_window(app, "Bind Webcam?")
        find(question, pyatspi.ROLE_LABEL, "Would you like use your webcam?")
        screenshot("camera_first_run_question")
        press(find(question, pyatspi.ROLE_PUSH_BUTTON, "Yes"))
        options = find_window(app, "Options")
        press(find(options, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        press(find(find_window(app, "Web View"), pyatspi.ROLE_PUSH_BUTTON, "OK"))
        self.wait_listening(profile)
        self.assertIn('"CaptureDevice"=dword:00000000', profile.registry())
        placeholder = self.placeholder(profile)
        wait_for("a picture from the camera", lambda: self.picture(profile) != placeholder)
        # The preview keeps its stored choice: hidden until "Show".
        self.assertIn('"CaptureDeviceShow"=dword:00000000', profile.registry())

        frame = find(app, pyatspi.ROLE_FRAME, FRAME % profile.port)
        menu_item(frame, "Virtual test camera")
        press(menu_item(frame, "Show"))
        preview = find_window(app, "Camera Preview")
        wait_for("the preview to show", lambda: showing(preview))
        wait_for("the choice stored", lambda: '"CaptureDeviceShow"=dword:00000001' in profile.registry())
        time.sleep(1.5)  # the live picture comes with the next capture, within a second
        screenshot("camera_preview_window")

        press(menu_item(frame, "Basic Settings"))
        settings = find_window(app, "Basic Webcam Settings")
        find(settings, pyatspi.ROLE_TEXT, "Frequency (secs)")
        find(settings, pyatspi.ROLE_TEXT, "Cycle rate")
        find(settings, pyatspi.ROLE_SLIDER, "JPG Compression Quality")
        screenshot("camera_basic_settings")
        press(find(settings, pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
        wait_for("the settings to close", lambda: not any(w.name == "Basic Webcam Settings" for w in app))

        press(menu_item(frame, "Disable"))
        wait_for("the preview to hide", lambda: not showing(preview))
        wait_for("no camera stored", lambda: '"CaptureDevice"=dword:ffffffff' in profile.registry())
        self.assertEqual(self.picture(profile), placeholder)
        self.assertIsNone(process.poll())

    def test_a_driver_chosen_after_no_connects_and_publishes(self):
        profile = self.profile()
        process = self.start(profile, KX_VIRTUAL_CAMERA="1")
        app = application(process.pid)
        press(find(find_window(app, "Bind Webcam?"), pyatspi.ROLE_PUSH_BUTTON, "No"))
        press(find(find_window(app, "Options"), pyatspi.ROLE_PUSH_BUTTON, "OK"))
        press(find(find_window(app, "Web View"), pyatspi.ROLE_PUSH_BUTTON, "OK"))
        self.wait_listening(profile)
        self.assertIn('"CaptureDevice"=dword:ffffffff', profile.registry())
        placeholder = self.placeholder(profile)
        self.assertEqual(self.picture(profile), placeholder)

        frame = find(app, pyatspi.ROLE_FRAME, FRAME % profile.port)
        press(menu_item(frame, "Virtual test camera"))
        wait_for("the driver stored", lambda: '"CaptureDevice"=dword:00000000' in profile.registry())
        wait_for("a picture from the camera", lambda: self.picture(profile) != placeholder)
        preview = find_window(app, "Camera Preview")
        wait_for("the preview to show", lambda: showing(preview))
        time.sleep(1.5)  # the live picture comes with the next capture, within a second
        screenshot("camera_chosen_after_no")
        self.assertIsNone(process.poll())


if __name__ == "__main__":
    # Only this file's own tests, not the ones it inherits with the harness.
    own = sorted(name for name in vars(Camera) if name.startswith("test_"))
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(Camera(name) for name in own))
    sys.exit(0 if result.wasSuccessful() else 1)
