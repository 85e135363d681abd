// A link that shows a model: index.html?model=URL. The page fetches the file (http or https
// only; from the page's own server, or from one that lets other sites read it) while the
// program loads, with a line saying how far it has come, and hands it to the program once
// the first frame is drawn, as one file named by the URL's last path part: it is then
// shown as a dropped file is (window.vitrelle.handFiles). When it cannot be had (no such
// file, no network, the other server refusing, too large for the model tool or for the
// device) the page's dialog says why and the start model stays; a file that is no model
// gets the program's own box. The page holds one copy of the file: read into one array when
// the server says the size, handed to the file system and on to the tool's worker without
// being copied. A file chosen or dropped meanwhile wins: the download stops, and the chosen
// file is shown at once.
//
// The link's model stays the plate's until a newer choice: a file chosen or dropped, or a
// model key (the program then asks whether that model's file is on its way); a page's
// shared address names the link only while it is the plate's (onPlate, and choice the
// page's count of choices, hooks.filesChosen, when it was handed on).
//
// Test hook: window.vitrelle.link = {url, name, state ("fetching", "fetched", "failed" or
// "given up" for a newer choice),
// received, total (bytes; total null when the server does not say), error, handed (true
// once handed to the program), onPlate, choice}.
'use strict';
(function() {
  var Module = window.Module;
  var hooks = window.vitrelle;
  var value = linkValue();
  if (!Module || !hooks || value === null) return;

  // The model= parameter's value as the address was written: a '+' in it is a '+' (in a
  // file's path it is one; URLSearchParams would read it as a space), %XX its character.
  function linkValue() {
    var found = null;
    location.search.replace(/^\?/, '').split('&').some(function(part) {
      var cut = part.indexOf('=');
      if ((cut < 0 ? part : part.slice(0, cut)) !== 'model') return false;
      found = cut < 0 ? '' : part.slice(cut + 1);
      return true;
    });
    if (found === null) return null;
    try { return decodeURIComponent(found); } catch (e) { return found; }
  }

  // The largest file the model tool can read in the page. The tool's reader may use half
  // the memory its module can grow to (4 GB, tools/vitrelle-model/CMakeLists.txt), at most
  // 2 GB (--max-memory's default, import.cpp), and it holds the whole file in that memory.
  var TOOL_LIMIT = 2 * 1024 * 1024 * 1024;
  // What this device can take: the tool's reader holds the file and the model it makes from
  // it, several times the file, beside the page's own copy; a quarter of the memory the
  // browser says the device has (it says at most 8 GB) is the most that is tried.
  var DEVICE_LIMIT = navigator.deviceMemory > 0 ? navigator.deviceMemory * 1024 * 1024 * 1024 / 4 : Infinity;
  var STALL_MS = 60000;
  var link = hooks.link = {url: value, name: null, state: 'fetching', received: 0, total: null, error: null,
              handed: false, onPlate: false, choice: 0};
  var say = hooks.statusLine('link-progress', 'top');
  // Stops the download for a newer choice (handFiles calls it).
  var giveUp = new AbortController();

  var megabytes = function(n) {
    return n < 1024 * 1024 ? Math.ceil(n / 1024) + ' KB' : (n / (1024 * 1024)).toFixed(n < 10 * 1024 * 1024 ? 1 : 0) + ' MB';
  };
  var tooLarge = function(n) {
    if (n > TOOL_LIMIT) return 'it is ' + megabytes(n) + ', more than the ' + megabytes(TOOL_LIMIT) + ' the model tool can read in the page';
    return 'it is ' + megabytes(n) + ', more than this device can take in the page (' + megabytes(DEVICE_LIMIT) +
           ' with its ' + navigator.deviceMemory + ' GB of memory)';
  };
  var refused = function(n) { return n > TOOL_LIMIT || n > DEVICE_LIMIT; };
  // An array of n bytes, or an error that says the device cannot hold it.
  var allocate = function(n) {
    try {
      return new Uint8Array(n);
    } catch (e) {
      throw new Error('it is ' + megabytes(n) + ', more than this device can hold in the page\'s memory');
    }
  };

  // The file's name: the last part of the URL's path ("model" when it ends in a slash);
  // a backslash in it is no folder.
  function nameOf(url) {
    var last = url.pathname.slice(url.pathname.lastIndexOf('/') + 1);
    try { last = decodeURIComponent(last); } catch (e) { /* kept as written */ }
    last = last.split(String.fromCharCode(92)).join('_').replace(/\//g, '_');
    return last === '' || last === '.' || last === '..' ? 'model' : last;
  }

  // Why a fetch that gave no answer failed. A server of another origin that answers at
  // all (a request whose answer the page may not read still comes back) refused to be
  // read; one that does not answer could not be reached.
  function unreachable(url) {
    if (url.origin === location.origin) return Promise.resolve('the server could not be reached');
    var control = new AbortController();
    var limit = setTimeout(function() { control.abort(); }, STALL_MS);
    return fetch(url.href, {mode: 'no-cors', cache: 'no-store', signal: control.signal}).then(function() {
      return 'the server at ' + url.origin + ' does not let other sites read its files ' +
             '(it sends no Access-Control-Allow-Origin for this page)';
    }, function() { return 'the server at ' + url.origin + ' could not be reached'; }).finally(function() {
      clearTimeout(limit);
      control.abort();  // only its answer's coming counts, not its body
    });
  }

  async function download(url) {
    var control = new AbortController();
    giveUp.signal.addEventListener('abort', function() { control.abort(); });
    var stall = null;
    var watch = function() {
      clearTimeout(stall);
      stall = setTimeout(function() { control.abort(); }, STALL_MS);
    };
    // (A percent sign never stands alone at the start of a line.)
    var progress = function() {
      var of = link.total ? ' of ' + megabytes(link.total) + ' (' + Math.floor(100 * link.received / link.total) + '\u00a0%)' : '';
      say('Fetching ' + link.name + '\u2026 ' + megabytes(link.received) + of);
    };
    var stopped = function(what) {
      if (giveUp.signal.aborted) return 'a newer choice came first';
      return control.signal.aborted ? what : null;
    };
    var response;
    try {
      watch();
      progress();
      try {
        response = await fetch(url.href, {signal: control.signal});
      } catch (e) {
        throw new Error(stopped('the server sent nothing for ' + STALL_MS / 1000 + ' s') || await unreachable(url));
      }
      if (!response.ok) {
        throw new Error(response.status === 404 || response.status === 410
            ? 'there is no such file (HTTP ' + response.status + ')'
            : 'the server answered HTTP ' + response.status + (response.statusText ? ' ' + response.statusText : ''));
      }
      if (response.status === 204 || !response.body) {
        throw new Error('the server sent no file (HTTP ' + response.status + (response.statusText ? ' ' + response.statusText : '') + ')');
      }
      // The length the server gives is that of what travels: of the compressed bytes when
      // it compresses them (the body comes uncompressed), so then the whole is not known.
      var length = response.headers.get('Content-Length');
      var encoding = (response.headers.get('Content-Encoding') || 'identity').trim().toLowerCase();
      link.total = length !== null && /^\d+$/.test(length.trim()) && encoding === 'identity' ? Number(length) : null;
      if (link.total !== null && refused(link.total)) throw new Error(tooLarge(link.total));
      // The size known, the bytes go straight into the one array; else they are gathered
      // and put together at the end.
      var whole = link.total !== null ? allocate(link.total) : null;
      var parts = [];
      var reader = response.body.getReader();
      for (;;) {
        var chunk;
        try {
          chunk = await reader.read();
        } catch (e) {
          throw new Error(stopped('the server sent nothing more for ' + STALL_MS / 1000 + ' s') ||
                          'the download broke off after ' + megabytes(link.received));
        }
        if (chunk.done) break;
        watch();
        if (refused(link.received + chunk.value.length)) throw new Error(tooLarge(link.received + chunk.value.length));
        if (whole && link.received + chunk.value.length > whole.length) {
          // More came than the server said: what the array holds goes first among the parts.
          parts.push(whole.subarray(0, link.received));
          whole = null;
        }
        if (whole) whole.set(chunk.value, link.received);
        else parts.push(chunk.value);
        link.received += chunk.value.length;
        // More than the length said (a compressed answer whose encoding the page may not
        // see, from another site): the whole is not known after all.
        if (link.total !== null && link.received > link.total) link.total = null;
        progress();
      }
      if (link.received === 0) throw new Error('the server sent an empty file');
      if (whole) return link.received === whole.length ? whole : whole.subarray(0, link.received);
      // No size said, or more came than it said.
      var bytes = allocate(link.received);
      var at = 0;
      parts.forEach(function(p) { bytes.set(p, at); at += p.length; });
      parts = null;
      return bytes;
    } finally {
      clearTimeout(stall);
      control.abort();  // a refused answer's body is not read on
    }
  }

  function fetchModel() {
    if (value.trim() === '') return Promise.reject(new Error('the link names no file (model= is empty)'));
    var url;
    try {
      url = new URL(value, location.href);
    } catch (e) {
      return Promise.reject(new Error('it is not a web address'));
    }
    link.url = url.href;
    if (url.protocol !== 'http:' && url.protocol !== 'https:') {
      return Promise.reject(new Error('only http and https links are fetched, not ' + url.protocol.slice(0, -1) + ' links'));
    }
    if (url.protocol === 'http:' && location.protocol === 'https:') {
      return Promise.reject(new Error('this page came over https, and the browser fetches no http link for it'));
    }
    link.name = nameOf(url);
    return download(url).then(function(bytes) { return [{path: link.name, bytes: bytes}]; });
  }

  // Started now, while the program loads; handed on after the first frame (postRun comes
  // after main's first turn, which ends with that frame's swap).
  var files = fetchModel().then(function(list) {
    link.state = 'fetched';
    say('');
    return list;
  }, function(e) {
    link.state = giveUp.signal.aborted ? 'given up' : 'failed';
    link.error = e.message;
    say('');
    throw new Error('Unable to show the model' + (link.url ? ' at ' + link.url : '') + ':\n' + e.message + '.');
  });
  files.catch(function() {});  // said in the dialog once the program runs
  var stop = function() {
    if (link.state === 'fetching') giveUp.abort();
    say('');
  };
  // A file chosen or dropped before the first frame came first: the link is given up.
  Module.postRun = [].concat(Module.postRun || [], function() {
    if (hooks.filesChosen) {
      stop();
      return;
    }
    link.handed = true;
    hooks.handFiles(files.then(function(list) {
      link.onPlate = true;
      return list;
    }), stop);
    link.choice = hooks.filesChosen;
  });
  // A model key's choice: the program asks whether its file is still on its way.
  var arriving = Module.vitrelleArriving;
  Module.vitrelleArriving = function(path, asking) {
    if (asking) link.onPlate = false;
    return arriving ? arriving(path, asking) : false;
  };
})();
