// A clip of the view from the page. The buttons "Turntable" (a toggle: T), "Record clip"
// (F9: one turn of the turntable) and "Record" (a toggle: Shift+F9, what the user does)
// send the program's keys; the program then hands each frame it draws to hooks.clipFrame
// (platform/web/clips.cpp), one frame of a clip at 30 frames a second. The browser's
// VideoEncoder encodes them as they come, H.264 into an MP4 whose index comes before its
// media, or, where the browser has no H.264 encoder, VP9 (else VP8) into a WebM under the
// same name with ".webm"; the muxer is the npm package's bundle vitrelle-mux.js, loaded
// when the first clip starts. Frame k has the time k/30 s exactly. When the clip ends it
// is downloaded, and "Save clip" (again) and "Share clip" (the share sheet, with the title
// "Vitrelle" and the page's address, where navigator.canShare accepts the file) offer it.
// A share the user cancels is not an error.
//
// Test hooks: window.vitrelle.clips = {saved: [names], shared: [names], cancelled (count),
// error (why the last clip or share failed), format ('mp4 avc1...' or 'webm vp09...' once
// known), frames (of the clip running or last made)}; hooks.clipFormat, a promise of the
// chosen format; hooks.clipBlob(), the last clip's file.
'use strict';
(function() {
  var hooks = window.vitrelle;
  if (!hooks) return;
  var $ = function(id) { return document.getElementById(id); };
  var record = hooks.clips = {saved: [], shared: [], cancelled: 0, error: '', format: '', frames: 0};
  var line = function(id) { return hooks.statusLine ? hooks.statusLine(id, 'top') : function() {}; };
  var say = line('clip-status');
  var sayFormat = line('clip-format');
  var FPS = 30;

  // The format: the first of these the browser encodes at the usual window's size. The
  // level (4.0) holds frames up to 1920x1080 at 30 a second.
  var CANDIDATES = [
    {container: 'mp4', codec: 'avc1.4d0028', muxCodec: 'avc', type: 'video/mp4', extension: '.mp4'},
    {container: 'webm', codec: 'vp09.00.40.08', muxCodec: 'vp9', type: 'video/webm', extension: '.webm'},
    {container: 'webm', codec: 'vp8', muxCodec: 'vp8', type: 'video/webm', extension: '.webm'},
  ];
  function encoderConfig(choice, width, height) {
    // 2.4 Mbit/s at 1024x768, scaled by the area: the browser's encoder (Chromium's is a
    // real-time H.264 encoder) needs a little more than the desktop's 2.2 for the same
    // picture, and stays under 2.5.
    var bitrate = Math.max(200000, Math.round(2400000 * width * height / (1024 * 768)));
    var config = {codec: choice.codec, width: width, height: height, bitrate: bitrate, framerate: FPS,
                  latencyMode: 'quality'};
    if (choice.muxCodec === 'avc') config.avc = {format: 'avc'};
    return config;
  }
  var format = null;
  hooks.clipFormat = (async function() {
    if (typeof VideoEncoder !== 'function') return null;
    for (var i = 0; i < CANDIDATES.length; i++) {
      try {
        var answer = await VideoEncoder.isConfigSupported(encoderConfig(CANDIDATES[i], 1024, 768));
        if (answer && answer.supported) return CANDIDATES[i];
      } catch (e) {
        // An unknown codec string is an exception in some browsers: the next one.
      }
    }
    return null;
  })().then(function(choice) {
    format = choice;
    record.format = choice ? choice.container + ' ' + choice.codec : 'none';
    return record.format;
  });

  var muxLoaded = null;
  function loadMux() {
    if (window.Mediabunny) return Promise.resolve(window.Mediabunny);
    if (!muxLoaded) {
      muxLoaded = new Promise(function(resolve, reject) {
        var script = document.createElement('script');
        script.src = 'vitrelle-mux.js';
        script.onload = function() {
          if (window.Mediabunny) resolve(window.Mediabunny); else reject(new Error('vitrelle-mux.js has no muxer'));
        };
        script.onerror = function() {
          muxLoaded = null;
          reject(new Error('vitrelle-mux.js could not be loaded'));
        };
        document.head.appendChild(script);
      });
    }
    return muxLoaded;
  }

  // The clip running, and the last one made.
  var clip = null;
  var last = null;       // {blob, name}
  var result = null;     // the program's answer once the running clip has ended
  var KIND = {saved: 0, shared: 1, failed: 4};

  function fail(c, why) {
    if (c.failed) return;
    c.failed = why;
    record.error = why;
    try { if (c.encoder.state !== 'closed') c.encoder.close(); } catch (e) { /* closed already */ }
  }

  // The program's calls (clips.cpp). clipStart answers at once whether the page can make
  // the clip; its frames may come before the muxer is loaded: the encoded chunks wait in a
  // chain of promises, in order.
  hooks.clipStart = function(stem, width, height) {
    if (!format || clip) return false;
    var c = clip = {name: stem + format.extension, width: width, height: height, frames: 0, failed: '',
                    choice: format, yuv: new Uint8Array(width * height * 3 / 2), kind: asked};
    asked = 'turn';
    if (c.kind === 'turn') turning = true;
    tellFormat(0);
    record.frames = 0;
    result = null;
    var Mux;
    c.chain = loadMux().then(function(m) {
      Mux = m;
      var container = format.container === 'mp4' ? new Mux.Mp4OutputFormat({fastStart: 'in-memory'})
                                                 : new Mux.WebMOutputFormat();
      c.output = new Mux.Output({format: container, target: new Mux.BufferTarget()});
      c.source = new Mux.EncodedVideoPacketSource(format.muxCodec);
      c.output.addVideoTrack(c.source, {frameRate: FPS});
      return c.output.start();
    });
    c.encoder = new VideoEncoder({
      output: function(chunk, meta) {
        c.chain = c.chain.then(function() {
          if (!c.failed) return c.source.add(Mux.EncodedPacket.fromEncodedChunk(chunk), meta);
        });
      },
      error: function(e) { fail(c, 'the encoder: ' + ((e && e.message) || e)); },
    });
    try {
      c.encoder.configure(encoderConfig(format, width, height));
    } catch (e) {
      fail(c, 'the encoder: ' + ((e && e.message) || e));
    }
    updateButtons();
    return true;
  };

  // RGBA rows bottom-up into I420 top-down, BT.601 studio range, as the desktop's encoder
  // makes them (a player assumes that of a stream that says nothing else); each chroma
  // sample averages its 2x2 block. Given RGB, the browser's encoder would pick a range of
  // its own (Chromium: the full range, which some players show too flat or too harsh).
  function toI420(rgba, w, h, out) {
    var u0 = w * h, v0 = u0 + (w >> 1) * (h >> 1), x, y, i, o;
    for (y = 0; y < h; y++) {
      i = (h - 1 - y) * w * 4;
      o = y * w;
      for (x = 0; x < w; x++, i += 4) out[o + x] = (66 * rgba[i] + 129 * rgba[i + 1] + 25 * rgba[i + 2] + 128 + 4096) >> 8;
    }
    var half = w >> 1;
    for (y = 0; y < h >> 1; y++) {
      var top = (h - 1 - 2 * y) * w * 4, bottom = (h - 2 - 2 * y) * w * 4;
      for (x = 0; x < half; x++) {
        var a = top + x * 8, b = bottom + x * 8;
        var r = rgba[a] + rgba[a + 4] + rgba[b] + rgba[b + 4];
        var g = rgba[a + 1] + rgba[a + 5] + rgba[b + 1] + rgba[b + 5];
        var bl = rgba[a + 2] + rgba[a + 6] + rgba[b + 2] + rgba[b + 6];
        out[u0 + y * half + x] = (-38 * r - 74 * g + 112 * bl + 512 + (128 << 10)) >> 10;
        out[v0 + y * half + x] = (112 * r - 94 * g - 18 * bl + 512 + (128 << 10)) >> 10;
      }
    }
  }
  var STUDIO_601 = {primaries: 'smpte170m', transfer: 'smpte170m', matrix: 'smpte170m', fullRange: false};

  // One frame: RGBA, the bottom row first (the program's buffer, read here and let go).
  hooks.clipFrame = function(pixels) {
    var c = clip;
    if (!c || c.failed || c.encoder.state !== 'configured') return;
    toI420(pixels, c.width, c.height, c.yuv);
    // Timestamps and durations in microseconds; frame k starts at k/30 s, rounded.
    var start = Math.round(c.frames * 1e6 / FPS);
    var frame = new VideoFrame(c.yuv, {format: 'I420', codedWidth: c.width, codedHeight: c.height,
                                       colorSpace: STUDIO_601, timestamp: start,
                                       duration: Math.round((c.frames + 1) * 1e6 / FPS) - start});
    try {
      c.encoder.encode(frame, {keyFrame: c.frames % (2 * FPS) === 0});
    } catch (e) {
      fail(c, 'the encoder: ' + ((e && e.message) || e));
    }
    frame.close();
    c.frames++;
    record.frames = c.frames;
  };

  hooks.clipFinish = function() {
    var c = clip;
    if (!c) return;
    var done = c.failed ? Promise.reject(new Error(c.failed)) : c.encoder.flush().then(function() { return c.chain; });
    done.then(function() {
      if (c.failed) throw new Error(c.failed);
      if (c.frames === 0) throw new Error('no frame was recorded');
      return c.output.finalize();
    }).then(function() {
      if (clip !== c) return;  // abandoned meanwhile
      try { c.encoder.close(); } catch (e) { /* closed already */ }
      last = {blob: new Blob([c.output.target.buffer], {type: c.choice.type}), name: c.name};
      clip = null;
      if (c.kind === 'turn') turning = false;
      download(last);
      result = {kind: KIND.saved, name: c.name};
      formatGone(5000);
      updateButtons();
    }).catch(function(e) {
      if (clip !== c) return;
      fail(c, c.failed || (e && e.message) || String(e));
      clip = null;
      if (c.kind === 'turn') turning = false;
      result = {kind: KIND.failed, name: ''};
      say('The clip could not be made (' + record.error + ').');
      setTimeout(function() { say(''); }, 5000);
      formatGone(5000);
      updateButtons();
    });
  };

  hooks.clipAbandon = function() {
    var c = clip;
    if (!c) return;
    clip = null;
    fail(c, 'abandoned');
    record.error = '';
    result = null;
    formatGone(0);
    updateButtons();
  };

  // null until the clip that ended has been made (or failed); then once its end.
  hooks.clipResult = function() {
    var r = result;
    result = null;
    return r;
  };

  hooks.clipBlob = function() { return last ? last.blob : null; };

  function download(made) {
    var url = URL.createObjectURL(made.blob);
    var a = document.createElement('a');
    a.href = url;
    a.download = made.name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
    record.saved.push(made.name);
  }

  function shareable(made) {
    if (!made || !navigator.share || !navigator.canShare || typeof File !== 'function') return null;
    var file = new File([made.blob], made.name, {type: made.blob.type});
    try {
      return navigator.canShare({files: [file]}) ? file : null;
    } catch (e) {
      return null;
    }
  }

  function address() {
    var link = hooks.link;
    var model = link && link.state === 'fetched' ? '?' + new URLSearchParams({model: link.url}) : '';
    return location.origin + location.pathname + model;
  }

  function share() {
    var made = last;
    var file = shareable(made);
    if (!file) return;
    navigator.share({files: [file], title: 'Vitrelle', url: address()}).then(function() {
      record.shared.push(made.name);
    }, function(e) {
      if (e && e.name === 'AbortError') {
        record.cancelled++;
        return;
      }
      record.error = (e && e.message) || String(e);
      say('The clip could not be shared (' + record.error + ').');
      setTimeout(function() { say(''); }, 5000);
    });
  }

  // --- the buttons ------------------------------------------------------------------
  function press(code, shift) {
    if (!hooks.sendKey) return;
    if (shift) hooks.sendKey('ShiftLeft', true);
    hooks.sendKey(code, true);
    hooks.sendKey(code, false);
    if (shift) hooks.sendKey('ShiftLeft', false);
  }
  // The turntable's state as the page sees it: its button turns it on and off, and what
  // ends it in the program (a walking or turning key, a look with the mouse, a touch on
  // the view) lets the button go here too.
  var turning = false;
  // Which gesture the next clip comes from: F9 (the turntable's turn) or Shift+F9 (what the
  // user does), from the page's buttons or the keys.
  var asked = 'turn';
  var made = [];
  function button(parent, label, cls, action, toggle) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.className = cls;
    if (toggle) b.setAttribute('aria-pressed', 'false');
    if (hooks.onPress) hooks.onPress(b, action); else b.addEventListener('click', action);
    parent.appendChild(b);
    made.push(b);
    return b;
  }
  function buttons(parent) {
    button(parent, 'Turntable', 'clip-turntable', function() {
      turning = !turning;
      press('KeyT');
      updateButtons();
    }, true);
    button(parent, 'Record clip', 'clip-record-turn', function() {
      asked = 'turn';
      press('F9');
    });
    button(parent, 'Record', 'clip-record', function() {
      asked = 'record';
      press('F9', true);
    }, true);
    button(parent, 'Save clip', 'clip-save', function() { if (last) download(last); });
    button(parent, 'Share clip', 'clip-share', share);
  }
  function updateButtons() {
    var recording = !!clip && clip.kind === 'record';
    var canShare = !!shareable(last);
    made.forEach(function(b) {
      if (b.classList.contains('clip-turntable')) b.setAttribute('aria-pressed', String(turning));
      if (b.classList.contains('clip-record')) b.setAttribute('aria-pressed', String(recording));
      if (b.classList.contains('clip-save')) b.hidden = !last;
      if (b.classList.contains('clip-share')) b.hidden = !canShare;
    });
  }
  var WALKING = {KeyW: 1, KeyS: 1, KeyA: 1, KeyD: 1, ArrowUp: 1, ArrowDown: 1, ArrowLeft: 1, ArrowRight: 1};
  function stopTurning() {
    if (!turning) return;
    turning = false;
    updateButtons();
  }
  window.addEventListener('keydown', function(e) {
    if (WALKING[e.code]) stopTurning();
    if (e.code === 'KeyT' && !e.repeat) { turning = !turning; updateButtons(); }
    if (e.code === 'F9' && !e.repeat) asked = e.shiftKey ? 'record' : 'turn';
  }, true);
  var canvas = $('canvas');
  if (canvas) {
    canvas.addEventListener('mousemove', function(e) { if (e.movementX || e.movementY) stopTurning(); });
    canvas.addEventListener('touchstart', stopTurning, {passive: true});
  }

  // The touch screen's controls (vitrelle-touch.js) take them with their own buttons.
  var actions = document.querySelector('#controls .actions');
  if (actions) buttons(actions);
  // The desktop page's bar, under the picture's (itself under the page's buttons) in the upper right
  // corner, in its look.
  var style = document.createElement('style');
  style.textContent = '#clip-bar:not([hidden]) { position: fixed; right: 8px; top: 72px; display: flex; gap: 4px; }\n' +
      '#clip-bar button { padding: .2em .8em; font-size: 13px; color: #cfe; background: #000b; ' +
      'border: 1px solid #4aa; border-radius: 6px; }\n#clip-bar button[aria-pressed="true"] { background: #a22b; }';
  document.head.appendChild(style);
  var bar = document.createElement('div');
  bar.id = 'clip-bar';
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', 'Clip');
  bar.hidden = true;
  buttons(bar);
  document.body.appendChild(bar);
  updateButtons();
  // What this browser's clips are, when they are not the desktop's MP4: said when the page
  // has found out, and again while each clip records.
  var formatShown = 0;
  function tellFormat(ms) {
    var why = !format ? 'This browser cannot encode video: no clips here.'
        : format.container !== 'mp4' ? 'This browser has no H.264 encoder: clips are WebM (' +
                                           format.muxCodec.toUpperCase() + ').' : '';
    if (!why) return;
    var shown = ++formatShown;
    sayFormat(why);
    if (ms) formatGone(ms);
  }
  // The line goes ms after it was last said (a clip's end).
  function formatGone(ms) {
    var shown = formatShown;
    setTimeout(function() { if (shown === formatShown) sayFormat(''); }, ms);
  }
  hooks.clipFormat.then(function() {
    if (!format) made.forEach(function(b) { if (!b.classList.contains('clip-turntable')) b.disabled = true; });
    tellFormat(8000);
  });
  function update() {
    var running = $('loading').hidden && $('ended').hidden;
    bar.hidden = !running || document.documentElement.classList.contains('touch');
  }
  new MutationObserver(update).observe($('loading'), {attributes: true, attributeFilter: ['hidden']});
  new MutationObserver(update).observe($('ended'), {attributes: true, attributeFilter: ['hidden']});
  new MutationObserver(update).observe(document.documentElement, {attributes: true, attributeFilter: ['class']});
  update();
})();
