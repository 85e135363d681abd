// The page around the program: the data download with its progress bar, the line on how
// to start, the view when the program has ended (its error text and exit code, a button
// to start again), and the hooks a test reads: window.vitrelle.state ("loading",
// "running", "ended"), frames (buffer swaps so far), exitCode, errorText (the last error
// box's text, or why the program stopped) and dialog (the text of an open message box).
//
// Query parameters: arg=VALUE (repeatable) is a command-line argument of the program;
// remove=PATH (repeatable) deletes a file of the data folder before the start, for
// trying the program with a file missing.
'use strict';
(function() {
  var hooks = window.vitrelle = { state: 'loading', frames: 0, exitCode: null, errorText: '', dialog: null };
  var params = new URLSearchParams(location.search);
  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('canvas');

  function ended(code, why) {
    if (hooks.state === 'ended') return;
    hooks.state = 'ended';
    hooks.exitCode = code;
    if (why && !hooks.errorText) hooks.errorText = why;
    if (document.pointerLockElement && document.exitPointerLock) document.exitPointerLock();
    $('loading').hidden = true;
    $('hint').hidden = true;
    if (hooks.errorText) {
      $('ended-error').textContent = hooks.errorText;
      $('ended-error').hidden = false;
    }
    $('ended-code').textContent = 'Exit code ' + code + (code === 0 ? ' (a normal end).' : '.');
    $('ended').hidden = false;
    canvas.style.cursor = 'default';
  }

  $('restart').addEventListener('click', function() { location.reload(); });
  document.addEventListener('pointerlockchange', function() {
    if (hooks.state === 'running') $('hint').hidden = document.pointerLockElement === canvas;
  });

  window.Module = {
    canvas: canvas,
    arguments: params.getAll('arg'),
    locateFile: function(path) { return path; },
    setStatus: function(text) {
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) $('loading-bar').style.width = (100 * Number(m[1]) / Number(m[2])).toFixed(1) + '%';
      if (text) $('loading-text').textContent = text;
    },
    onRuntimeInitialized: function() {
      // The data package is in place now: the run folder at /vitrelle, where the program
      // starts.
      FS.chdir('/vitrelle');
      params.getAll('remove').forEach(function(path) {
        try { FS.unlink('/vitrelle/' + path); } catch (e) { console.warn('remove=' + path + ': no such file'); }
      });
      hooks.state = 'running';
      $('loading').hidden = true;
      $('hint').hidden = false;
      canvas.focus();
      Module.vitrelleStart(Module.arguments);
    },
    onExit: function(code) { ended(code); },
    onAbort: function(what) { ended(-1, 'The program stopped: ' + what); },
    print: function(text) { console.log(text); },
    printErr: function(text) { console.warn(text); }
  };
  window.addEventListener('error', function(e) {
    if (hooks.state !== 'ended' && e.message) hooks.errorText = hooks.errorText || e.message;
  });
})();
