// The page after its first frame: the rest of the data (the models and pictures the first
// frame does not need) and the service worker that keeps the page for offline use.
//
// The first data package (vitrelle.data, loaded before the program starts) holds what the
// first frame reads and /vitrelle-more.json, the list of the files in the second package
// (vitrelle-more.HASH.data, the files one after the other). After the first frame the page
// fetches that package and writes each file into the run folder as soon as its last byte
// is in. Until then the file is "arriving": the program's file calls ask
// Module.vitrelleArriving(path) and wait while it says yes (the backend's arrivals.cpp), and
// the page says what it is loading. If the download fails or stalls, nothing is arriving
// any more and the page says why.
//
// Test hooks on window.vitrelle: arriving (files still on their way), moreError (why the
// rest did not come), serviceWorker ("registered" or the reason it is not).
'use strict';
(function() {
  var Module = window.Module;
  var hooks = window.vitrelle;
  if (!Module || !hooks) return;
  var ROOT = '/vitrelle';
  var INDEX = '/vitrelle-more.json';
  var STALL_MS = 60000;
  var more = null;
  var say = hooks.statusLine('arriving', 'bottom');

  function normalise(path) {
    var parts = [];
    (path.charAt(0) === '/' ? path : ROOT + '/' + path).split('/').forEach(function(p) {
      if (p === '..') parts.pop();
      else if (p && p !== '.') parts.push(p);
    });
    return '/' + parts.join('/');
  }

  // The list of the second package's files, read once from the first package.
  function index() {
    if (more) return more;
    more = {data: null, size: 0, files: [], pending: new Set(), received: 0};
    var text = null;
    try { text = Module.FS.readFile(INDEX, {encoding: 'utf8'}); } catch (e) { /* one package only */ }
    if (text) {
      var parsed = JSON.parse(text);
      more.data = parsed.data;
      more.size = parsed.size;
      more.files = parsed.files;
      // A file the query removes (remove=PATH, for trying the program with it missing)
      // stays away.
      var removed = new URLSearchParams(location.search).getAll('remove').map(normalise);
      more.files.forEach(function(f) {
        f.full = ROOT + '/' + f.path;
        f.skip = removed.indexOf(f.full) >= 0;
        if (!f.skip) more.pending.add(f.full);
      });
    }
    hooks.arriving = more.pending.size;
    return more;
  }

  // (A percent sign never stands alone at the start of a line.)
  function percent() {
    return more.size ? ' ' + Math.floor(100 * more.received / more.size) + '\u00a0%' : '';
  }

  // The file the line names: the line goes when it is in.
  var named = null;
  Module.vitrelleArriving = function(path) {
    var m = index();
    var full = normalise(path);
    if (!m.pending.has(full)) return false;
    named = full;
    say('Loading ' + full.slice(ROOT.length + 1) + '\u2026' + percent());
    return true;
  };

  function failed(why) {
    more.pending.clear();
    hooks.arriving = 0;
    hooks.moreError = why;
    say('The other models could not be loaded (' + why + '); reload the page to try again.');
  }

  // Writes every file whose bytes are all in, in the package's order.
  function writeArrived(bytes, state) {
    while (state.next < more.files.length && state.offset + more.files[state.next].size <= more.received) {
      var f = more.files[state.next];
      if (!f.skip) {
        Module.FS.mkdirTree(f.full.slice(0, f.full.lastIndexOf('/')));
        Module.FS.writeFile(f.full, bytes.subarray(state.offset, state.offset + f.size));
        more.pending.delete(f.full);
        if (f.full === named) {
          named = null;
          say('');
        }
      }
      state.offset += f.size;
      ++state.next;
    }
    hooks.arriving = more.pending.size;
  }

  async function fetchRest() {
    var m = index();
    if (!m.data || !m.pending.size) return;
    var control = new AbortController();
    var stall = null;
    var watch = function() {
      clearTimeout(stall);
      stall = setTimeout(function() { control.abort(); }, STALL_MS);
    };
    try {
      watch();
      var response = await fetch(m.data, {signal: control.signal});
      if (!response.ok) throw new Error(m.data + ': HTTP ' + response.status);
      var bytes = new Uint8Array(m.size);
      var state = {next: 0, offset: 0};
      var reader = response.body.getReader();
      for (;;) {
        var chunk = await reader.read();
        if (chunk.done) break;
        watch();
        if (m.received + chunk.value.length > m.size) throw new Error(m.data + ': longer than its list says');
        bytes.set(chunk.value, m.received);
        m.received += chunk.value.length;
        writeArrived(bytes, state);
      }
      if (m.received !== m.size) throw new Error(m.data + ': ' + m.received + ' of ' + m.size + ' bytes');
      say('');
    } catch (e) {
      failed(control.signal.aborted ? 'no data for ' + STALL_MS / 1000 + ' s' : e.message);
    } finally {
      clearTimeout(stall);
    }
  }

  function keepOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) {
      hooks.serviceWorker = 'not available here';
      return;
    }
    navigator.serviceWorker.register('vitrelle-sw.js').then(function(registration) {
      hooks.serviceWorker = 'registered';
      // A page already kept asks the server for a newer version at each visit (offline,
      // the kept one stays).
      registration.update().catch(function() {});
    }, function(e) {
      hooks.serviceWorker = e.message;
      console.warn('The page cannot be kept for offline use: ' + e.message);
    });
  }

  // postRun comes after main's first turn, which ends with the first frame's swap.
  Module.postRun = [].concat(Module.postRun || [], function() {
    index();
    fetchRest();
    keepOffline();
  });
})();
