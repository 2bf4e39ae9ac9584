"""Lanterne end to end: a real address change in this network namespace,
a real SMTP server on its loopback, the real program driven through the
accessibility tree. Run by run_e2e.sh, which makes the namespace, the X
server and the D-Bus session.

Usage: lanterne_e2e.py LANTERNE_BINARY SCREENSHOT_FOLDER
"""
import email
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi
from aiosmtpd.controller import Controller

LANTERNE, SHOTS = sys.argv[1], sys.argv[2]
IFACE = "lan0"
CONTACTS = {"ann@example.org": "Ann", "bob@example.org": "Bob"}
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(probe, seconds, step=0.2):
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def ip(*args):
    subprocess.run(["ip", *args], check=True)


def make_interface():
    ip("link", "set", "lo", "up")
    # A dummy interface where the kernel has the module, else one end of a
    # veth pair: either is an interface that is up and not loopback.
    if subprocess.run(["ip", "link", "add", IFACE, "type", "dummy"], stderr=subprocess.DEVNULL).returncode != 0:
        ip("link", "add", IFACE, "type", "veth", "peer", "name", "lan1")
        ip("link", "set", "lan1", "up")
    # Privacy addresses, made at once from an address marked mngtmpaddr,
    # since no duplicate address detection runs.
    for name, value in (("accept_dad", "0"), ("use_tempaddr", "2")):
        with open("/proc/sys/net/ipv6/conf/%s/%s" % (IFACE, name), "w") as setting:
            setting.write(value)
    ip("link", "set", IFACE, "up")


def add_ipv6(address):
    """A global IPv6 address in a /64, and the kernel's privacy address beside it."""
    ip("-6", "addr", "add", address + "/64", "dev", IFACE, "mngtmpaddr")
    prefix = address.rsplit(":", 2)[0] + ":"
    made = wait_for(lambda: prefix in subprocess.run(["ip", "-6", "addr", "show", "dev", IFACE, "temporary"],
                                                     capture_output=True, text=True).stdout, 5)
    assert made, "no privacy address in " + prefix


def move_address(old, new):
    if old:
        ip("addr", "del", old + "/24", "dev", IFACE)
    ip("addr", "add", new + "/24", "dev", IFACE)


