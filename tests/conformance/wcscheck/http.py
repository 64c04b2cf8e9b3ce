"""A small HTTP client with a request budget, a timeout and a cache of GET answers."""
import socket
import time
import urllib.error
import urllib.parse
import urllib.request
from dataclasses import dataclass

from .outcome import Fail, NotImplementedByEndpoint, Skip

MAX_BODY = 256 * 1024 * 1024


@dataclass
class Response:
    url: str
    status: int
    headers: dict
    body: bytes
    method: str = "GET"

    @property
    def content_type(self):
        return self.headers.get("content-type", "")

    @property
    def media_type(self):
        return self.content_type.split(";")[0].strip().lower()

    def describe(self):
        return f"{self.method} {self.url} -> HTTP {self.status}, {len(self.body)} bytes, " \
               f"Content-Type {self.content_type or '(none)'}"


class EndpointUnreachable(Fail):
    pass


class Client:
    def __init__(self, base_url, timeout=60.0, max_requests=1500):
        self.base_url = base_url
        self.timeout = timeout
        self.max_requests = max_requests
        self.count = 0
        self.unreachable = None
        self._cache = {}
        # Proxies from the environment must never see these requests.
        self._opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def url_for(self, query):
        if isinstance(query, (list, tuple)):
            query = "&".join(f"{urllib.parse.quote(str(k), safe='')}="
                             f"{urllib.parse.quote(str(v), safe=':/,()*')}" for k, v in query)
        if not query:
            return self.base_url
        sep = "&" if "?" in self.base_url else "?"
        if self.base_url.endswith("?") or self.base_url.endswith("&"):
            sep = ""
        return self.base_url + sep + query

    def get(self, query):
        url = self.url_for(query)
        if url not in self._cache:
            self._cache[url] = self._fetch(urllib.request.Request(url, method="GET"), "GET")
        return self._cache[url]

    def get_absolute(self, url):
        """A URL the endpoint handed out (a stored result), with the same budget and timeout."""
        if not url.startswith(("http://", "https://")):
            raise Fail(f"not an http URL: {url!r}")
        # Only the endpoint's own host is contacted, whatever a document points at.
        own, other = urllib.parse.urlsplit(self.base_url), urllib.parse.urlsplit(url)
        if (own.scheme, own.netloc) != (other.scheme, other.netloc):
            raise Fail(f"{url} is not on the endpoint's host {own.scheme}://{own.netloc}")
        if url not in self._cache:
            self._cache[url] = self._fetch(urllib.request.Request(url, method="GET"), "GET")
        return self._cache[url]

    def post(self, body, content_type="text/xml"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        req = urllib.request.Request(self.base_url, data=body, method="POST",
                                     headers={"Content-Type": content_type})
        return self._fetch(req, "POST")

    def _fetch(self, req, method):
        if self.unreachable:
            raise EndpointUnreachable(self.unreachable)
        if self.count >= self.max_requests:
            raise Skip(f"request budget of {self.max_requests} requests exhausted")
        self.count += 1
        started = time.monotonic()
        try:
            with self._opener.open(req, timeout=self.timeout) as answer:
                return Response(req.full_url, answer.status, _headers(answer.headers),
                                answer.read(MAX_BODY), method)
        except urllib.error.HTTPError as error:
            body = error.read(MAX_BODY) if error.fp else b""
            return Response(req.full_url, error.code, _headers(error.headers), body, method)
        except (socket.timeout, TimeoutError):
            raise Fail(f"{method} {req.full_url}: no answer within {self.timeout:g} s "
                       f"(after {time.monotonic() - started:.1f} s)")
        except (urllib.error.URLError, ConnectionError, OSError) as error:
            reason = getattr(error, "reason", error)
            self.unreachable = f"endpoint unreachable: {reason}"
            raise EndpointUnreachable(self.unreachable)


def _headers(message):
    return {k.lower(): v for k, v in message.items()} if message else {}


def require_answer(resp, what):
    """Ends the check as not implemented when the endpoint answered with a placeholder."""
    if resp.status in (500, 501):
        raise NotImplementedByEndpoint(f"{what}: HTTP {resp.status}")
    if not resp.body:
        raise NotImplementedByEndpoint(f"{what}: empty body, HTTP {resp.status}")
    return resp
