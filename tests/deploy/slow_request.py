"""A web client that takes its time, or leaves before the answer.

    slow_request.py upload PORT PATH BODY_FILE SECONDS ANSWER_FILE
        POSTs BODY_FILE to 127.0.0.1:PORT in 60 pieces spread over SECONDS,
        then writes the whole answer (head and body, the body without a
        chunked encoding's framing) to ANSWER_FILE.
    slow_request.py leave PORT PATH BODY_FILE BYTES READY_FILE
        announces all of BODY_FILE, sends only its first BYTES, waits (at
        most 10 s) until READY_FILE exists, then closes the connection.
"""
import http.client
import os
import socket
import ssl
import sys
import time


def connect_and_announce(port, path, length):
    s = socket.create_connection(("127.0.0.1", port))
    host = os.environ.get("SLOW_REQUEST_TLS_NAME", "")
    if host:
        context = ssl.create_default_context(cafile=os.environ["SLOW_REQUEST_CA_FILE"])
        s = context.wrap_socket(s, server_hostname=host)
    s.sendall(b"POST %s HTTP/1.1\r\nHost: %s\r\n"
              b"Content-Type: application/x-www-form-urlencoded\r\n"
              b"Content-Length: %d\r\nConnection: close\r\n\r\n" % (path.encode(), (host or "localhost").encode(), length))
    return s


def upload(port, path, body, seconds, answer_file):
    s = connect_and_announce(port, path, len(body))
    pieces = 60
    step = -(-len(body) // pieces)
    for i in range(0, len(body), step):
        s.sendall(body[i:i + step])
        time.sleep(seconds / pieces)
    # The answer's head as it came, its body without the chunks' framing.
    response = http.client.HTTPResponse(s)
    response.begin()
    body = response.read()
    s.close()
    with open(answer_file, "wb") as out:
        out.write(b"HTTP/1.1 %d %s\r\n" % (response.status, response.reason.encode()))
        out.write(response.msg.as_bytes().replace(b"\n", b"\r\n").rstrip(b"\r\n") + b"\r\n\r\n")
        out.write(body)


def leave(port, path, body, sent, ready_file):
    s = connect_and_announce(port, path, len(body))
    s.sendall(body[:sent])
    deadline = time.monotonic() + 10
    while not os.path.exists(ready_file) and time.monotonic() < deadline:
        time.sleep(0.05)
    s.close()


def main():
    mode, port, path, body_file = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    with open(body_file, "rb") as f:
        body = f.read()
    if mode == "upload":
        upload(port, path, body, float(sys.argv[5]), sys.argv[6])
    else:
        leave(port, path, body, int(sys.argv[5]), sys.argv[6])


if __name__ == "__main__":
    main()
