// Writes one of the page's scripts made smaller for the download: terser shortens its
// local names and drops the comments and the white space; what the script does, and every
// name another script or the program reaches (globals, properties), stays as it is.
//
//   node web-minify.js IN OUT
'use strict';
const fs = require('fs');
const path = require('path');

function terser() {
  for (const where of ['terser', '/usr/share/nodejs/terser']) {
    try {
      return require(where);
    } catch (e) {
      if (e.code !== 'MODULE_NOT_FOUND') throw e;
    }
  }
  console.error('web-minify.js: terser: not found (the package node-terser, scripts/install-deps.sh web)');
  process.exit(1);
}

async function main() {
  const [input, output] = process.argv.slice(2);
  if (!input || !output || process.argv.length !== 4) {
    console.error('usage: web-minify.js IN OUT');
    process.exit(2);
  }
  let code;
  try {
    code = fs.readFileSync(input, 'utf8');
  } catch (e) {
    console.error(`web-minify.js: ${input}: ${e.message}`);
    process.exit(1);
  }
  let made;
  try {
    made = await terser().minify(code, {compress: true, mangle: true, ecma: 2020});
  } catch (e) {
    console.error(`web-minify.js: ${input}: ${e.message}${e.line ? ` (line ${e.line})` : ''}`);
    process.exit(1);
  }
  const tmp = `${output}.tmp`;
  fs.mkdirSync(path.dirname(output), {recursive: true});
  fs.writeFileSync(tmp, made.code + '\n');
  fs.renameSync(tmp, output);
}

main();
