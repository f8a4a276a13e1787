#!/usr/bin/env python3
"""A local stand-in of the whole service, for trying the app on one machine.

    python3 tools/standin/service.py [--state-dir DIR] [--reset] [--env-file FILE] [--stop-on-eof]

Starts on loopback ports (those of its last run while free): the terminal server, the community server,
the content server (also the application store's lookup), the messaging
service's HTTP API and its broker (mosquitto behind a front). When all answer
it prints the seeded accounts and one line "standin ready {json of addresses}",
and writes the app's environment variables to --env-file. It runs until
SIGTERM/SIGINT (or, with --stop-on-eof, until its standard input ends).
State lives in --state-dir (default: build/standin); --reset starts it over.
"""
import argparse
import json
import os
import pathlib
import signal
import sys
import threading

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import broker  # noqa: E402
import commands  # noqa: E402
import community  # noqa: E402
import content  # noqa: E402
import imhttp  # noqa: E402
import pushserver  # noqa: E402
import terminal  # noqa: E402
from httpbase import Server, log, reason  # noqa: E402
from state import PARENTS, SEED_PASSWORD, TEACHER, State  # noqa: E402

ROOT = HERE.parents[1]


class Service:
    def __init__(self, state_dir, reset=False, host="127.0.0.1", ack_journal=True):
        self.registry = commands.load()
        self.state = State(state_dir, reset=reset, modules=self.registry.modules)
        self.host = host
        self.ack_journal = ack_journal
        self.servers = {}
        self.mosquitto = self.front = self.pusher = None

    def start(self):
        # Addresses the app stored (pictures, files) name these ports, so each
        # server takes the port it had in the last run when that is free.
        kept = self.kept_ports()
        for role, route in (("terminal", terminal.route), ("community", community.route),
                            ("content", content.route), ("chat", imhttp.route)):
            server = None
            if kept.get(role):
                try:
                    server = Server(role, route(self), self.host, kept[role])
                except OSError:
                    log(f"port {kept[role]} of {role} is taken; another one is picked")
            if server is None:
                server = Server(role, route(self), self.host)
            self.servers[role] = server
            self.state.base_urls[role] = server.url
        for server in self.servers.values():
            server.start()
        self.mosquitto, self.front = broker.start(self.state, self.state.folder / "broker", self.host,
                                                  kept.get("broker", 0), kept.get("push", 0), self.ack_journal)
        ports = {role: server.port for role, server in self.servers.items()}
        ports["broker"] = self.front.port
        ports["push"] = self.mosquitto.port
        write_whole(self.ports_file(), json.dumps(ports, indent=1) + "\n")
        self.pusher = pushserver.Pusher(self.state, self.host, lambda: self.mosquitto.port)
        self.pusher.start()

    def ports_file(self):
        return pathlib.Path(self.state.folder) / "ports.json"

    def kept_ports(self):
        try:
            ports = json.loads(self.ports_file().read_text(encoding="utf-8"))
        except (OSError, ValueError):
            return {}
        if not isinstance(ports, dict):
            return {}
        return {role: port for role, port in ports.items() if isinstance(port, int) and 1024 <= port <= 65535}

    def addresses(self):
        urls = {role: server.url for role, server in self.servers.items()}
        urls["store"] = urls["content"]
        # The kit signs in at the messaging service's HTTP API, which also
        # answers as the chat platform server.
        urls["im_http"] = urls["chat"]
        urls["broker"] = f"mqtt://{self.host}:{self.front.port}"
        # Pushed notices come straight from mosquitto (pushserver.py).
        urls["push"] = f"mqtt://{self.host}:{self.mosquitto.port}"
        # The space server's disk service is answered by the community server.
        urls["space"] = urls["community"]
        # The reward commands' full terminal address; the positions server's
        # queries are answered by the content server.
        urls["rewards"] = urls["terminal"]
        urls["positions"] = urls["content"]
        return urls

    def environment(self):
        return {f"VARI_ZIDU_{role.upper()}_URL": url for role, url in self.addresses().items()}

    def stop(self):
        if self.pusher:
            self.pusher.stop()
        if self.front:
            self.front.stop()
        if self.mosquitto:
            self.mosquitto.stop()
        for server in self.servers.values():
            server.stop()


def accounts_text():
    lines = ["Seeded accounts (password %s for all):" % SEED_PASSWORD,
             f"  teacher  {TEACHER['login_name']:<12} {TEACHER['name']}"]
    lines += [f"  parent   {p['login_name']:<12} {p['name']} (child {p['child_name']})" for p in PARENTS]
    return "\n".join(lines)


def write_whole(path, text):
    temporary = pathlib.Path(str(path) + ".part")
    temporary.write_text(text, encoding="utf-8")
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state-dir", default=os.environ.get("VZ_BUILD_DIR", str(ROOT / "build")) + "/standin")
    parser.add_argument("--reset", action="store_true", help="start from the seeded state again")
    parser.add_argument("--env-file", help="write the app's VARI_ZIDU_*_URL variables here when ready")
    parser.add_argument("--stop-on-eof", action="store_true", help="stop when standard input ends")
    parser.add_argument("--no-ack-journal", action="store_true",
                        help="the broker keeps acknowledged messages only while mosquitto lives (to measure the cost)")
    options = parser.parse_args()

    service = Service(options.state_dir, reset=options.reset, ack_journal=not options.no_ack_journal)
    stopping = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopping.set())
    signal.signal(signal.SIGINT, lambda *_: stopping.set())
    try:
        service.start()
    except Exception as error:
        log(f"standin: cannot start: {reason(error)}")
        service.stop()
        return 1
    if options.stop_on_eof:
        threading.Thread(target=lambda: (sys.stdin.read(), stopping.set()), daemon=True).start()
    if options.env_file:
        write_whole(options.env_file, "".join(f"{k}={v}\n" for k, v in service.environment().items()))
    print(accounts_text(), flush=True)
    print("standin ready " + json.dumps(service.addresses()), flush=True)
    log(f"standin: state in {service.state.folder}")
    while not stopping.wait(0.5):
        pass
    log("standin: stopping")
    service.stop()
    if options.env_file:
        pathlib.Path(options.env_file).unlink(missing_ok=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
