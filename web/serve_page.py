#!/usr/bin/env python3
"""Serves the built page folder on 127.0.0.1, as ./web.sh does: each file
with its type, and its gzip (NAME.gz, made by the build) with
Content-Encoding: gzip to a browser that takes gzip. A port that is taken
is said in one line and the next free one is used.
Usage: serve_page.py FOLDER PORT"""
import errno
import http.server
import os
import sys

TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
         '.wasm': 'application/wasm', '.json': 'application/json', '.data': 'application/octet-stream'}
TRIES = 20


class PageHandler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        packed = path + '.gz'
        takes_gzip = 'gzip' in self.headers.get('Accept-Encoding', '')
        if not os.path.isfile(path) or not takes_gzip or not os.path.isfile(packed):
            return super().send_head()
        body = open(packed, 'rb')
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(os.path.splitext(path)[1], 'application/octet-stream'))
        self.send_header('Content-Encoding', 'gzip')
        self.send_header('Content-Length', str(os.fstat(body.fileno()).st_size))
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Cache-Control', 'no-cache')
        self.end_headers()
        return body

    def guess_type(self, path):
        return TYPES.get(os.path.splitext(path)[1]) or super().guess_type(path)

    def log_message(self, format, *args):
        pass  # one line per request would bury the URL


def main():
    folder, port = sys.argv[1], int(sys.argv[2])
    handler = lambda *args, **kwargs: PageHandler(*args, directory=folder, **kwargs)
    for candidate in range(port, port + TRIES):
        try:
            server = http.server.ThreadingHTTPServer(('127.0.0.1', candidate), handler)
            break
        except OSError as error:
            if error.errno != errno.EADDRINUSE:
                sys.exit(f'web.sh: cannot serve on port {candidate}: {error.strerror}')
            print(f'web.sh: port {candidate} is taken (something else serves there); trying {candidate + 1}'
                  if candidate + 1 < port + TRIES else
                  f'web.sh: ports {port} to {candidate} are all taken: name another with --port N', flush=True)
    else:
        sys.exit(1)
    print(f'Velunda in the browser: http://127.0.0.1:{candidate}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