class Inbox:
    """What the SMTP server received: (recipient, parsed message)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.original_content)
        with self.lock:
            for rcpt in envelope.rcpt_tos:
                self.messages.append((rcpt, message, envelope.original_content))
        return "250 Message accepted"

    def count(self):
        with self.lock:
            return len(self.messages)

    def since(self, start):
        with self.lock:
            return list(self.messages[start:])


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_profile(home, port):
    with open(os.path.join(home, "registry.reg"), "w") as reg:
        reg.write("Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\Lanterne]\n"
                  '"MonitoredAddress"="10.1.2.5"\n'
                  '"SmtpServer"="127.0.0.1"\n'
                  '"SmtpPort"=dword:%08x\n'
                  '"SmtpSecurity"=dword:00000000\n'
                  '"SmtpUser"=""\n'
                  '"SmtpFrom"="owner@home.test"\n' % port)
    data = os.path.join(home, "data", "Lanterne")
    os.makedirs(data)
    with open(os.path.join(data, "contacts.txt"), "w", newline="") as contacts:
        for address, name in CONTACTS.items():
            contacts.write("%s,%s\r\n" % (name, address))


# Accessibility helpers --------------------------------------------------

def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "Lanterne":
            return app
    return None


def window(title, role=None):
    app = application()
    if app is None:
        return None
    for child in app:
        if child is not None and child.name == title and (role is None or child.getRole() == role):
            return child
    return None


def find(root, role, name):
    return pyatspi.findDescendant(root, lambda a: a is not None and a.getRole() == role and a.name == name)


def press(root, name):
    button = find(root, pyatspi.ROLE_PUSH_BUTTON, name)
    assert button is not None, "no button " + name
    button.queryAction().doAction(0)


def click(accessible):
    x, y, width, height = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, pyatspi.MOUSE_B1C)


def text_of(root, name):
    for role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
        field = find(root, role, name)
        if field is not None:
            return field.queryText().getText(0, -1)
    # A label's name is its text; what it is for is its description.
    label = pyatspi.findDescendant(
        root, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL and a.description == name)
    return label.name if label is not None else None


def screenshot(accessible, name):
    x, y, width, height = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage", path],
                   check=True)
    print("screenshot " + path, flush=True)


# The test ---------------------------------------------------------------

def bodies_by_recipient(messages):
    result = {}
    for rcpt, message, raw in messages:
        result.setdefault(rcpt, []).append((message, raw))
    return result


def check_mailing(messages, old, new, what):
    by_rcpt = bodies_by_recipient(messages)
    check(sorted(by_rcpt) == sorted(CONTACTS) and all(len(v) == 1 for v in by_rcpt.values()),
          what + ": each contact gets exactly one message (got %s)" % {k: len(v) for k, v in by_rcpt.items()})
    for rcpt, items in by_rcpt.items():
        message, raw = items[0]
        body = message.get_payload(decode=True).decode("utf-8")
        check("from %s to %s" % (old, new) in body, what + ": %s's body has OLD_ADDRESS %s and NEW_ADDRESS %s"
              % (rcpt, old, new))
        check(body.startswith("Hello %s,\r\n\r\n" % CONTACTS[rcpt]), what + ": %s is greeted by name" % rcpt)
        check(all(message[h] for h in ("Date", "From", "To", "Subject", "Message-ID")),
              what + ": Date, From, To, Subject and Message-ID headers")
        check(message["To"] == rcpt and message["Subject"] == "My Internet Address", what + ": To and Subject")
        check(b"\n" not in raw.replace(b"\r\n", b""), what + ": CR LF line ends only")


def main():
    os.makedirs(SHOTS, exist_ok=True)
    make_interface()
    move_address(None, "10.1.2.5")
    add_ipv6("2001:db8:1:2::5")
    ip("-6", "addr", "add", "fd00::7/64", "dev", IFACE)  # unique-local: not for friends
    port = free_port()
    inbox = Inbox()
    smtp = Controller(inbox, hostname="127.0.0.1", port=port)
    smtp.start()
    home = tempfile.mkdtemp(prefix="lanterne_e2e_")
    write_profile(home, port)
    env = dict(os.environ, KX_HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"))
    lanterne = subprocess.Popen([LANTERNE], env=env)
    try:
        main_window = wait_for(lambda: window("Lanterne", pyatspi.ROLE_FRAME), 20)
        assert main_window is not None, "the Lanterne window did not appear"
        check(text_of(main_window, "Address to Monitor") == "10.1.2.5", "the stored address is shown")
        time.sleep(6)
        check(inbox.count() == 0, "nothing is mailed at start-up")

        press(main_window, "Browse Addresses")
        picker = wait_for(lambda: window("Select Address"), 10)
        assert picker is not None, "Select Address did not open"
        addresses = find(picker, pyatspi.ROLE_LIST, "Addresses")
        names = [addresses.getChildAtIndex(i).name for i in range(addresses.childCount)]
        check(names == ["10.1.2.5", "2001:db8:1:2::5"],
              "the picker lists the namespace's addresses, no temporary, unique-local or link-local one (got %s)"
              % names)
        click(addresses.getChildAtIndex(0))
        check(wait_for(lambda: addresses.getChildAtIndex(0).getState().contains(pyatspi.STATE_SELECTED), 3),
              "the address is selected")
        press(picker, "OK")
        check(wait_for(lambda: window("Select Address") is None, 5), "the picker closes on OK")
        time.sleep(6)
        check(inbox.count() == 0, "nothing is mailed after Browse Addresses")

        screenshot(main_window, "main_window")
        press(main_window, "Email Template")
        dialog = wait_for(lambda: window("Email Template"), 10)
        assert dialog is not None, "Email Template did not open"
        check(find(dialog, pyatspi.ROLE_CHECK_BOX, "Use name and greeting") is not None, "template check box")
        check(text_of(dialog, "Subject") == "My Internet Address", "template subject shown")
        time.sleep(0.5)
        screenshot(dialog, "template_dialog")
        press(dialog, "Cancel")
        wait_for(lambda: window("Email Template") is None, 5)

        press(main_window, "Mail Server")
        dialog = wait_for(lambda: window("Mail Server"), 10)
        assert dialog is not None, "Mail Server did not open"
        check(text_of(dialog, "Server") == "127.0.0.1", "mail server shown")
        check(text_of(dialog, "Sender address") == "owner@home.test", "sender shown")
        before_test = inbox.count()
        press(dialog, "Send test message")
        result = wait_for(lambda: (text_of(dialog, "Test result") or "").startswith("Sent. The server answered: 250"), 10)
        check(result, "the test message reports the server's answer: %r" % text_of(dialog, "Test result"))
        test_mail = inbox.since(before_test)
        check(len(test_mail) == 1 and test_mail[0][0] == "owner@home.test", "the test message goes to the sender")
        time.sleep(0.5)
        screenshot(dialog, "mail_server_dialog")
        press(dialog, "Cancel")
        wait_for(lambda: window("Mail Server") is None, 5)

        start = inbox.count()
        move_address("10.1.2.5", "10.1.2.9")
        changed = time.monotonic()
        arrived = wait_for(lambda: inbox.count() >= start + len(CONTACTS), 8)
        check(arrived, "the notice arrives within 8 s (%.1f s)" % (time.monotonic() - changed))
        check(wait_for(lambda: text_of(main_window, "Address to Monitor") == "10.1.2.9", 3),
              "the window shows the new address")
        time.sleep(6)
        check_mailing(inbox.since(start), "10.1.2.5", "10.1.2.9", "first change")

        smtp.stop()
        start = inbox.count()
        move_address("10.1.2.9", "10.1.2.11")
        status = wait_for(lambda: "could not mail" in (text_of(main_window, "Mail status") or ""), 12)
        check(status, "with the mail server down the failure shows in the window: %r"
              % text_of(main_window, "Mail status"))
        smtp = Controller(inbox, hostname="127.0.0.1", port=port)
        smtp.start()
        check(wait_for(lambda: inbox.count() >= start + len(CONTACTS), 20), "the retry delivers once the server is back")
        time.sleep(2)
        check_mailing(inbox.since(start), "10.1.2.9", "10.1.2.11", "retried change")
        check(wait_for(lambda: "could not mail" not in (text_of(main_window, "Mail status") or ""), 3),
              "the failure is cleared once delivered")

        # The IPv4 address goes and a new IPv6 one comes, with a privacy
        # address of its own that is newer still: the stable one is taken.
        start = inbox.count()
        ip("addr", "del", "10.1.2.11/24", "dev", IFACE)
        add_ipv6("2001:db8:3:4::6")
        check(wait_for(lambda: inbox.count() >= start + len(CONTACTS), 12), "the change to IPv6 is mailed")
        check(wait_for(lambda: text_of(main_window, "Address to Monitor") == "2001:db8:3:4::6", 3),
              "the window shows the new IPv6 address")
        time.sleep(6)
        check_mailing(inbox.since(start), "10.1.2.11", "http://[2001:db8:3:4::6]/", "change to IPv6")

        press(main_window, "Add to Contacts")
        dialog = wait_for(lambda: window("Contact"), 10)
        assert dialog is not None, "Contact did not open"
        for field, value in (("Name", "Carl"), ("Email", "carl@example.org")):
            find(dialog, pyatspi.ROLE_TEXT, field).queryEditableText().setTextContents(value)
        press(dialog, "OK")
        contacts_file = os.path.join(home, "data", "Lanterne", "contacts.txt")
        added = wait_for(lambda: open(contacts_file, "rb").read().endswith(b"Carl,carl@example.org\r\n"), 5)
        check(added, "Add to Contacts appends the contact's line")
        table = find(main_window, pyatspi.ROLE_TREE, "Contacts") or find(main_window, pyatspi.ROLE_TREE_TABLE, "Contacts")
        names = [c.name for c in table if c is not None and c.getRole() == pyatspi.ROLE_TABLE_CELL]
        check(names[:2] == ["Carl", "carl@example.org"], "the new contact is the top row (got %s)" % names[:2])

        second = subprocess.run([LANTERNE], env=env, timeout=20)
        check(second.returncode == 0, "a second copy on the same profile ends with 0")
        check(lanterne.poll() is None, "the first copy keeps running")

        press(main_window, "Exit")
        check(lanterne.wait(10) == 0, "Exit ends the program with 0")
        with open(os.path.join(home, "registry.reg")) as reg:
            settings = reg.read()
        check('"MonitoredAddress"="2001:db8:3:4::6"' in settings, "the watched address is stored")
        check('"Name"=dword:' in settings and '"Email"=dword:' in settings, "the column widths are kept")
    finally:
        if lanterne.poll() is None:
            lanterne.kill()
            lanterne.wait()
        try:
            smtp.stop()
        except AssertionError:
            pass  # stopped already
        shutil.rmtree(home, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
    print("all checks passed")


if __name__ == "__main__":
    main()
