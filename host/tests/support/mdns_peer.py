"""Another computer's side of mDNS on the loopback of the test's avahi-daemon, with the
standard library only (the test runs it in the daemon's network namespace).

  mdns_peer.py serve NAME PORT   publishes NAME._http._tcp.local as a station on host
                                 peer.local (127.0.0.1), and again when it is resolved
  mdns_peer.py goodbye NAME      sends the withdrawal of that service, as anyone on the
                                 network may, and exits
"""

import socket
import struct
import sys

GROUP = "224.0.0.251"
PORT = 5353
SERVICE = "_http._tcp.local"
HOST = "peer.local"
CACHE_FLUSH = 0x8000
A, PTR, TXT, SRV = 1, 12, 16, 33


def name(text):
    return b"".join(bytes([len(label)]) + label.encode() for label in text.split(".")) + b"\0"


def record(owner, kind, flags, ttl, data):
    return name(owner) + struct.pack("!HHIH", kind, 1 | flags, ttl, len(data)) + data


def response(records):
    return struct.pack("!HHHHHH", 0, 0x8400, 0, len(records), 0, 0) + b"".join(records)


def service_records(instance, port, ttl):
    full = f"{instance}.{SERVICE}"
    txt = b"".join(bytes([len(t)]) + t.encode() for t in ["app=quillora", "osc=9000", f"http={port}", "path=/"])
    return [
        record(SERVICE, PTR, 0, ttl, name(full)),
        record(full, SRV, CACHE_FLUSH, ttl, struct.pack("!HHH", 0, 0, port) + name(HOST)),
        record(full, TXT, CACHE_FLUSH, ttl, txt),
    ]


def asks_for_records(packet):
    """Whether a query's questions ask for an SRV, TXT, A or any record."""
    at = 12
    for _ in range(struct.unpack("!H", packet[4:6])[0]):
        while at < len(packet) and packet[at] != 0 and packet[at] < 0xC0:
            at += 1 + packet[at]
        at += 2 if at < len(packet) and packet[at] >= 0xC0 else 1
        if at + 4 > len(packet):
            return False
        if struct.unpack("!H", packet[at:at + 2])[0] in (A, TXT, SRV, 255):
            return True
        at += 4
    return False


def open_socket():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.bind(("0.0.0.0", PORT))
    loopback = socket.inet_aton("127.0.0.1")
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + loopback)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, loopback)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
    return sock


def main():
    sock = open_socket()
    if sys.argv[1] == "goodbye":
        sock.sendto(response(service_records(sys.argv[2], 0, 0)), (GROUP, PORT))
        return
    instance, port = sys.argv[2], int(sys.argv[3])
    announcement = response(service_records(instance, port, 120) + [record(HOST, A, CACHE_FLUSH, 120, socket.inet_aton("127.0.0.1"))])
    sock.sendto(announcement, (GROUP, PORT))
    print("ready", flush=True)
    while True:
        packet, _ = sock.recvfrom(9000)
        # A query for the service's own records gets them all: a live station answers. Browsing
        # queries (PTR) go unanswered, so a withdrawal is not undone by the next one.
        if len(packet) > 12 and not packet[2] & 0x80 and asks_for_records(packet):
            sock.sendto(announcement, (GROUP, PORT))


if __name__ == "__main__":
    main()
