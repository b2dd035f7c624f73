// Shrinks the browser build's script in place (node web/minify-js.cjs FILE): terser compresses it and
// renames its local names, leaving every global name as it is (the page's own code, the game's exports
// and emscripten's runtime reach each other through them). About a sixth of the script's gzip.
'use strict';
const fs = require('node:fs');
const { minify } = require('terser');

async function main() {
  const file = process.argv[2];
  if (!file) {
    console.error('usage: node web/minify-js.cjs FILE');
    process.exit(2);
  }
  const source = fs.readFileSync(file, 'utf8');
  const result = await minify(source, { ecma: 2020, toplevel: false, compress: { passes: 2 }, mangle: true });
  if (typeof result.code !== 'string' || result.code.length === 0) {
    throw new Error(`terser gave nothing for ${file}`);
  }
  fs.writeFileSync(`${file}.tmp`, result.code);
  fs.renameSync(`${file}.tmp`, file);
}

main().catch((error) => {
  console.error(`minify-js: ${error.message}`);
  process.exit(1);
});
