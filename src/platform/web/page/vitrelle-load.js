// The page's downloads before the program starts: the program (vitrelle-program.data) and
// the first data package (vitrelle.data), both fetched at once when this script runs, with
// one progress line in MB and percent. Each is one deflate stream, inflated here by the
// browser's DecompressionStream, so both travel compressed whether or not the server
// compresses. The program is the runtime's JS, run from the inflated bytes, and the
// WebAssembly code, compiled from them (Module.instantiateWasm). In the package, the
// pictures' pixel rows travel as lossless WebP, which the browser decodes, or as
// differences to a prediction, and the model texts as numbers (cmake/web-page.py says
// how); this script undoes each, so that every file the program reads holds exactly the
// bytes of the run folder. The files go into the in-memory file system before the
// program starts (a run dependency of the runtime).
//
// The sizes come from the build's list of files (vitrelle-files.js), so that the progress
// is right whether or not the server compresses. The fetched bytes stay in
// window.vitrelle.fetched (name: Uint8Array) until the offline copy has taken them
// (vitrelle-offline.js). window.vitrelle.unpack(bytes) is the unpacking, for tests, and
// window.vitrelle.numbersText(bytes, size) a model text's from its numbers.
//
// A browser without DecompressionStream (Safari before 16.4, Firefox before 113, Chrome
// before 80) cannot unpack either: the page says so and which versions it needs, and
// downloads nothing more.
'use strict';
(function() {
  var Module = window.Module;
  var hooks = window.vitrelle;
  if (!Module || !hooks) return;
  var TOO_OLD = 'This browser is too old for Vitrelle: it cannot unpack the page\'s data. Vitrelle runs in ' +
      'Chrome or Edge 80 or newer, Firefox 113 or newer and Safari 16.4 or newer.';
  if (typeof DecompressionStream !== 'function') {
    console.warn('The page could not load: the browser has no DecompressionStream');
    if (hooks.end) hooks.end(null, TOO_OLD);
    return;
  }
  var listed = (window.vitrelleFiles || {}).files || {};
  var $ = function(id) { return document.getElementById(id); };
  var files = ['vitrelle-program.data', 'vitrelle.data'];
  var received = {};
  var totals = {};
  hooks.fetched = {};

  function megabytes(n) { return (n / 1048576).toFixed(1); }

  function showProgress() {
    if (hooks.state !== 'loading') return;
    var got = 0;
    var total = 0;
    files.forEach(function(f) {
      got += received[f] || 0;
      total += Math.max(totals[f] || 0, received[f] || 0);
    });
    var part = total ? Math.min(1, got / total) : 0;
    $('loading-bar').style.width = (100 * part).toFixed(1) + '%';
    $('loading-text').textContent = 'Loading the program and its room: ' + megabytes(got) +
        (total ? ' of ' + megabytes(total) + ' MB (' + Math.floor(100 * part) + ' %)' : ' MB');
  }

  // The file's bytes, counted as they come. The size is the build list's (what the stream
  // gives, whatever the transfer's encoding), or the response's own when it is not encoded.
  // A fetch or a read that the network broke off (no answer, or an answer cut short) is
  // a lost connection, which a retry may mend; an answer the server refused is not.
  function lost(e) {
    var error = new Error(e && e.message || String(e));
    error.connectionLost = true;
    return error;
  }
  async function download(name) {
    var response;
    try {
      response = await fetch(name, {credentials: 'same-origin'});
    } catch (e) {
      throw lost(e);
    }
    if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
    var length = Number(response.headers.get('Content-Length'));
    if (!totals[name] && !response.headers.get('Content-Encoding') && length > 0) totals[name] = length;
    var chunks = [];
    var reader = response.body.getReader();
    received[name] = 0;
    for (;;) {
      var chunk;
      try {
        chunk = await reader.read();
      } catch (e) {
        throw lost(e);
      }
      if (chunk.done) break;
      chunks.push(chunk.value);
      received[name] += chunk.value.length;
      showProgress();
    }
    var bytes = join(chunks, received[name]);
    hooks.fetched[name] = bytes;
    return bytes;
  }

  function join(chunks, length) {
    var out = new Uint8Array(length);
    var at = 0;
    chunks.forEach(function(c) { out.set(c, at); at += c.length; });
    return out;
  }

  async function inflate(bytes) {
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Undoes a picture's row filter in place: rows of `stride` bytes from `at`, `step` bytes
  // a pixel; each byte plus its prediction (left, above, or left + above - above-left).
  function unfilter(b, at, stride, rows, step, filter) {
    for (var y = 0; y < rows; ++y) {
      var row = at + y * stride;
      for (var x = 0; x < stride; ++x) {
        var i = row + x;
        var left = x >= step ? b[i - step] : 0;
        var up = y > 0 ? b[i - stride] : 0;
        var upLeft = x >= step && y > 0 ? b[i - stride - step] : 0;
        b[i] = (b[i] + (filter === 'sub' ? left : filter === 'up' ? up : left + up - upLeft)) & 255;
      }
    }
  }

  // The BMP's pixel rows: [offset, stride, rows, bytes a pixel].
  function bmpRows(b) {
    var v = new DataView(b.buffer, b.byteOffset, b.byteLength);
    var bits = v.getUint16(28, true);
    var width = v.getInt32(18, true);
    return [v.getUint32(10, true), Math.floor((width * bits + 31) / 32) * 4, Math.abs(v.getInt32(22, true)), bits / 8];
  }

  // A 24-bit BMP's rows from their lossless WebP: the header (the first bytes of `head`)
  // gives the size; the decoded pixels are written back as the file stores them (blue,
  // green, red; the rows' padding zeros). The browser decodes it with no colour conversion
  // and nothing premultiplied (every pixel is opaque), so the bytes come back exact.
  async function webpRows(head, webp) {
    var rows = bmpRows(head);
    var v = new DataView(head.buffer, head.byteOffset, head.byteLength);
    var width = v.getInt32(18, true);
    var picture = await createImageBitmap(new Blob([webp], {type: 'image/webp'}),
                                          {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    if (picture.width !== width || picture.height !== rows[2]) throw new Error('vitrelle.data: a picture of another size than its header says');
    var canvas = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(width, rows[2]) : document.createElement('canvas');
    canvas.width = width;
    canvas.height = rows[2];
    var g = canvas.getContext('2d', {willReadFrequently: true});
    g.drawImage(picture, 0, 0);
    picture.close();
    var rgba = g.getImageData(0, 0, width, rows[2]).data;
    var out = new Uint8Array(rows[1] * rows[2]);
    for (var y = 0; y < rows[2]; ++y) {
      for (var x = 0, i = y * width * 4, o = y * rows[1]; x < width; ++x, i += 4, o += 3) {
        out[o] = rgba[i + 2];
        out[o + 1] = rgba[i + 1];
        out[o + 2] = rgba[i];
      }
    }
    return out;
  }

  // A model text from its numbers (cmake/web-page.py's numbers_of says how they are
  // kept), written into a file of `size` bytes.
  function numbersText(b, size) {
    var at = 0;
    var varint = function() {
      var n = 0;
      for (var scale = 1; ; scale *= 128) {
        if (at >= b.length) throw new Error('vitrelle.data: a text of numbers cut short');
        var c = b[at++];
        n += (c & 127) * scale;
        if (c < 128) return n;
      }
    };
    var lineCount = varint();
    var codeEnd = varint();
    var shape = [];
    for (var i = 0; i < lineCount; ++i) shape.push(varint());
    codeEnd += at;
    var other = codeEnd;
    var out = new Uint8Array(size);
    var o = 0;
    var put = function(c) {
      if (o >= size) throw new Error('vitrelle.data: a text of numbers longer than its list says');
      out[o++] = c;
    };
    var last = {};
    for (var line = 0; line < lineCount; ++line) {
      if (line) put(10);
      var count = shape[line];
      for (var column = 0; column < count; ++column) {
        if (column) put(32);
        var code = varint();
        if (code % 2) {
          var n = (code - 1) / 2;
          if (other + n > b.length) throw new Error('vitrelle.data: a text of numbers cut short');
          for (var k = 0; k < n; ++k) put(b[other + k]);
          other += n;
          continue;
        }
        var z = code / 2;
        var key = count + ' ' + column;
        var value = (last[key] || 0) + (z % 2 ? -(z + 1) / 2 : z / 2);
        last[key] = value;
        var whole = Math.floor(Math.abs(value) / 1000000);
        var part = Math.abs(value) - whole * 1000000;
        var text = (value < 0 ? '-' : '') + whole;
        if (part) text += '.' + String(part).padStart(6, '0').replace(/0+$/, '');
        for (var t = 0; t < text.length; ++t) put(text.charCodeAt(t));
      }
    }
    if (at !== codeEnd || other !== b.length || o !== size) throw new Error('vitrelle.data: a text of numbers of another length than its list says');
    return out;
  }

  // (The second package's model texts travel as numbers too: vitrelle-offline.js.)
  hooks.numbersText = numbersText;

  // The first package's files as [{path, bytes}].
  hooks.unpack = async function(packed) {
    var raw = await inflate(packed);
    var length = new DataView(raw.buffer).getUint32(0, true);
    var index = JSON.parse(new TextDecoder().decode(raw.subarray(4, 4 + length)));
    var at = 4 + length;
    var out = [];
    var decoded = [];
    var decodeInto = async function(file, offset, webp) {
      file.set(await webpRows(file.subarray(0, 54), webp), offset);
    };
    for (var k = 0; k < index.files.length; ++k) {
      var f = index.files[k];
      var bytes;
      if (f.webp) {
        if (at + 54 > raw.length) throw new Error('vitrelle.data: shorter than its list says');
        var rows = bmpRows(raw.subarray(at, at + 54));
        var pixels = rows[1] * rows[2];
        var stored = f.size - pixels + f.webp;
        if (at + stored > raw.length || rows[0] + f.webp > stored) throw new Error('vitrelle.data: shorter than its list says');
        bytes = new Uint8Array(f.size);
        bytes.set(raw.subarray(at, at + rows[0]));
        bytes.set(raw.subarray(at + rows[0] + f.webp, at + stored), rows[0] + pixels);
        // The pictures are decoded all at once, by the browser beside this script.
        decoded.push(decodeInto(bytes, rows[0], raw.subarray(at + rows[0], at + rows[0] + f.webp)));
        at += stored;
      } else if (f.numbers) {
        if (at + f.numbers > raw.length) throw new Error('vitrelle.data: shorter than its list says');
        bytes = numbersText(raw.subarray(at, at + f.numbers), f.size);
        at += f.numbers;
      } else {
        if (at + f.size > raw.length) throw new Error('vitrelle.data: shorter than its list says');
        bytes = raw.subarray(at, at + f.size);
        at += f.size;
        if (f.filter) {
          var r = bmpRows(bytes);
          unfilter(bytes, r[0], r[1], r[2], r[3], f.filter);
        }
      }
      out.push({path: f.path, bytes: bytes});
    }
    await Promise.all(decoded);
    return out;
  };

  function failed(e) {
    console.warn('The page could not load: ' + (e && e.message || e));
    if (hooks.end) hooks.end(null, e && e.connectionLost ? hooks.CONNECTION_LOST : hooks.NO_DATA);
  }

  files.forEach(function(f) { totals[f] = listed[f] ? listed[f].size : 0; });
  showProgress();
  // The program: a 4-byte little-endian length, that many bytes of the runtime's JS, then
  // the WebAssembly code.
  var program = download('vitrelle-program.data').then(inflate).then(function(raw) {
    var length = raw.length >= 4 ? new DataView(raw.buffer, raw.byteOffset).getUint32(0, true) : -1;
    if (length < 0 || 4 + length > raw.length) throw new Error('vitrelle-program.data: shorter than its length says');
    return {script: raw.subarray(4, 4 + length), code: raw.subarray(4 + length)};
  });
  var code = program.then(function(p) { return p.code; });
  code.catch(function() { /* failed() says why, below */ });
  var data = download('vitrelle.data').then(hooks.unpack);
  program.then(function(p) {
    // The runtime runs as a script of the page would, once the hooks below are in place.
    var script = document.createElement('script');
    script.src = URL.createObjectURL(new Blob([p.script], {type: 'text/javascript'}));
    script.onerror = function() { failed(new Error('vitrelle-program.data: the runtime did not run')); };
    document.body.appendChild(script);
  }).catch(failed);
  data.catch(failed);

  Module.instantiateWasm = function(imports, receive) {
    code.then(function(bytes) {
      return WebAssembly.instantiate(bytes, imports).then(function(made) {
        // The code addresses in error messages are read from the same bytes.
        if (Module.vitrelleOffsets) Module.vitrelleOffsets(bytes, made.module);
        receive(made.instance, made.module);
      });
    }).catch(failed);
    return {};
  };

  Module.preRun = [].concat(Module.preRun || [], function() {
    Module.addRunDependency('vitrelle.data');
    data.then(function(list) {
      list.forEach(function(f) {
        Module.FS.mkdirTree(f.path.slice(0, f.path.lastIndexOf('/')) || '/');
        Module.FS.writeFile(f.path, f.bytes);
      });
      Module.removeRunDependency('vitrelle.data');
    }, function() { /* failed() has said why */ });
  });
})();
