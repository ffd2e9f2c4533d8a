"""Holds many connections open to a web server the way a slow attacker does:
each sends the start of a request and then one more byte every few seconds,
never finishing. Runs for a bounded time, then closes everything and prints
how many connections the server had closed and how long each had been silent
when it did.

    slow_clients.py HOST PORT CONNECTIONS SECONDS [TRICKLE_EVERY]
"""
import errno
import resource
import selectors
import socket
import sys
import time

REQUEST_START = b"POST /cgi-bin/scrivlet HTTP/1.1\r\nHost: localhost\r\nX-a: "


def open_connections(host, port, count):
    """Non-blocking connects, so that a server that stopped accepting does
    not stall the run."""
    conns = []
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.bind((host, 0))
        err = s.connect_ex((host, port))
        if err not in (0, errno.EINPROGRESS):
            s.close()
            continue
        conns.append(s)
    return conns


def main():
    host, port, count, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    every = float(sys.argv[5]) if len(sys.argv) > 5 else 10.0
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, count + 64)), hard))

    start = time.monotonic()
    conns = open_connections(host, port, count)
    time.sleep(0.5)  # let the connects complete
    last_sent = {}
    closed_silence = []
    sel = selectors.DefaultSelector()
    for s in conns:
        sel.register(s, selectors.EVENT_READ)
    pending_start = set(conns)
    next_trickle = start
    while time.monotonic() - start < seconds:
        now = time.monotonic()
        if now >= next_trickle:
            for s in list(last_sent.keys() | pending_start):
                try:
                    s.send(REQUEST_START if s in pending_start else b"a")
                    pending_start.discard(s)
                    last_sent[s] = now
                except OSError:
                    pass
            next_trickle = now + every
        timeout = max(0.0, min(next_trickle, start + seconds) - time.monotonic())
        for key, _ in sel.select(timeout):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                sel.unregister(s)
                sent = last_sent.pop(s, None)
                pending_start.discard(s)
                closed_silence.append(time.monotonic() - sent if sent is not None else -1)
                s.close()
    for s in conns:
        s.close()
    longest = max(closed_silence, default=0)
    print(f"opened {len(conns)} closed_by_server {len(closed_silence)} "
          f"longest_silence_before_close {longest:.1f}")


if __name__ == "__main__":
    main()
