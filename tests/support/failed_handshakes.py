#!/usr/bin/env python3
"""Connections to a TLS port that no server can take, as old, odd or hostile
clients make them: a key share that is no point on its curve, only a group
no server offers, only ciphers no server offers, plain HTTP, and bytes that
are no TLS at all. Each must be refused before a handshake completes; what
the server logs of them is for the caller to look at.

    failed_handshakes.py ADDRESS PORT SERVER_NAME USER_AGENT

Prints one line a probe, "NAME: <what came back>"; exits 1 when a server
went on with a handshake it should have refused."""

import socket
import struct
import sys

TLS12 = b"\x03\x03"
SECP256R1 = 0x0017
SECT163K1 = 0x0001  # a binary curve: TLS 1.3 knows it not, no server offers it
TLS13_SUITES = [0x1301, 0x1302, 0x1303]
NULL_SUITES = [0x0001, 0x0002, 0x003B]  # RSA with no encryption at all
SIGNATURE_SCHEMES = [0x0403, 0x0804, 0x0401, 0x0503, 0x0805, 0x0501, 0x0806, 0x0601]


def u16(value):
    return struct.pack("!H", value)


def vector16(data):
    return u16(len(data)) + data


def extension(kind, data):
    return u16(kind) + vector16(data)


def client_hello(server_name, suites, groups, key_share=None):
    name = server_name.encode()
    extensions = extension(0x0000, vector16(b"\x00" + vector16(name)))
    extensions += extension(0x000A, vector16(b"".join(u16(g) for g in groups)))
    extensions += extension(0x000B, b"\x01\x00")
    extensions += extension(0x000D, vector16(b"".join(u16(s) for s in SIGNATURE_SCHEMES)))
    if key_share is not None:
        group, share = key_share
        extensions += extension(0x002B, b"\x02\x03\x04")
        extensions += extension(0x0033, vector16(u16(group) + vector16(share)))
    body = TLS12 + bytes(range(32)) + b"\x20" + bytes(range(32, 64))
    body += vector16(b"".join(u16(s) for s in suites)) + b"\x01\x00" + vector16(extensions)
    handshake = b"\x01" + struct.pack("!I", len(body))[1:] + body
    return b"\x16\x03\x01" + vector16(handshake)


def probes(server_name, agent):
    # 0x04 then 64 bytes: the form of an uncompressed P-256 point, on no curve.
    not_a_point = b"\x04" + b"\xff" * 64
    return [
        ("bad key share", client_hello(server_name, TLS13_SUITES, [SECP256R1], (SECP256R1, not_a_point))),
        ("group not offered", client_hello(server_name, TLS13_SUITES, [SECT163K1], (SECT163K1, b"\x02" * 22))),
        ("no shared cipher", client_hello(server_name, NULL_SUITES, [SECP256R1])),
        ("plain HTTP", f"GET / HTTP/1.1\r\nHost: {server_name}\r\nUser-Agent: {agent}\r\n\r\n".encode()),
        ("garbage", b"\x16\x03\x01\x00\x40" + b"\xaa" * 64),
    ]


def answer_to(address, port, data):
    with socket.create_connection((address, port), timeout=5) as connection:
        connection.sendall(data)
        received = b""
        try:
            while len(received) < 65536:
                chunk = connection.recv(4096)
                if not chunk:
                    break
                received += chunk
        except (socket.timeout, ConnectionResetError):
            pass
    return received


def describe(received):
    if not received:
        return "closed"
    if received[:1] == b"\x15" and len(received) >= 7:
        return f"alert {received[6]}"
    if received[:1] == b"\x16" and len(received) >= 6 and received[5] == 2:
        return "server hello"
    if received[:5] == b"HTTP/":
        return received.split(b"\r\n", 1)[0].decode(errors="replace")
    return f"{len(received)} bytes"


def main():
    address, port, server_name, agent = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    went_on = False
    for name, data in probes(server_name, agent):
        what = describe(answer_to(address, port, data))
        print(f"{name}: {what}")
        went_on |= what == "server hello"
    return 1 if went_on else 0


if __name__ == "__main__":
    sys.exit(main())
