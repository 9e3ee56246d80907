#!/usr/bin/env python3
"""Hostile clients against an account service running on this machine, with a legitimate client
measured meanwhile (GetExp every 100 ms from 127.0.0.1). Loopback only; every attack is bounded in
count and in time. Attackers use the addresses 127.0.0.2 and up, so the legitimate client keeps its
own per-address allowance.

  tools/attack/accounts.py --port 8080 --kind chunked --seconds 10 [--pid PID]

Kinds: chunked (large chunked bodies), headers (endless header lines), slow (a header byte every 3 s),
idle (connections that send nothing, reopened as soon as closed), logins (a flood of wrong passwords
from many addresses), framing (duplicate Content-Length, invisible characters in names), none.
Prints the legitimate client's latency, what the attackers were answered, and the service's memory
when --pid is given. Exit 1 with --expect-service when the legitimate client was not served.
"""
import argparse
import http.client
import multiprocessing
import socket
import statistics
import sys
import threading
import time

ACCOUNT = "attack-probe@example.com"


def rss(pid):
    if not pid:
        return None
    out = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmRSS:", "VmHWM:")):
                k, v = line.split(":")
                out[k] = int(v.split()[0])
    return out


def connect(port, source="127.0.0.1", timeout=30):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def read_status(s):
    data = b""
    try:
        while b"\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    try:
        return int(data.split(b" ")[1])
    except (IndexError, ValueError):
        return 0


def post(port, path, body, source="127.0.0.1", timeout=30):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        c.request("POST", path, body, {"Content-Type": "application/x-www-form-urlencoded"})
        r = c.getresponse()
        return r.status, r.read().decode("utf-8", "replace")
    finally:
        c.close()


def probe(port, seconds, results):
    """The legitimate client, in a process of its own so that the attackers' threads do not slow it."""
    times, failures = [], 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        t0 = time.monotonic()
        try:
            status, _ = post(port, "/database/allgames/GetExp.php", "email=attack-probe%40example.com")
            if status != 200:
                failures += 1
            else:
                times.append((time.monotonic() - t0) * 1000)
        except OSError:
            failures += 1
        time.sleep(max(0.0, 0.1 - (time.monotonic() - t0)))
    results.put((times, failures))


def source(i):
    return f"127.0.{2 + i // 250}.{1 + i % 250}"


def attack_chunked(a, stop, answers):
    def one(i):
        while not stop.is_set():
            one_body(i)

    def one_body(i):
        try:
            s = connect(a.port, source(i))
            s.sendall(b"POST /database/allgames/Register.php HTTP/1.1\r\nHost: x\r\n"
                      b"Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n")
            chunk = b"%x\r\n" % (1 << 20) + b"a" * (1 << 20) + b"\r\n"
            sent = 0
            try:
                while sent < a.megabytes and not stop.is_set():
                    s.sendall(chunk)
                    sent += 1
                s.sendall(b"0\r\n\r\n")
            except OSError:
                pass
            answers.append(read_status(s))
            s.close()
        except OSError:
            answers.append(0)
    run_all([threading.Thread(target=one, args=(i,)) for i in range(min(a.count, 16))])


def attack_headers(a, stop, answers):
    def one(i):
        while not stop.is_set():
            one_head(i)

    def one_head(i):
        try:
            s = connect(a.port, source(i))
            s.sendall(b"POST /database/allgames/GetExp.php HTTP/1.1\r\nHost: x\r\n")
            line = b"X-Pad: " + b"h" * 1000 + b"\r\n"
            sent = 0
            try:
                while sent < a.megabytes * 1000 and not stop.is_set():
                    s.sendall(line * 100)
                    sent += 100
            except OSError:
                pass
            answers.append(read_status(s))
            s.close()
        except OSError:
            answers.append(0)
    run_all([threading.Thread(target=one, args=(i,)) for i in range(min(a.count, 16))])


def attack_slow(a, stop, answers):
    def one(i):
        try:
            s = connect(a.port, source(0), timeout=60)
            head = b"POST /database/allgames/GetExp.php HTTP/1.1\r\nHost: x\r\nX-Pad: " + b"s" * 200
            for b in head:
                if stop.is_set():
                    break
                s.sendall(bytes([b]))
                if stop.wait(3):
                    break
            answers.append(read_status(s) if not stop.is_set() else -1)
            s.close()
        except OSError:
            answers.append(0)
    run_all([threading.Thread(target=one, args=(i,)) for i in range(min(a.count, 64))])


