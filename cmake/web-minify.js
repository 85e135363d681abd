// Writes one of the page's scripts or its style sheet made smaller for the download: terser
// shortens a script's local names and drops the comments and the white space; what the
// script does, and every name another script or the program reaches (globals, properties),
// stays as it is. A style sheet (.css) loses its comments and white space to clean-css,
// its rules as they are (level 1: no rule is merged or moved).
//
//   node web-minify.js IN OUT
'use strict';
const fs = require('fs');
const path = require('path');

function library(name, pkg) {
  for (const where of [name, `/usr/share/nodejs/${name}`]) {
    try {
      return require(where);
    } catch (e) {
      if (e.code !== 'MODULE_NOT_FOUND' || !String(e.message).includes(`'${where}'`)) throw e;
    }
  }
  console.error(`web-minify.js: ${name}: not found (the package ${pkg}, scripts/install-deps.sh web)`);
  process.exit(1);
}

const terser = () => library('terser', 'node-terser');

function minifyStyle(input, code) {
  const CleanCSS = library('clean-css', 'node-clean-css');
  const made = new CleanCSS({level: 1}).minify(code);
  if (made.errors.length) {
    console.error(`web-minify.js: ${input}: ${made.errors[0]}`);
    process.exit(1);
  }
  return made.styles;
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
  if (input.endsWith('.css')) {
    write(output, minifyStyle(input, code));
    return;
  }
  let made;
  try {
    made = await terser().minify(code, {compress: true, mangle: true, ecma: 2020});
  } catch (e) {
    console.error(`web-minify.js: ${input}: ${e.message}${e.line ? ` (line ${e.line})` : ''}`);
    process.exit(1);
  }
  write(output, made.code);
}

function write(output, text) {
  const tmp = `${output}.tmp`;
  fs.mkdirSync(path.dirname(output), {recursive: true});
  fs.writeFileSync(tmp, text + '\n');
  fs.renameSync(tmp, output);
}

main();
