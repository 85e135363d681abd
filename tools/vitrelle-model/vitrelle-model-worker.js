// vitrelle-model in a worker: one run of the tool per worker, in the worker's own file
// system. The caller makes a Worker (in a page) or a worker_threads Worker (in node) from
// this file, beside vitrelle-model.data (the tool's JS and WebAssembly in one deflate
// stream: a 4-byte little-endian length, that many bytes of JS, then the WebAssembly;
// cmake/web-page.py), and posts one request:
//   {args: [..], cwd: "/abs", files: {"/abs/path": Uint8Array, ..}, env: {NAME: value},
//    streamErrors: true, tool: {script: Uint8Array, code: Uint8Array}}
// tool (optional) is the package already unpacked by the page, which so fetches it once
// for all its workers; without it the worker fetches and unpacks the package itself.
// files holds the files the arguments name (and whatever else the tool should find beside
// them), with their bytes: they are made here (with their folders), and cwd too, before
// main runs with args. The file system takes the given arrays as they are (the caller
// should move them here rather than copy them: a model file may be large); env (optional) adds to the tool's environment. With streamErrors,
// each whole line the tool writes on its error stream is posted at once as
//   {stderrLine: "text\n"}
// (its progress while it runs), and the reply's stderr holds only what came after the
// last whole line. The one reply:
//   {code, stdout, stderr, files: {"/abs/path": Uint8Array}}
// files holds every regular file the run created or changed in the folders of the
// arguments and in cwd (and below them). When the module cannot be loaded, or the tool
// aborts or traps, code is -1 and stderr says why. The caller ends the worker after the
// reply, or when the run takes longer than it will wait: that is the tool's time limit
// for a reader that hangs.
'use strict';

const inNode = typeof importScripts !== 'function' && typeof process === 'object' && !!process.versions?.node;
const PACKAGE = 'vitrelle-model.data';
let post, onRequest, loadFactory, moduleOptions = {};

// The package's two parts: {script, code}.
function unpacked(raw) {
  const length = raw.length >= 4 ? new DataView(raw.buffer, raw.byteOffset, raw.byteLength).getUint32(0, true) : -1;
  if (length < 0 || 4 + length > raw.length) throw new Error(`${PACKAGE}: shorter than its length says`);
  return {script: raw.subarray(4, 4 + length), code: raw.subarray(4 + length)};
}

if (inNode) {
  const {parentPort} = require('worker_threads');
  const path = require('path');
  post = (message, transfer) => parentPort.postMessage(message, transfer);
  onRequest = (handler) => parentPort.once('message', handler);
  loadFactory = async () => {
    const tool = unpacked(require('zlib').inflateSync(require('fs').readFileSync(path.join(__dirname, PACKAGE))));
    // Node's fetch takes no plain file path: the module gets its code here.
    moduleOptions = {wasmBinary: tool.code};
    const module = {exports: {}};
    const file = path.join(__dirname, 'vitrelle-model.js');
    new Function('module', 'exports', 'require', '__dirname', '__filename', new TextDecoder().decode(tool.script))(
        module, module.exports, require, __dirname, file);
    return module.exports;
  };
} else {
  post = (message, transfer) => self.postMessage(message, transfer);
  onRequest = (handler) => { self.onmessage = (event) => { self.onmessage = null; handler(event.data); }; };
  loadFactory = async (given) => {
    let tool = given;
    if (!tool) {
      const response = await fetch(PACKAGE);
      if (!response.ok) throw new Error(`${PACKAGE}: HTTP ${response.status}`);
      tool = unpacked(new Uint8Array(await new Response(
          response.body.pipeThrough(new DecompressionStream('deflate'))).arrayBuffer()));
    }
    // The code as bytes: the runtime compiles them and reads its error addresses from them.
    moduleOptions = {wasmBinary: tool.code};
    importScripts(URL.createObjectURL(new Blob([tool.script], {type: 'text/javascript'})));
    return self.VitrelleModel;
  };
}