def attack_idle(a, stop, answers):
    def one(i):
        while not stop.is_set():
            try:
                s = connect(a.port, source(i % 4), timeout=60)
                s.settimeout(1)
                while not stop.is_set():
                    try:
                        if not s.recv(1):
                            break  # closed by the service: open another
                    except socket.timeout:
                        continue
                s.close()
                answers.append(1)
            except OSError:
                stop.wait(0.05)
    run_all([threading.Thread(target=one, args=(i,)) for i in range(min(a.count, 256))])


def attack_logins(a, stop, answers):
    def one(i):
        while not stop.is_set():
            try:
                status, _ = post(a.port, "/database/allgames/Login.php",
                                 "email=attack-probe%40example.com&password=wrong", source=source(i), timeout=60)
                answers.append(status)
            except OSError:
                answers.append(0)
    run_all([threading.Thread(target=one, args=(i,)) for i in range(min(a.count, 1000))])


def attack_framing(a, stop, answers):
    cases = [
        ("duplicate Content-Length", b"POST /database/allgames/GetExp.php HTTP/1.1\r\nHost: x\r\n"
         b"Content-Length: 29\r\nContent-Length: 29\r\n\r\nemail=attack-probe%40example.com"),
    ]
    for name in ("ali%E2%80%8Bce%40example.com", "%E2%80%AEecila%40example.com", "ali%C2%A0ce%40example.com",
                 "%EF%BB%BFalice%40example.com"):
        body = f"email={name}&username={name}&password=pw".encode()
        cases.append((f"register {name}", b"POST /database/allgames/Register.php HTTP/1.1\r\nHost: x\r\n"
                      b"Content-Length: %d\r\n\r\n" % len(body) + body))
    for what, raw in cases:
        s = connect(a.port, source(0))
        s.sendall(raw)
        status = read_status(s)
        s.close()
        print(f"  {what}: {status}")
        answers.append(status)


def run_all(threads):
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--kind", default="none",
                   choices=["none", "chunked", "headers", "slow", "idle", "logins", "framing"])
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--count", type=int, default=8, help="attacking connections or threads")
    p.add_argument("--megabytes", type=int, default=300, help="per chunked body, or of headers")
    p.add_argument("--pid", type=int, default=0, help="the service's process, for its memory")
    p.add_argument("--expect-service", action="store_true")
    a = p.parse_args()
    if not 0 < a.seconds <= 60:
        sys.exit("--seconds must be above 0 and at most 60")
    if not 1 <= a.count <= 1000:
        sys.exit("--count must be from 1 to 1000")

    name = ACCOUNT.replace("@", "%40")
    post(a.port, "/database/allgames/Register.php", f"email={name}&username={name}&password=probe-pass")
    before = rss(a.pid)
    stop = threading.Event()
    results = multiprocessing.Queue()
    prober = multiprocessing.Process(target=probe, args=(a.port, a.seconds, results), daemon=True)
    prober.start()
    answers = []
    attacker = threading.Thread(target=globals()[f"attack_{a.kind}"] if a.kind != "none" else (lambda *_: None),
                                args=(a, stop, answers), daemon=True)
    attacker.start()
    times, failures = results.get(timeout=a.seconds + 60)
    prober.join(5)
    stop.set()
    attacker.join(30)
    after = rss(a.pid)

    t = sorted(times)
    def q(x):
        return round(t[min(len(t) - 1, int(x * (len(t) - 1) + 0.5))], 1) if t else -1
    print(f"attack {a.kind}: legitimate client: {len(t)} answered, {failures} failed, "
          f"p50 {q(0.5)} ms, p99 {q(0.99)} ms, max {q(1.0)} ms")
    if answers:
        counts = {}
        for s in answers:
            counts[s] = counts.get(s, 0) + 1
        print("  attackers were answered: " + ", ".join(f"{k} x{v}" for k, v in sorted(counts.items())))
    if after:
        print(f"  service memory: {after['VmRSS']} KiB now, peak {after['VmHWM']} KiB (peak before {before['VmHWM']} KiB)")
    if a.expect_service and (failures > 0 or not t):
        sys.exit(1)


if __name__ == "__main__":
    main()
