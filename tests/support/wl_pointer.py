#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A pointer for a wlroots compositor (sway) that has no input device: it attaches a
virtual pointer (zwlr_virtual_pointer_v1) to the compositor's seat and keeps it there, as
a desktop's mouse is, while it reads commands from standard input, one a line:
    click X Y [BUTTON]   moves to the layout position X,Y and clicks (left: 272, right: 273)
    move X Y             moves there
Every command is answered with "ok" once the compositor has handled it. It speaks the
Wayland wire protocol itself, so it needs no Wayland library.
    wl_pointer.py WIDTH HEIGHT    the size of the output layout"""

import os
import socket
import struct
import sys
import time

DISPLAY_ID, REGISTRY_ID = 1, 2
next_id = 3  # the compositor takes new object ids only in order, without gaps


def new_id():
    global next_id
    next_id += 1
    return next_id - 1


def string_arg(s):
    data = s.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class Connection:
    def __init__(self):
        path = os.environ["WAYLAND_DISPLAY"]
        if not path.startswith("/"):
            path = os.path.join(os.environ["XDG_RUNTIME_DIR"], path)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(payload)) << 16 | opcode) + payload)

    def events(self):
        """Yields (object, opcode, payload) for every event the compositor sends."""
        while True:
            while len(self.buffer) >= 8:
                obj, word = struct.unpack_from("<II", self.buffer)
                size = word >> 16
                if len(self.buffer) < size:
                    break
                payload, self.buffer = self.buffer[8:size], self.buffer[size:]
                if obj == DISPLAY_ID and word & 0xFFFF == 0:  # wl_display.error
                    code = struct.unpack_from("<II", payload)[1]
                    message = payload[12:].split(b"\0")[0].decode()
                    sys.exit(f"wl_pointer: protocol error {code}: {message}")
                yield obj, word & 0xFFFF, payload
            chunk = self.sock.recv(65536)
            if not chunk:
                sys.exit("wl_pointer: the compositor closed the connection")
            self.buffer += chunk

    def roundtrip(self):
        """Waits until the compositor has handled every request sent so far (wl_display.sync)."""
        callback = new_id()
        self.send(DISPLAY_ID, 0, struct.pack("<I", callback))
        for obj, opcode, payload in self.events():
            if obj == callback:  # wl_callback.done
                return
            if obj == DISPLAY_ID and opcode == 1:  # wl_display.delete_id
                continue


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    conn = Connection()
    conn.send(DISPLAY_ID, 1, struct.pack("<I", REGISTRY_ID))  # wl_display.get_registry
    globals_ = {}
    callback = new_id()
    conn.send(DISPLAY_ID, 0, struct.pack("<I", callback))
    for obj, opcode, payload in conn.events():
        if obj == callback:
            break
        if obj == REGISTRY_ID and opcode == 0:  # wl_registry.global
            name, length = struct.unpack_from("<II", payload)
            interface = payload[8 : 8 + length - 1].decode()
            version = struct.unpack_from("<I", payload, 8 + length + (-length % 4))[0]
            globals_.setdefault(interface, (name, version))
    for interface in ("wl_seat", "zwlr_virtual_pointer_manager_v1"):
        if interface not in globals_:
            sys.exit(f"wl_pointer: the compositor offers no {interface}")

    def bind(interface, version):
        obj = new_id()
        name = globals_[interface][0]
        conn.send(REGISTRY_ID, 0, struct.pack("<I", name) + string_arg(interface) + struct.pack("<II", version, obj))
        return obj

    seat = bind("wl_seat", 1)
    manager = bind("zwlr_virtual_pointer_manager_v1", 1)
    pointer = new_id()
    conn.send(manager, 0, struct.pack("<II", seat, pointer))  # create_virtual_pointer
    conn.roundtrip()

    def stamp():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(x, y):  # motion_absolute, frame
        conn.send(pointer, 1, struct.pack("<IIIII", stamp(), x, y, width, height))
        conn.send(pointer, 4)
        conn.roundtrip()

    def button(code, state):  # button, frame
        conn.send(pointer, 2, struct.pack("<III", stamp(), code, state))
        conn.send(pointer, 4)
        conn.roundtrip()

    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] in ("move", "click") and len(words) >= 3:
            move(int(words[1]), int(words[2]))
            if words[0] == "click":
                code = int(words[3]) if len(words) > 3 else 272  # BTN_LEFT
                time.sleep(0.05)
                button(code, 1)
                time.sleep(0.05)
                button(code, 0)
            print("ok", flush=True)
        else:
            print(f"wl_pointer: unknown command: {line.strip()}", file=sys.stderr, flush=True)
            print("error", flush=True)


if __name__ == "__main__":
    main()
