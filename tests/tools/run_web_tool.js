#!/usr/bin/env node
// Runs the web vitrelle-model as the page does, through its worker script under node's
// worker_threads, on this machine's files: the arguments that name existing regular files
// (from the current directory) go into the request with their bytes, the files of the
// reply are written back at their paths, stdout and stderr are passed on, and the exit
// code is the tool's (-1 from the worker becomes 125). A run that takes longer than
// --wait seconds ends its worker (exit 124), as the page's caller does.
//
// Usage: run_web_tool.js PAGE_DIR [--wait SECONDS] -- TOOL_ARGS...
// VITRELLE_MODEL_TEST_FAULT, when set, goes into the request's environment.
'use strict';
const fs = require('fs');
const path = require('path');
const {Worker} = require('worker_threads');

function usage(message) {
  process.stderr.write(`run_web_tool.js: ${message}\nusage: run_web_tool.js PAGE_DIR [--wait SECONDS] -- TOOL_ARGS...\n`);
  process.exit(2);
}

const argv = process.argv.slice(2);
const dashes = argv.indexOf('--');
if (dashes < 1) usage('no PAGE_DIR or no --');
const page = argv[0];
let wait = 600;
for (let i = 1; i < dashes; ++i) {
  if (argv[i] === '--wait' && i + 1 < dashes && Number(argv[i + 1]) > 0) wait = Number(argv[++i]);
  else usage(`unknown option ${argv[i]}`);
}
const args = argv.slice(dashes + 1);
const cwd = process.cwd();

const files = {};
for (const arg of args) {
  const full = path.resolve(cwd, arg);
  try {
    if (fs.statSync(full).isFile()) files[full] = new Uint8Array(fs.readFileSync(full));
  } catch (e) {
    // not a file here: the tool says so
  }
}
const request = {args, cwd, files};
if (process.env.VITRELLE_MODEL_TEST_FAULT) request.env = {VITRELLE_MODEL_TEST_FAULT: process.env.VITRELLE_MODEL_TEST_FAULT};

const worker = new Worker(path.join(page, 'vitrelle-model-worker.js'));
const timer = setTimeout(() => {
  worker.terminate();
  process.stderr.write(`run_web_tool.js: no answer in ${wait} seconds; worker ended\n`);
  process.exitCode = 124;
}, wait * 1000);
worker.once('error', (e) => {
  clearTimeout(timer);
  process.stderr.write(`run_web_tool.js: the worker failed: ${e && e.message}\n`);
  process.exitCode = 125;
});
worker.once('message', (reply) => {
  clearTimeout(timer);
  worker.terminate();
  for (const [name, bytes] of Object.entries(reply.files)) {
    fs.mkdirSync(path.dirname(name), {recursive: true});
    fs.writeFileSync(name, bytes);
  }
  process.stdout.write(reply.stdout);
  process.stderr.write(reply.stderr);
  process.exitCode = reply.code === -1 ? 125 : reply.code;
});
worker.postMessage(request);