// "/a/b/../c" against "/x" -> "/a/c"; a relative path is taken from base.
function resolvePath(base, path) {
  const parts = [];
  for (const part of (path.startsWith('/') ? path : base + '/' + path).split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return '/' + parts.join('/');
}

function parentOf(path) {
  const cut = path.lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

// Every regular file at or below dir, by absolute path.
function regularFiles(FS, dir, into) {
  let names;
  try {
    names = FS.readdir(dir);
  } catch (e) {
    return into;
  }
  for (const name of names) {
    if (name === '.' || name === '..') continue;
    const path = dir === '/' ? '/' + name : dir + '/' + name;
    let mode;
    try {
      mode = FS.lstat(path).mode;
    } catch (e) {
      continue;
    }
    if (FS.isDir(mode)) regularFiles(FS, path, into);
    else if (FS.isFile(mode)) into.add(path);
  }
  return into;
}

// What tells a file as it was before the run from one the run changed, without a copy of
// its bytes: the file system's node (a file written anew, as the tool's writes are, by a
// temporary file renamed into place, is a new node), its bytes' array, size and time.
function look(FS, path) {
  const node = FS.lookupPath(path).node;
  const stat = FS.stat(path);
  return {node, contents: node.contents, size: stat.size, mtime: stat.mtime.getTime()};
}

function unchanged(a, b) {
  return !!a && a.node === b.node && a.contents === b.contents && a.size === b.size && a.mtime === b.mtime;
}

function describe(error) {
  if (error && error.message) return error.message;
  return String(error);
}

async function run(request) {
  const args = (request.args || []).map(String);
  const cwd = resolvePath('/', request.cwd || '/');
  const given = request.files || {};
  const out = [], err = [];
  // A whole line of the error stream goes at once when the caller follows the run.
  const onErrorByte = (byte) => {
    if (byte === null) return;
    err.push(byte);
    if (byte === 10 && request.streamErrors) {
      post({stderrLine: new TextDecoder().decode(new Uint8Array(err))}, []);
      err.length = 0;
    }
  };
  let Module;
  try {
    const factory = await loadFactory(request.tool);
    Module = await factory({
      ...moduleOptions,
      noInitialRun: true,
      // The tool's exit comes back here instead of ending the worker.
      quit: (status, toThrow) => { throw toThrow; },
      print: () => {},
      printErr: () => {},
      preRun: [(M) => {
        // Byte streams, so that the text comes back exactly as the tool wrote it.
        M.FS.init(null, (byte) => { if (byte !== null) out.push(byte); }, onErrorByte);
        Object.assign(M.ENV, request.env || {});
      }],
    });
  } catch (e) {
    return {code: -1, stdout: '', stderr: 'vitrelle-model: cannot load the tool: ' + describe(e) + '\n', files: {}};
  }
  const FS = Module.FS;
  const before = new Map();
  try {
    FS.mkdirTree(cwd);
    for (const [name, bytes] of Object.entries(given)) {
      const path = resolvePath(cwd, name);
      FS.mkdirTree(parentOf(path));
      FS.writeFile(path, bytes, {canOwn: true});
      before.set(path, look(FS, path));
    }
    FS.chdir(cwd);
  } catch (e) {
    return {code: -1, stdout: '', stderr: 'vitrelle-model: cannot lay out the files: ' + describe(e) + '\n', files: {}};
  }

  let code, failure = '';
  try {
    code = Module.callMain(args);
  } catch (e) {
    code = -1;
    failure = 'vitrelle-model: the tool stopped: ' + describe(e) + '\n';
  }
  const decode = (bytes) => new TextDecoder().decode(new Uint8Array(bytes));
  const reply = {code, stdout: decode(out), stderr: decode(err) + failure, files: {}};

  // The folders the run may have written in: cwd, and each argument's folder (and the
  // argument itself where it is a folder, as --data is).
  const folders = new Set([cwd]);
  for (const arg of args) {
    if (arg === '') continue;
    const path = resolvePath(cwd, arg);
    folders.add(parentOf(path));
    try {
      if (FS.isDir(FS.stat(path).mode)) folders.add(path);
    } catch (e) {
      // not there
    }
  }
  const found = new Set();
  for (const folder of folders) regularFiles(FS, folder, found);
  const transfer = [];
  for (const path of found) {
    let bytes;
    try {
      if (unchanged(before.get(path), look(FS, path))) continue;
      bytes = FS.readFile(path);
    } catch (e) {
      continue;
    }
    reply.files[path] = bytes;
    transfer.push(bytes.buffer);
  }
  return {reply, transfer};
}

onRequest((request) => {
  run(request).then(
      (result) => result.reply ? post(result.reply, result.transfer) : post(result, []),
      (e) => post({code: -1, stdout: '', stderr: 'vitrelle-model: ' + describe(e) + '\n', files: {}}, []));
});
