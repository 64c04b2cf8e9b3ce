"""Starting a built wcsd on a free loopback port for a test run, and stopping it again."""
import json
import os
import re
import select
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

LISTENING = re.compile(r"listening on (http://[^/\s]+)/")


class WcsdError(Exception):
    pass


class Wcsd:
    """Context manager: wcsd --port 0 [--config FILE], with its own registry file."""

    def __init__(self, binary, config=None, start_timeout=120.0, extra_args=()):
        self.binary, self.config = binary, config
        self.start_timeout = start_timeout
        self.extra_args = list(extra_args)
        self.proc, self.base, self._tmp = None, None, None

    def __enter__(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="wcsd-conformance-")
        env = dict(os.environ, WCSD_REGISTRY=os.path.join(self._tmp.name, "registry.json"))
        args = [self.binary, "--port", "0"] + (["--config", self.config] if self.config else [])
        self.proc = subprocess.Popen(args + self.extra_args, stdout=subprocess.PIPE,
                                     stderr=open(os.path.join(self._tmp.name, "stderr.log"), "wb"),
                                     env=env, start_new_session=True)
        deadline = time.monotonic() + self.start_timeout
        line = b""
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise WcsdError(f"wcsd exited with {self.proc.returncode} before listening: "
                                f"{self.stderr_tail()}")
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.5)
            if ready:
                line = self.proc.stdout.readline()
                m = LISTENING.search(line.decode("utf-8", "replace"))
                if m:
                    self.base = m.group(1).replace("0.0.0.0", "127.0.0.1")
                    return self
                if not line:
                    continue
        self.__exit__(None, None, None)
        raise WcsdError(f"wcsd printed no 'listening on' line within {self.start_timeout:g} s "
                        f"(last: {line!r})")

    def get(self, path_and_query, timeout=60):
        """(status, headers, body) of a GET of the path and query on the server; HTTP errors
        are answers too."""
        try:
            with urllib.request.urlopen(self.base + path_and_query, timeout=timeout) as response:
                return response.status, dict(response.headers), response.read()
        except urllib.error.HTTPError as error:
            return error.code, dict(error.headers), error.read()

    def stderr_tail(self, limit=2000):
        try:
            with open(os.path.join(self._tmp.name, "stderr.log"), "rb") as handle:
                return handle.read()[-limit:].decode("utf-8", "replace")
        except OSError:
            return ""

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)
        if self.proc and self.proc.stdout:
            self.proc.stdout.close()
        if self._tmp:
            self._tmp.cleanup()

    def services(self):
        """Service names from the configuration file, else from the index page's links."""
        names = services_of_config(self.config) if self.config else []
        if names:
            return names
        try:
            with urllib.request.build_opener(urllib.request.ProxyHandler({})).open(
                    self.base + "/", timeout=30) as answer:
                page = answer.read(1 << 20).decode("utf-8", "replace")
        except OSError as error:
            raise WcsdError(f"index page {self.base}/: {error}")
        found = []
        for name in re.findall(r"/wcs/([^?\"'<>/\s]+)", page):
            name = urllib.request.unquote(name)
            if name not in found:
                found.append(name)
        return found


def _services_in_config(path):
    """The configuration's services (a list, or a mapping by name), or [] when unreadable."""
    try:
        with open(path, encoding="utf-8") as handle:
            config = json.load(handle)
    except (OSError, ValueError):
        return []
    return config.get("services", []) if isinstance(config, dict) else []


def services_of_config(path):
    services = _services_in_config(path)
    if isinstance(services, dict):
        return list(services)
    return [s["name"] for s in services if isinstance(s, dict) and "name" in s]


def cube_services_of_config(path):
    """Names of the image services over a netCDF cube (image.multidimensional)."""
    services = _services_in_config(path)
    if isinstance(services, dict):
        return []
    return [s["name"] for s in services
            if isinstance(s, dict) and isinstance(s.get("image"), dict) and "multidimensional" in s["image"]]


def rasters_of_config(path):
    """(name, path) of every raster file the configuration names (under its file stem, and under
    the name of the map layer that shows it), for pixel comparisons."""
    try:
        with open(path, encoding="utf-8") as handle:
            config = json.load(handle)
    except (OSError, ValueError):
        return []
    base = os.path.dirname(os.path.abspath(path))
    found = []

    def walk(node):
        if isinstance(node, dict):
            # A map layer publishes its raster under the layer's name.
            if isinstance(node.get("name"), str) and isinstance(node.get("path"), str):
                full = node["path"] if os.path.isabs(node["path"]) else os.path.join(base,
                                                                                     node["path"])
                if os.path.isfile(full):
                    found.append((node["name"], full))
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)
        elif isinstance(node, str) and node:
            full = node if os.path.isabs(node) else os.path.join(base, node)
            files = [full] if os.path.isfile(full) else (
                sorted(os.path.join(full, f) for f in os.listdir(full))
                if os.path.isdir(full) else [])
            for path in files:
                if re.search(r"\.(tif|tiff)$", path, re.I):
                    found.append((os.path.splitext(os.path.basename(path))[0], path))
    walk(config)
    return list(dict.fromkeys(found))


PATH_KEYS = {"root", "folder", "path", "registry", "multidimensional", "file"}


def eo_variant(config_path, folder):
    """A copy of a configuration, written into folder, with the Earth-observation profile on in
    every service and its relative paths made absolute; returns the copy's path."""
    with open(config_path, encoding="utf-8") as handle:
        config = json.load(handle)
    base = os.path.dirname(os.path.abspath(config_path))

    def absolute(node):
        if isinstance(node, dict):
            for key, value in node.items():
                if key in PATH_KEYS and isinstance(value, str) and not os.path.isabs(value):
                    node[key] = os.path.join(base, value)
                else:
                    absolute(value)
        elif isinstance(node, list):
            for value in node:
                absolute(value)
    absolute(config)
    for service in config.get("services", []):
        service.setdefault("properties", {})["SupportEOProfile"] = "true"
    path = os.path.join(folder, "wcsd-eo.json")
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(config, handle, indent=1)
    return path
