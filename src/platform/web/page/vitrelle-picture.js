// A picture of the view from the page: the buttons "Save picture" and "Share" (in the lower
// right corner on the desktop page, among the controls on a touch screen) send F12 as the
// key does, so the program takes its next frame without the HUD and hands the pixels to
// hooks.takePicture (platform/web/pictures.cpp). Here they become a PNG (a canvas's toBlob,
// the browser's own encoder) under the program's name for it, "Vitrelle YYYY-MM-DD
// HH.MM.SS.png", and go to a download, or to the share sheet with the title "Vitrelle" and
// the page's address (with its ?model= while the plate shows the model a link named). Share
// shows only where the browser can share a PNG file (navigator.canShare); a share the user
// cancels is not an error. The program learns how a share ended once the sheet has closed
// (hooks.shareOutcome, asked by platform/web/pictures.cpp): its HUD says "shared" only then,
// nothing for a cancel, and why for a failure. F12 pressed on the page saves, where the
// browser lets the page have it.
//
// Test hook: window.vitrelle.pictures = {saved: [names], shared: [names], cancelled (count),
// error (why the last share failed)}.
'use strict';
(function() {
  var hooks = window.vitrelle;
  if (!hooks) return;
  var $ = function(id) { return document.getElementById(id); };
  var record = hooks.pictures = {saved: [], shared: [], cancelled: 0, error: ''};
  var purpose = 'save';
  // The open share's end for the program: -1 while the sheet is open (or no share is), 0
  // shared, 1 cancelled, 2 + the reason it failed (platform.h's ShareFailure: 0 another, 1
  // not allowed, 2 the picture refused, 3 the picture not made). Told once.
  var outcome = -1;
  hooks.shareOutcome = function() {
    var told = outcome;
    outcome = -1;
    return told;
  };
  var failure = function(e) {
    var name = e && e.name;
    return name === 'NotAllowedError' ? 1 : name === 'DataError' || name === 'TypeError' ? 2 : 0;
  };
  var say = hooks.statusLine ? hooks.statusLine('picture-status', 'top') : function() {};

  function canShareFiles() {
    try {
      return !!(navigator.canShare && typeof File === 'function' &&
          navigator.canShare({files: [new File([new Uint8Array(8)], 'Vitrelle.png', {type: 'image/png'})]}));
    } catch (e) {
      return false;
    }
  }

  function address() {
    var link = hooks.link;
    // The link's model only while it is the plate's (vitrelle-link.js).
    var onPlate = link && link.state === 'fetched' && link.onPlate && link.choice === hooks.filesChosen;
    var model = onPlate ? '?' + new URLSearchParams({model: link.url}) : '';
    return location.origin + location.pathname + model;
  }

  function download(blob, name) {
    var url = URL.createObjectURL(blob);
    var a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
    record.saved.push(name);
  }

  function share(blob, name) {
    var file = new File([blob], name, {type: 'image/png'});
    navigator.share({files: [file], title: 'Vitrelle', url: address()}).then(function() {
      record.shared.push(name);
      outcome = 0;
    }, function(e) {
      if (e && e.name === 'AbortError') {
        record.cancelled++;
        outcome = 1;
        return;
      }
      outcome = 2 + failure(e);
      record.error = (e && e.message) || String(e);
      say('The picture could not be shared (' + record.error + ').');
      setTimeout(function() { say(''); }, 5000);
    });
  }

  // The program's pixels: RGBA, the bottom row first. Returns what becomes of them.
  hooks.takePicture = function(name, width, height, pixels) {
    var how = purpose === 'share' && canShareFiles() ? 'share' : 'save';
    purpose = 'save';
    setTimeout(function() {
      var canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      var context = canvas.getContext('2d');
      var image = context.createImageData(width, height);
      var row = width * 4;
      for (var y = 0; y < height; y++) image.data.set(pixels.subarray((height - 1 - y) * row, (height - y) * row), y * row);
      for (var i = 3; i < image.data.length; i += 4) image.data[i] = 255;
      context.putImageData(image, 0, 0);
      canvas.toBlob(function(blob) {
        if (!blob) {
          if (how === 'share') outcome = 2 + 3;
          return say('The picture could not be made.');
        }
        if (how === 'share') share(blob, name); else download(blob, name);
      }, 'image/png');
    }, 0);
    return how;
  };

  function ask(how) {
    return function() {
      if (!hooks.sendKey) return;
      purpose = how;
      hooks.sendKey('F12', true);
      hooks.sendKey('F12', false);
    };
  }
  function buttons(parent) {
    [['Save picture', 'save'], ['Share', 'share']].forEach(function(b) {
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = b[0];
      button.className = 'picture-' + b[1];
      button.hidden = b[1] === 'share' && !canShareFiles();
      // A tap works while other fingers hold the stick or look, as on the other controls.
      if (hooks.onPress) hooks.onPress(button, ask(b[1]));
      else button.addEventListener('click', ask(b[1]));
      parent.appendChild(button);
    });
  }
  // The touch screen's controls (vitrelle-touch.js) take them with their own buttons.
  var actions = document.querySelector('#controls .actions');
  if (actions) buttons(actions);
  var bar = document.createElement('div');
  bar.id = 'picture-bar';
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', 'Picture');
  bar.hidden = true;
  buttons(bar);
  document.body.appendChild(bar);
  function update() {
    var running = $('loading').hidden && $('ended').hidden;
    bar.hidden = !running || document.documentElement.classList.contains('touch');
  }
  new MutationObserver(update).observe($('loading'), {attributes: true, attributeFilter: ['hidden']});
  new MutationObserver(update).observe($('ended'), {attributes: true, attributeFilter: ['hidden']});
  new MutationObserver(update).observe(document.documentElement, {attributes: true, attributeFilter: ['class']});
  update();
})();
