// Serves the browser build's static site on 127.0.0.1, compressed as a web host would serve it.
//   node web/serve.mjs --root build/web/site [--port 8080]
// Prints the site's URL once it listens. Used by scripts/web and by the browser test.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { gzipSync } from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
  '.ttf': 'font/ttf',
};
// As the build precompresses them (cmake/web/Precompress.cmake): a language's catalogue (.mo) and fonts too.
const COMPRESSED = new Set(['.html', '.js', '.mjs', '.wasm', '.data', '.json', '.webmanifest', '.css', '.mo', '.ttf']);

export function startServer(root, port = 0) {
  const base = resolve(root);
  const cache = new Map();
  const server = createServer(async (request, response) => {
    try {
      const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
      let file = normalize(join(base, path));
      // Nothing outside the site is served.
      if (file !== base && !file.startsWith(base + sep)) {
        response.writeHead(403).end();
        return;
      }
      if ((await stat(file).catch(() => null))?.isDirectory()) file = join(file, 'index.html');
      const ext = extname(file);
      let body = await readFile(file);
      const headers = { 'Content-Type': TYPES[ext] || 'application/octet-stream', 'Cache-Control': 'no-cache' };
      if (COMPRESSED.has(ext) && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        // The build's own gzip copy where it made one and the file has not changed since (as a host
        // serving precompressed files would), so that no request waits while the server compresses a
        // large file; else compressed once here.
        const key = file + ':' + body.length;
        if (!cache.has(key)) {
          const copy = await stat(file + '.gz').catch(() => null);
          const fresh = copy && copy.mtimeMs >= (await stat(file)).mtimeMs;
          cache.set(key, fresh ? await readFile(file + '.gz') : gzipSync(body, { level: 9 }));
        }
        body = cache.get(key);
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
  };
  const root = option('--root', 'build/web/site');
  const port = Number(option('--port', '8080'));
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`serve.mjs: --port ${option('--port')} is not a port number`);
    process.exit(2);
  }
  const server = await startServer(root, port);
  console.log(`Bottleline is served at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
}
