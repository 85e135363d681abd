// The page after its first frame: the rest of the data (the models and pictures the first
// frame does not need) and the service worker that keeps the page for offline use.
//
// The first data package (vitrelle.data, loaded before the program starts) holds what the
// first frame reads and /vitrelle-more.json, the list of the files in the second package
// (vitrelle-more.HASH.data: one deflate stream of the files one after the other, a model
// text as its numbers, cmake/web-page.py). After the first frame the page fetches that
// package, inflates it as it comes (DecompressionStream) and writes each file into the run
// folder as soon as its last byte is in. Until then the file is "arriving": the program's file calls ask
// Module.vitrelleArriving(path) and wait while it says yes (the backend's arrivals.cpp), and
// the page says what it is loading. If the download fails or stalls (no byte for a minute),
// nothing is arriving any more and the page says why; the files that did not come are
// then missing. A model the program was waiting for is given up: the first question about
// it after the failure is answered no, and the program, finding no file, keeps the model
// it shows. Any later question about a missing file (the user chooses that model again)
// sets the download going once more, for every file still missing, and the file is
// arriving again.
//
// Once the rest is in, the page is kept for offline use: on a first visit the bytes the page
// fetched itself (the program, the two data packages) are handed to the service worker,
// checked against the build's list (vitrelle-files.js), so that it downloads only the
// files the page did not; a newer build found on the server is kept beside this one and
// the page offers it ("New version: Reload"), never changing its own version meanwhile.
//
// Test hooks on window.vitrelle: arriving (files still on their way), moreError (why the
// rest did not come, until it is asked for again), moreStallMs (set by a test before the
// download starts: how long it may go without a byte; a minute when unset), serviceWorker ("registered" or the reason it is not), newVersion
// (true once a newer build is kept and waits), firstFrameAt (performance.now() of the
// first frame).
'use strict';
(function() {
  var Module = window.Module;
  var hooks = window.vitrelle;
  if (!Module || !hooks) return;
  var ROOT = '/vitrelle';
  var INDEX = '/vitrelle-more.json';
  var STALL_MS = 60000;
  var stallMs = function() { return hooks.moreStallMs || STALL_MS; };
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
    // pending: still on their way; missing: given up with a failed download; asked: the
    // frame each pending file was last asked about; told: the missing files the program
    // was waiting for when the download failed, and the frame it failed in.
    more = {data: null, size: 0, files: [], pending: new Set(), received: 0, running: false,
            missing: new Set(), asked: new Map(), told: new Set(), failedAt: 0};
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
  // asking: the program asks whether to wait for the file (FileArriving), not a file call
  // about to use it; only such a question sets a failed download going again.
  Module.vitrelleArriving = function(path, asking) {
    var m = index();
    var full = normalise(path);
    if (m.missing.has(full)) {
      if (!asking) return false;
      // The program polls once a frame for the model it waits for: its first question
      // after the failure, in the next frames, is the one that learns the file is not
      // coming. Any other is a new choice.
      if (m.told.delete(full) && hooks.frames <= m.failedAt + 2) return false;
      fetchAgain();
    }
    if (!m.pending.has(full)) return false;
    m.asked.set(full, hooks.frames);
    named = full;
    say('Loading ' + hooks.fileTitle(full.slice(ROOT.length + 1)) + '\u2026' + percent());
    return true;
  };

  // Whether a file is among those still on their way, without a line or a new download:
  // the program keeps the textures of later models waiting this way.
  Module.vitrelleComing = function(path) {
    return index().pending.has(normalise(path));
  };

  function failed(why) {
    var m = more;
    m.told.clear();
    m.pending.forEach(function(full) {
      m.missing.add(full);
      if (m.asked.get(full) >= hooks.frames - 1) m.told.add(full);
    });
    m.failedAt = hooks.frames;
    m.pending.clear();
    m.asked.clear();
    hooks.arriving = 0;
    hooks.moreError = why;
    var waited = named && m.told.has(named) ? hooks.fileTitle(named.slice(ROOT.length + 1)) : null;
    named = null;
    say(waited ? waited.charAt(0).toUpperCase() + waited.slice(1) + ' could not be downloaded (' + why +
                 '); the model shown stays. Choose it again to try once more.'
               : 'The other models could not be downloaded (' + why + '); choosing one tries again.');
  }

  // Every missing file on its way again, in a new download of the package.
  function fetchAgain() {
    var m = more;
    if (m.running) return;
    m.missing.forEach(function(full) { m.pending.add(full); });
    m.missing.clear();
    m.told.clear();
    m.received = 0;
    hooks.moreError = null;
    fetchRest();
  }

  // Writes every file whose bytes are all in, in the package's order.
  function writeArrived(bytes, state) {
    var stored = function(f) { return f.numbers || f.size; };
    while (state.next < more.files.length && state.offset + stored(more.files[state.next]) <= more.received) {
      var f = more.files[state.next];
      if (more.pending.has(f.full)) {
        var body = bytes.subarray(state.offset, state.offset + stored(f));
        Module.FS.mkdirTree(f.full.slice(0, f.full.lastIndexOf('/')));
        Module.FS.writeFile(f.full, f.numbers ? hooks.numbersText(body, f.size) : body);
        more.pending.delete(f.full);
        if (f.full === named) {
          named = null;
          say('');
        }
      }
      state.offset += stored(f);
      ++state.next;
    }
    hooks.arriving = more.pending.size;
  }

  async function fetchRest() {
    var m = index();
    if (!m.data || !m.pending.size) return;
    var control = new AbortController();
    var stall = null;
    var limit = stallMs();
    var watch = function() {
      clearTimeout(stall);
      stall = setTimeout(function() { control.abort(); }, limit);
    };
    m.running = true;
    hooks.arriving = m.pending.size;
    try {
      watch();
      var response = await fetch(m.data, {signal: control.signal});
      if (!response.ok) throw new Error(m.data + ': HTTP ' + response.status);
      var bytes = new Uint8Array(m.size);
      var state = {next: 0, offset: 0};
      // The bytes as they came are kept for the offline copy; the inflated ones are the files.
      var sent = response.body.tee();
      var packed = [];
      var packedLength = 0;
      var keep = sent[0].getReader();
      var kept = (async function() {
        for (;;) {
          var part = await keep.read();
          if (part.done) return;
          watch();
          packed.push(part.value);
          packedLength += part.value.length;
        }
      })();
      kept.catch(function() { /* the inflating side says why */ });
      var reader = sent[1].pipeThrough(new DecompressionStream('deflate')).getReader();
      for (;;) {
        var chunk = await reader.read();
        if (chunk.done) break;
        if (m.received + chunk.value.length > m.size) throw new Error(m.data + ': longer than its list says');
        bytes.set(chunk.value, m.received);
        m.received += chunk.value.length;
        writeArrived(bytes, state);
      }
      await kept;
      if (m.received !== m.size) throw new Error(m.data + ': ' + m.received + ' of ' + m.size + ' bytes');
      if (hooks.fetched) {
        var whole = new Uint8Array(packedLength);
        packed.reduce(function(at, part) { whole.set(part, at); return at + part.length; }, 0);
        hooks.fetched[m.data] = whole;
      }
      say('');
    } catch (e) {
      failed(control.signal.aborted ? 'no data for ' + limit / 1000 + '\u00a0s' : e.message);
    } finally {
      clearTimeout(stall);
      m.running = false;
    }
  }

  // The model tool (vitrelle-model.data: its JS and WebAssembly, deflated), fetched once
  // after the rest of the data and handed to each import's worker
  // (Module.vitrelleToolReady: a promise of {script, code}, or of null when the download
  // failed, and the worker fetches it itself). The bytes as they came go to the offline copy.
  var TOOL = 'vitrelle-model.data';
  var toolArrived = null;
  var toolFetched = new Promise(function(resolve) { toolArrived = resolve; });
  Module.vitrelleToolReady = toolFetched;
  async function fetchTool() {
    try {
      var response = await fetch(TOOL, {credentials: 'same-origin'});
      if (!response.ok) throw new Error(TOOL + ': HTTP ' + response.status);
      var packed = new Uint8Array(await response.arrayBuffer());
      var stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
      var raw = new Uint8Array(await new Response(stream).arrayBuffer());
      var length = raw.length >= 4 ? new DataView(raw.buffer).getUint32(0, true) : -1;
      if (length < 0 || 4 + length > raw.length) throw new Error(TOOL + ': shorter than its length says');
      if (hooks.fetched) hooks.fetched[TOOL] = packed;
      toolArrived({script: raw.subarray(4, 4 + length), code: raw.subarray(4 + length)});
    } catch (e) {
      console.warn('The model tool could not be loaded here: ' + e.message);
      toolArrived(null);
    }
  }

  // The caches of this folder's build (vitrelle-sw.js names them so).
  var HANDED = 'vitrelle-handed ' + new URL('./', location.href).pathname;
  var build = window.vitrelleFiles || {version: '', files: {}};

  async function sha256(bytes) {
    var digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.prototype.map.call(digest, function(b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('');
  }

  // What this page fetched from the server (not from a kept copy), where its bytes are
  // this build's.
  async function handOver() {
    var fetched = hooks.fetched || {};
    hooks.fetched = null;
    if (navigator.serviceWorker.controller || !window.caches) return;
    var cache = await caches.open(HANDED);
    for (var name in fetched) {
      var want = build.files[name];
      var hash = await sha256(fetched[name]);
      if (want && want.sha256 === hash) {
        await cache.put(name, new Response(fetched[name], {headers: {'X-Vitrelle-SHA256': hash}}));
      }
    }
  }

  function offerNewVersion(registration) {
    var reloading = false;
    var show = function() {
      if (!registration.waiting || !navigator.serviceWorker.controller || document.getElementById('new-version')) return;
      hooks.newVersion = true;
      var line = document.createElement('div');
      line.id = 'new-version';
      line.className = 'status-line top new-version';
      line.setAttribute('role', 'status');
      line.appendChild(document.createTextNode('New version: '));
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = 'Reload';
      button.addEventListener('click', function() {
        reloading = true;
        // The new build came in already (the browser brought it): the reload runs it.
        if (!registration.waiting) return location.reload();
        registration.waiting.postMessage('activate');
        // The new build comes in only when no other page of this one is open.
        setTimeout(function() {
          if (registration.waiting) line.firstChild.textContent = 'New version: close the other pages of Vitrelle, then ';
        }, 2000);
      });
      line.appendChild(button);
      document.body.appendChild(line);
    };
    navigator.serviceWorker.addEventListener('controllerchange', function() { if (reloading) location.reload(); });
    var watch = function(worker) {
      if (worker) worker.addEventListener('statechange', function() { if (worker.state === 'installed') show(); });
    };
    // The browser checks for a newer build by itself after a navigation, so one may already
    // be installing (its updatefound gone by) when the page gets here.
    registration.addEventListener('updatefound', function() { watch(registration.installing); });
    watch(registration.installing);
    show();
  }

  async function keepOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) {
      hooks.serviceWorker = 'not available here';
      return;
    }
    try {
      var before = await navigator.serviceWorker.getRegistration();
      await handOver();
      var registration = await navigator.serviceWorker.register('vitrelle-sw.js');
      hooks.serviceWorker = 'registered';
      offerNewVersion(registration);
      // A page already kept asks the server for a newer build at each visit (offline, the
      // kept one stays); a first registration has just fetched it.
      if (before) await registration.update().catch(function() {});
      // A first visit's page is served by the build it loaded once that is kept, and by
      // no other.
      var worker = registration.installing || registration.waiting || registration.active;
      if (worker && !navigator.serviceWorker.controller) worker.postMessage({claim: build.version});
      if (!registration.installing && !registration.waiting) await caches.delete(HANDED);
    } catch (e) {
      hooks.serviceWorker = hooks.serviceWorker || e.message;
      console.warn('The page cannot be kept for offline use: ' + e.message);
    }
  }

  // postRun comes after main's first turn, which ends with the first frame's swap.
  Module.postRun = [].concat(Module.postRun || [], function() {
    hooks.firstFrameAt = performance.now();
    index();
    fetchRest().then(fetchTool).then(keepOffline);
  });
})();
