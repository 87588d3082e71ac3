#!/usr/bin/env python3
"""A small pairing backend behind nginx: sessions with codes, held waits, submits.

Usage: pair_server.py PORT LOG TTL_SECONDS HOLD_SECONDS
Every request is logged to LOG as one JSON line (method, the raw path as it arrived, the pair
token, the answer's status). Session ids hold characters a client must percent-encode.
"""
import json
import random
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT, LOG, TTL, HOLD = int(sys.argv[1]), sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
lock = threading.Condition()
sessions = {}  # id -> dict(code, token, expires, link, name, delivered)
counter = [0]
log_lock = threading.Lock()


def log(entry):
    with log_lock, open(LOG, "a") as f:
        f.write(json.dumps(entry) + "\n")


def alive(s):
    return s["expires"] > time.time()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            status = -1  # the client went away while the answer was held
        log({"method": self.command, "raw": self.path, "token": self.headers.get("X-Pair-Token", ""),
             "status": status, "at": time.time()})

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = json.loads(self.rfile.read(length) or b"{}")
        raw = self.path
        if raw == "/api/tv-pair":
            with lock:
                counter[0] += 1
                n = counter[0]
                sid = "tv %d/é+" % n
                code = "%06d" % random.randint(0, 999999)
                while any(s["code"] == code for s in sessions.values()):
                    code = "%06d" % random.randint(0, 999999)
                sessions[sid] = {"code": code, "token": "tok-%d" % n, "expires": time.time() + TTL,
                                 "link": None, "name": None, "delivered": False}
            return self.answer(200, {"id": sid, "code": code, "pollToken": "tok-%d" % n,
                                     "pairUrl": "https://pair.test/p/%d" % n, "ttlSec": TTL + 5})
        if raw.startswith("/api/tv-pair/") and raw.endswith("/submit"):
            sid = urllib.parse.unquote(raw[len("/api/tv-pair/"):-len("/submit")])
            with lock:
                s = sessions.get(sid)
                if s is None or not alive(s):
                    return self.answer(404, {"message": "This TV code has expired."})
                # A replay is taken as a new link: keeping it from the TV is the TV's business.
                s["link"] = body.get("subUrl", "")
                s["delivered"] = False
                s["name"] = "<b>Home</b> & co"
                lock.notify_all()
            return self.answer(200, {"name": s["name"]})
        return self.answer(404, {"message": "no such call"})

    def do_GET(self):
        raw = self.path
        if raw.startswith("/api/tv-pair/code/"):
            code = raw[len("/api/tv-pair/code/"):]
            with lock:
                for sid, s in sessions.items():
                    if s["code"] == code and alive(s) and s["link"] is None:
                        return self.answer(200, {"id": sid})
            return self.answer(404, {"message": "No TV shows this code."})
        if raw.startswith("/api/tv-pair/") and raw.endswith("/wait"):
            sid = urllib.parse.unquote(raw[len("/api/tv-pair/"):-len("/wait")])
            deadline = time.time() + HOLD
            with lock:
                s = sessions.get(sid)
                if s is None or s["token"] != self.headers.get("X-Pair-Token"):
                    return self.answer(403, {"message": "bad token"})
                while True:
                    if not alive(s):
                        return self.answer(404, {"status": "expired"})
                    if s["link"] is not None and not s["delivered"]:
                        s["delivered"] = True
                        return self.answer(200, {"status": "paired", "subUrl": s["link"], "name": s["name"]})
                    left = min(deadline, s["expires"]) - time.time()
                    if left <= 0:
                        break
                    lock.wait(left)
            return self.answer(200, {"status": "pending"})
        return self.answer(404, {"message": "no such call"})


ThreadingHTTPServer.daemon_threads = True
ThreadingHTTPServer(("127.0.0.1", PORT), Handler).serve_forever()
