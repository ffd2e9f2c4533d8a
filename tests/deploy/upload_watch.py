"""Catches every file a web server writes into the folders where it may
keep request bodies, however briefly it lives: each new file is opened the
moment inotify reports it, so its bytes stay readable after the server
unlinks it.

    upload_watch.py MARKER READY_FILE FOLDER...

Runs until SIGTERM or SIGINT, then prints one line per caught file that
holds MARKER ("PATH BYTES": the file's length when it was read) and a last
line "files N, with the text M, largest B, unread U" (U files were gone
before they could be opened). READY_FILE is created once the
watch is in place, so the caller knows when to start sending.
"""

import ctypes
import os
import select
import signal
import stat
import sys

IN_CREATE = 0x100

libc = ctypes.CDLL(None, use_errno=True)


def main():
    marker, ready, folders = sys.argv[1].encode(), sys.argv[2], sys.argv[3:]
    inotify = libc.inotify_init1(os.O_CLOEXEC)
    if inotify < 0:
        sys.exit("inotify_init1: " + os.strerror(ctypes.get_errno()))
    watched = {}  # watch descriptor -> folder
    for folder in folders:
        watch = libc.inotify_add_watch(inotify, folder.encode(), IN_CREATE)
        if watch < 0:
            sys.exit("inotify_add_watch " + folder + ": " + os.strerror(ctypes.get_errno()))
        watched[watch] = folder

    caught = {}  # path -> open descriptor
    unread = []
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    open(ready, "w").close()

    while not stop:
        try:
            readable, _, _ = select.select([inotify], [], [], 0.1)
        except InterruptedError:
            continue
        if not readable:
            continue
        events = os.read(inotify, 65536)
        offset = 0
        while offset < len(events):
            watch = int.from_bytes(events[offset:offset + 4], sys.byteorder, signed=True)
            name_length = int.from_bytes(events[offset + 12:offset + 16], sys.byteorder)
            name = events[offset + 16:offset + 16 + name_length].rstrip(b"\0").decode()
            offset += 16 + name_length
            path = os.path.join(watched[watch], name)
            if path not in caught:
                try:
                    descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
                except OSError:
                    unread.append(path)  # gone before it could be opened
                    continue
                if stat.S_ISREG(os.fstat(descriptor).st_mode):
                    caught[path] = descriptor
                else:
                    os.close(descriptor)

    with_text = []
    for path, descriptor in sorted(caught.items()):
        data = os.pread(descriptor, 1 << 24, 0)
        if marker in data:
            with_text.append((path, len(data)))
            print(path, len(data))
    largest = max((length for _, length in with_text), default=0)
    print(f"files {len(caught) + len(unread)}, with the text {len(with_text)}, largest {largest}, unread {len(unread)}")


main()
