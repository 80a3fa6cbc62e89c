"""Tries the program's GNOME Shell extension with a bus connection that one process opened and
another uses, as a program of the session that is not Ostrel could. It speaks D-Bus on the bare
socket, so that the connection survives a fork (a client library with a thread of its own would
not) and goes on working in the child.

  admission_tricks.py trick BUS_ADDRESS PROGRAM...
      Connects, forks, and becomes PROGRAM (a copy of Ostrel, which lets itself in on a
      connection of its own); the child keeps the first connection, and once PROGRAM is in, asks
      the extension for a word, names its own thread so and says Hello, then asks for the windows.
  admission_tricks.py lend BUS_ADDRESS exit|exec PROGRAM...
      The same, but PROGRAM names its thread with the child's word when the child asks it to (a
      copy of Ostrel that lends its way in), and then ends or becomes another program.

Prints one line of JSON: what each call answered ("ok" or the D-Bus error's name), by step.
PROGRAM takes commands on its standard input, one a line ("name WORD", "exec": become a shell
that reads one line), answers each on its standard output ("in" once it is let in on its own
connection, "named"), and ends at the end of its input.
"""

import ctypes
import json
import os
import socket
import struct
import sys
import time


def pad(data, alignment):
    return data + b"\0" * (-len(data) % alignment)


class Bus:
    """A connection to a bus, on its bare socket."""

    def __init__(self, address):
        path = dict(part.split("=", 1) for part in address.split(":", 1)[1].split(","))["path"]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode()
                          + b"\r\n")
        line = b""
        while not line.endswith(b"\r\n"):
            line += self.sock.recv(1)
        if not line.startswith(b"OK"):
            raise RuntimeError("the bus did not let this process in: %r" % line)
        self.sock.sendall(b"BEGIN\r\n")
        self.serial = 1000
        self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello")

    def call(self, destination, path, interface, member):
        """Calls a method without arguments: ("ok", first string of the answer or None) or
        ("error", its name)."""
        self.serial += 1
        fields = b""
        for code, kind, value in ((1, b"o", path), (2, b"s", interface), (3, b"s", member),
                                  (6, b"s", destination)):
            fields = pad(fields, 8) + bytes([code, 1]) + kind + b"\0"
            encoded = value.encode()
            fields = pad(fields, 4) + struct.pack("<I", len(encoded)) + encoded + b"\0"
        header = b"l\x01\x00\x01" + struct.pack("<III", 0, self.serial, len(fields)) + fields
        self.sock.sendall(pad(header, 8))
        while True:
            kind, reply_to, error, body = self._read()
            if reply_to != self.serial:
                continue
            if kind == 3:
                return ("error", error)
            if len(body) >= 4:
                length = struct.unpack("<I", body[:4])[0]
                return ("ok", body[4:4 + length].decode())
            return ("ok", None)

    def _exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise RuntimeError("the bus closed the connection")
            data += chunk
        return data

    def _read(self):
        fixed = self._exactly(16)
        kind = fixed[1]
        body_length, _, fields_length = struct.unpack("<III", fixed[4:16])
        fields = self._exactly(fields_length + (-fields_length % 8))
        body = self._exactly(body_length)
        reply_to, error = None, None
        at = 0
        while at < fields_length:
            at += -at % 8
            code = fields[at]
            signature_length = fields[at + 1]
            signature = fields[at + 2:at + 2 + signature_length]
            at += 3 + signature_length
            at += -at % 4
            if signature == b"u":
                value = struct.unpack("<I", fields[at:at + 4])[0]
                at += 4
            elif signature in (b"s", b"o"):
                length = struct.unpack("<I", fields[at:at + 4])[0]
                value = fields[at + 4:at + 4 + length].decode()
                at += 5 + length
            elif signature == b"g":
                length = fields[at]
                value = fields[at + 1:at + 1 + length].decode()
                at += 2 + length
            else:
                raise RuntimeError("an unexpected header field")
            if code == 5:
                reply_to = value
            elif code == 4:
                error = value
        return kind, reply_to, error, body


def extension(bus, member):
    return bus.call("local.ostrel.Shell", "/local/ostrel/Shell", "local.ostrel.Shell", member)


def answer(result):
    return "ok" if result[0] == "ok" else result[1]


def name_this_thread(word):
    ctypes.CDLL(None).prctl(15, word.encode())  # PR_SET_NAME


def main():
    what, address = sys.argv[1], sys.argv[2]
    ending = sys.argv[3] if what == "lend" else None
    program = sys.argv[4:] if what == "lend" else sys.argv[3:]
    bus = Bus(address)
    to_program, from_child = os.pipe()
    from_program, to_child = os.pipe()
    parent = os.getpid()
    if os.fork() != 0:
        # The process that opened the connection becomes a copy of Ostrel, which speaks
        # with the child through its standard input and output; the connection's socket
        # closes in it (Python opens it so), and lives on in the child.
        os.dup2(to_program, 0)
        os.dup2(to_child, 1)
        for fd in (to_program, from_child, from_program, to_child):
            os.close(fd)
        mode = "lend" if what == "lend" else "program"
        os.execve(program[0], program,
                  dict(os.environ, OSTREL_GNOME_TEST_MODE=mode, OSTREL_GNOME_TEST_BUS=address))
    os.close(to_program)
    os.close(to_child)
    replies = os.fdopen(from_program, "r")
    commands = os.fdopen(from_child, "w")
    steps = {}
    if what == "trick":
        if replies.readline().strip() != "in":
            raise RuntimeError("the program was not let in")
        word = extension(bus, "Challenge")
        steps["challenge"] = answer(word)
        if word[0] == "ok":
            name_this_thread(word[1])
        steps["hello"] = answer(extension(bus, "Hello"))
        steps["windows"] = answer(extension(bus, "Windows"))
    else:
        # The word is asked for once the process behind the connection is the copy of Ostrel:
        # until its exec has ended, it is still this script, and is let in to nothing.
        program_file = os.path.realpath(program[0])
        while os.path.realpath("/proc/%d/exe" % parent) != program_file:
            time.sleep(0.01)
        word = extension(bus, "Challenge")
        steps["challenge"] = answer(word)
        commands.write("name %s\n" % word[1])
        commands.flush()
        if replies.readline().strip() != "named":
            raise RuntimeError("the program did not name its thread")
        steps["hello"] = answer(extension(bus, "Hello"))
        steps["windows"] = answer(extension(bus, "Windows"))
        if ending == "exec":
            ostrel = os.path.realpath("/proc/%d/exe" % parent)
            commands.write("exec\n")
            commands.flush()
            # Once it runs another program, its executable is another file.
            while os.path.realpath("/proc/%d/exe" % parent) == ostrel:
                time.sleep(0.01)
        else:
            commands.close()
            while os.getppid() == parent:
                time.sleep(0.01)
        steps["windows after"] = answer(extension(bus, "Windows"))
        # The other program ends at the end of its input.
        commands.close()
    print(json.dumps(steps), flush=True)
    os._exit(0)


if __name__ == "__main__":
    main()
