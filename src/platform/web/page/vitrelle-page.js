// The page around the program: the loading view (its progress: vitrelle-load.js), the line on how
// to start, the view when the program has ended (why, its exit code, a button to start
// again), the page's dialogs, the files dropped onto the page, and the hooks a test reads:
// window.vitrelle.state ("loading", "running", "ended"), frames (buffer swaps so far; the
// first one takes the start view's picture away),
// exitCode, errorText (the last error box's text, or why the program stopped), hint
// ("touch" or "mouse": the line on how to start that is shown), dialog
// (the text of an open dialog), lastDrop (the folder and files of the last drop handed
// to the program, and its model file), shownState (what the frames show, as the program
// tells it: {model, hologram, help, importLine}) and installOffered (true while the
// browser offers to install the page).
//
// The desktop page's buttons (Open a model, Hologram, Help, and Install where the browser
// offers it) stand in the upper right corner; Tab and Shift+Tab go from the picture to
// every button and back, and every key but Tab stays the program's while the picture has
// the focus (hooks.pageKey).
//
// Query parameters: arg=VALUE (repeatable) is a command-line argument of the program;
// remove=PATH (repeatable) deletes a file of the data folder before the start, for
// trying the program with a file missing.
'use strict';
(function() {
  var hooks = window.vitrelle = {
    state: 'loading', frames: 0, exitCode: null, errorText: '', dialog: null, lastDrop: null, endReason: ''
  };
  var params = new URLSearchParams(location.search);
  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('canvas');

  // The start view's picture stands in the canvas's place until the program's first frame:
  // it goes in the same turn as that frame's swap counts it, so the browser shows the
  // frame where the picture was, in one step.
  var frames = 0;
  function dropPicture() { if ($('start-view')) $('start-view').hidden = true; }
  Object.defineProperty(hooks, 'frames', {
    configurable: true, enumerable: true,
    get: function() { return frames; },
    set: function(n) {
      frames = n;
      if (n > 0) dropPicture();
    }
  });
  var NO_DATA = 'the data could not be loaded: serve this folder over http';
  var CONNECTION_LOST = 'The connection was lost while the page was loading. Check the network, then try again.';

  // The ten models of the digit keys, in the keys' order, by the names the page gives them.
  hooks.MODELS = [
    {key: 1, name: 'Teapot', file: 'model/teaport.txt'}, {key: 2, name: 'Rocket', file: 'model/sprite.txt'},
    {key: 3, name: 'Sphere', file: 'model/sphere.txt'}, {key: 4, name: 'Star', file: 'model/zvesa.txt'},
    {key: 5, name: 'Torus knot', file: 'model/torus_knot.txt'}, {key: 6, name: 'Sailboat', file: 'model/aka.txt'},
    {key: 7, name: 'Globe', file: 'model/aug.txt'}, {key: 8, name: 'Hot-air balloon', file: 'model/contr.txt'},
    {key: 9, name: 'Butterfly', file: 'model/butterfly.txt'}, {key: 0, name: 'Potted plant', file: 'model/plant.txt'}
  ];
  // A file of the run folder as the page names it to the user: a model by its name.
  hooks.fileTitle = function(path) {
    for (var i = 0; i < hooks.MODELS.length; ++i) {
      if (hooks.MODELS[i].file === path) return 'the ' + hooks.MODELS[i].name.toLowerCase();
    }
    return path;
  };

  // Why the run ended is said only for a run that failed (an error box dismissed earlier
  // in a run that then ends normally is not the reason it ended); a run that never
  // started has no exit code.
  function ended(code, why) {
    if (hooks.state === 'ended') return;
    var started = hooks.state === 'running';
    hooks.state = 'ended';
    hooks.exitCode = code;
    if (why) hooks.endReason = why;
    if (why && !hooks.errorText) hooks.errorText = why;
    if (document.pointerLockElement && document.exitPointerLock) document.exitPointerLock();
    $('loading').hidden = true;
    $('hint').hidden = true;
    dropPicture();
    var reason = hooks.endReason || (code !== 0 ? hooks.errorText : '');
    $('ended-error').textContent = reason;
    $('ended-error').hidden = !reason;
    $('ended-code').textContent = !started && code === null ? 'The program did not start.'
        : 'Exit code ' + code + (code === 0 ? ' (a normal end).' : '.');
    // A load the network broke off is tried again; a run that ended starts again.
    $('restart').textContent = why === CONNECTION_LOST ? 'Try again' : 'Start again';
    $('ended').hidden = false;
    canvas.style.cursor = 'default';
    $('restart').focus();
  }
  hooks.end = ended;
  hooks.NO_DATA = NO_DATA;
  hooks.CONNECTION_LOST = CONNECTION_LOST;

  // A line of news over the picture (a status for screen readers), made when first said,
  // in the stack of such lines at the page's foot, at its "top" or "bottom": say(text)
  // shows the text, say('') hides it.
  hooks.statusLine = function(id, where) {
    var line = null;
    return function say(text) {
      // A line said again as it stands is left alone: some are said at every frame, and a
      // status line that changes is read out again.
      if (line && line.textContent === text) return;
      if (!line) {
        var stack = $('status-lines');
        if (!stack) {
          stack = document.createElement('div');
          stack.id = 'status-lines';
          document.body.appendChild(stack);
        }
        line = document.createElement('div');
        line.id = id;
        line.className = 'status-line ' + where;
        line.setAttribute('role', 'status');
        stack.appendChild(line);
      }
      line.textContent = text;
      line.hidden = !text;
    };
  };

  $('restart').addEventListener('click', function() { location.reload(); });
  // The line on how to start speaks to the device in hand: a finger (a coarse pointer), or
  // a mouse and keys; hooks.hint says which. It shows while the program runs, until the
  // captured pointer (the mouse's) or the first touch (vitrelle-touch.js: hooks.setHint)
  // takes it away; the touch screen's Help brings it back. The touch line stands at the top,
  // under the HUD's first lines, so it waits while the HUD shows a model import's line
  // there (a link's model, a drop), which it would cover.
  var coarse = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;
  var hintWanted = true;
  function updateHint() {
    var locked = !!document.pointerLockElement && document.pointerLockElement === canvas;
    var inTheWay = hooks.hint === 'touch' && hooks.shownState.importLine;
    $('hint').hidden = !(hooks.state === 'running' && hintWanted && !locked && !inTheWay);
  }
  // (A screen found to take touch, at its first touch, gets the touch line from then on:
  // vitrelle-touch.js marks the page "touch".)
  function chooseHint() {
    hooks.hint = coarse && coarse.matches || document.documentElement.classList.contains('touch') ? 'touch' : 'mouse';
    $('hint-touch').hidden = hooks.hint !== 'touch';
    $('hint-mouse').hidden = hooks.hint === 'touch';
    updateHint();
  }
  hooks.shownState = {model: 1, hologram: false, help: false, importLine: false};
  hooks.hintWanted = function() { return hintWanted; };
  hooks.setHint = function(on) {
    hintWanted = !!on;
    updateHint();
    window.dispatchEvent(new Event('vitrelle-shown'));
  };
  chooseHint();
  if (coarse && coarse.addEventListener) coarse.addEventListener('change', chooseHint);
  new MutationObserver(chooseHint).observe(document.documentElement, {attributes: true, attributeFilter: ['class']});
  document.addEventListener('pointerlockchange', updateHint);

  // What the frames show, told by the program when it changes (platform/web/window.cpp);
  // the page's buttons follow it on "vitrelle-shown".
  hooks.shown = function(model, hologram, help, importLine) {
    hooks.shownState = {model: model, hologram: hologram, help: help, importLine: importLine};
    updateHint();
    window.dispatchEvent(new Event('vitrelle-shown'));
  };

  // The page's own keys: Tab and Shift+Tab go from control to control (the picture among
  // them) wherever the focus is; Enter and Space work the control that has the focus. Every
  // other key is the program's, wherever the focus is.
  hooks.pageKey = function(e) {
    if (e.key === 'Tab') return true;
    var t = e.target;
    var onControl = !!t && t !== canvas && typeof t.closest === 'function' && !!t.closest('button, input, a[href]');
    return onControl && (e.key === 'Enter' || e.key === ' ');
  };

  // --- buttons ----------------------------------------------------------------------
  // hooks.onPress(button, action): the page's buttons act on a click (the mouse, or Enter
  // and Space on a focused button) and on a finger's or a pen's tap, made here from its
  // pointer events: the browser makes up no click for a finger while another finger is
  // down (on the stick, or looking), so a tap would otherwise do nothing then. A tap is
  // the pointer put down on the button and lifted over it; the click the browser makes up
  // after it is not a second press.
  hooks.onPress = function(element, action) {
    var down = {};
    var tapped = -1e9;
    element.addEventListener('pointerdown', function(e) {
      if (e.pointerType !== 'mouse') down[e.pointerId] = true;
    });
    var forget = function(e) { delete down[e.pointerId]; };
    element.addEventListener('pointercancel', forget);
    element.addEventListener('pointerup', function(e) {
      if (!down[e.pointerId]) return;
      delete down[e.pointerId];
      var r = element.getBoundingClientRect();
      if (e.clientX < r.left || e.clientX > r.right || e.clientY < r.top || e.clientY > r.bottom) return;
      tapped = performance.now();
      action(e);
    });
    element.addEventListener('click', function(e) {
      if (e.pointerType === 'touch' || e.pointerType === 'pen' || performance.now() - tapped < 1000) return;
      action(e);
    });
  };

  // A key pressed and let go for the program, as a button sends it: the program acts on
  // the release, as it does for the key.
  hooks.tapKey = function(code) {
    if (!hooks.sendKey) return;
    hooks.sendKey(code, true);
    hooks.sendKey(code, false);
  };

  // --- choosing a model file ----------------------------------------------------------
  // What the web model tool reads (its importers), the program's own model text, and what
  // a model refers to (buffers, materials, pictures). hooks.chooseModel() opens the
  // browser's file chooser; the files chosen go to the program as a dropped model does.
  var FORMATS = ['.txt', '.3d', '.3ds', '.3mf', '.ac', '.ac3d', '.acc', '.amf', '.ase', '.ask', '.assbin', '.b3d',
                 '.blend', '.bvh', '.cob', '.scn', '.dae', '.zae', '.csm', '.dxf', '.fbx', '.gltf', '.glb', '.hmp',
                 '.ifc', '.ifczip', '.iqm', '.irr', '.irrmesh', '.lwo', '.lxo', '.lws', '.mot', '.md2', '.md3',
                 '.md5mesh', '.mdc', '.mdl', '.pmx', '.ms3d', '.ndo', '.nff', '.enff', '.obj', '.off', '.xml',
                 '.ogex', '.ply', '.pk3', '.q3o', '.q3s', '.raw', '.sib', '.smd', '.vta', '.stl', '.ter', '.x',
                 '.x3d', '.x3db', '.xgl', '.zgl',
                 '.bin', '.mtl', '.png', '.jpg', '.jpeg', '.bmp', '.tga', '.dds', '.ktx', '.ktx2', '.webp', '.gif',
                 '.tif', '.tiff', '.hdr', '.exr', '.psd'];
  var chooser = document.createElement('input');
  chooser.type = 'file';
  chooser.multiple = true;
  chooser.accept = FORMATS.join(',');
  chooser.hidden = true;
  chooser.id = 'model-file';
  document.body.appendChild(chooser);
  chooser.addEventListener('change', function() {
    var files = Array.prototype.slice.call(chooser.files || []);
    chooser.value = '';
    if (files.length > 0) hooks.handFiles(hooks.readFiles(files));
  });
  hooks.chooseModel = function() { chooser.click(); };

  // --- installing -------------------------------------------------------------------
  // Where the browser offers to install the page, an "Install" button (the desktop bar's,
  // and the touch screen's in its line on how to start) asks it to; once asked, or once
  // installed, the buttons go until the browser offers it again.
  var offer = null;
  var installButtons = [];
  hooks.installOffered = false;
  function showInstall() {
    hooks.installOffered = offer !== null;
    installButtons.forEach(function(b) { b.hidden = offer === null; });
  }
  window.addEventListener('beforeinstallprompt', function(e) {
    e.preventDefault();  // the page's button asks, not the browser's own bar
    offer = e;
    showInstall();
  });
  window.addEventListener('appinstalled', function() {
    offer = null;
    showInstall();
  });
  hooks.installButton = function(b) {
    installButtons.push(b);
    hooks.onPress(b, function() {
      var asked = offer;
      offer = null;
      showInstall();
      if (asked) asked.prompt();
    });
    showInstall();
  };

  // --- the desktop page's buttons ---------------------------------------------------
  // Open a model, Hologram, Help and Install, in the upper right corner above the picture
  // buttons, while the program runs on a page without the touch screen's controls. The
  // toggles say whether they are on (aria-pressed), as the program tells it.
  var bar = document.createElement('div');
  bar.id = 'page-bar';
  bar.setAttribute('role', 'toolbar');
  bar.setAttribute('aria-label', 'Vitrelle');
  bar.hidden = true;
  function barButton(label, action) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    bar.appendChild(b);
    if (action) hooks.onPress(b, action);
    return b;
  }
  barButton('Open a model', function() { hooks.chooseModel(); });
  var barHologram = barButton('Hologram', function() { hooks.tapKey('KeyH'); });
  var barHelp = barButton('Help', function() { hooks.tapKey('F1'); });
  hooks.installButton(barButton('Install', null));
  hooks.installButton($('install-touch'));
  document.body.appendChild(bar);
  function barShown() {
    barHologram.setAttribute('aria-pressed', String(!!hooks.shownState.hologram));
    barHelp.setAttribute('aria-pressed', String(!!hooks.shownState.help));
  }
  barShown();
  window.addEventListener('vitrelle-shown', barShown);
  function updateBar() {
    var running = hooks.state === 'running' && $('loading').hidden && $('ended').hidden;
    bar.hidden = !running || document.documentElement.classList.contains('touch');
  }
  new MutationObserver(updateBar).observe($('loading'), {attributes: true, attributeFilter: ['hidden']});
  new MutationObserver(updateBar).observe($('ended'), {attributes: true, attributeFilter: ['hidden']});
  new MutationObserver(updateBar).observe(document.documentElement, {attributes: true, attributeFilter: ['class']});

  // --- dialogs ----------------------------------------------------------------------
  // A dialog on the page: a title, the text, an OK button (id "dialog-ok"); the promise
  // ends when it is closed (OK, Enter, Escape or Space). The dialog takes its keys: none
  // of them reaches the program, and keys held when it opens are let go (the program's
  // listener asks hooks.dialogOpen); the window hears "vitrelle-dialog" when the first
  // opens and when the last has closed, so that the stick held meanwhile walks again. Paths of dropped files read as
  // the user's names.
  var openDialogs = 0;
  hooks.dialogOpen = function() { return openDialogs > 0; };
  function userText(text) { return text.replace(/\/dropped\/\d+\//g, ''); }
  hooks.showDialog = function(title, text, error) {
    text = userText(text);
    if (document.pointerLockElement && document.exitPointerLock) document.exitPointerLock();
    hooks.dialog = text;
    if (error) hooks.errorText = text;
    ++openDialogs;
    if (hooks.onDialog) hooks.onDialog();
    if (openDialogs === 1) window.dispatchEvent(new Event('vitrelle-dialog'));
    return new Promise(function(resolve) {
      var shade = document.createElement('div');
      shade.className = 'dialog-shade';
      var box = document.createElement('div');
      box.className = 'dialog' + (error ? ' dialog-error' : '');
      box.setAttribute('role', 'alertdialog');
      var head = document.createElement('h2');
      head.textContent = title;
      var body = document.createElement('pre');
      body.textContent = text;
      var ok = document.createElement('button');
      ok.id = 'dialog-ok';
      ok.textContent = 'OK';
      box.appendChild(head);
      box.appendChild(body);
      box.appendChild(ok);
      shade.appendChild(box);
      document.body.appendChild(shade);
      var close = function() {
        document.removeEventListener('keydown', onKey, true);
        shade.remove();
        --openDialogs;
        if (hooks.dialog === text) hooks.dialog = null;
        if (openDialogs === 0) window.dispatchEvent(new Event('vitrelle-dialog'));
        resolve();
      };
      // (The release of the key that closes it is not the program's either: the program's
      // listener takes no release of a key whose press it did not take.)
      var onKey = function(e) {
        if (e.key === 'Enter' || e.key === 'Escape' || e.key === ' ') {
          e.preventDefault();
          close();
        } else if (e.key === 'Tab') {
          // The focus stays in the box while it is open: OK is its only control.
          e.preventDefault();
          ok.focus();
        }
      };
      hooks.onPress(ok, close);
      document.addEventListener('keydown', onKey, true);
      ok.focus();
    });
  };

  // --- dropped files ----------------------------------------------------------------
  // Every file of a drop, a dropped folder's files with their places in it, goes into one
  // folder of the in-memory file system, /dropped/N for the Nth drop; the program is handed
  // the one model file among them (the others are what it refers to: buffers, materials,
  // pictures). A drop still being read when a newer one comes is given up (handFiles), so
  // the last drop is the one that stays shown. A drop while the page
  // still loads is not taken (and does not make the browser leave the page).
  var COMPANION = /\.(bin|mtl|png|jpe?g|bmp|tga|dds|ktx2?|webp|gif|tiff?|hdr|exr|psd)$/i;
  var dropCount = 0;
  var safeName = function(name) { return name.split(String.fromCharCode(92)).join('_') || 'file'; };

  function readEntry(entry, prefix) {
    if (entry.isFile) {
      return new Promise(function(resolve, reject) { entry.file(resolve, reject); })
          .then(function(file) { return [{path: prefix + safeName(entry.name), file: file}]; });
    }
    var reader = entry.createReader();
    var all = [];
    var more = function() {
      return new Promise(function(resolve, reject) { reader.readEntries(resolve, reject); }).then(function(some) {
        if (some.length === 0) return all;
        all = all.concat(some);
        return more();
      });
    };
    return more().then(function(entries) {
      return Promise.all(entries.map(function(child) { return readEntry(child, prefix + safeName(entry.name) + '/'); }));
    }).then(function(lists) { return [].concat.apply([], lists); });
  }

  // The drop's files as [{path, file}], started while the drop event lasts (its items are
  // readable only then).
  function collect(transfer) {
    var jobs = [];
    var items = transfer && transfer.items ? Array.prototype.slice.call(transfer.items) : [];
    items.forEach(function(item) {
      if (item.kind !== 'file') return;
      var entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      var file = item.getAsFile();
      if (entry && entry.isDirectory) {
        jobs.push(readEntry(entry, '').catch(function(e) {
          throw new Error('The dropped folder ' + entry.name + ' could not be read (' + e.name + ').');
        }));
      } else if (file) {
        jobs.push(Promise.resolve([{path: safeName(file.name), file: file}]));
      }
    });
    if (items.length === 0 && transfer && transfer.files) {
      Array.prototype.forEach.call(transfer.files, function(file) {
        jobs.push(Promise.resolve([{path: safeName(file.name), file: file}]));
      });
    }
    return Promise.all(jobs).then(function(lists) { return [].concat.apply([], lists); }).then(function(files) {
      return Promise.all(files.map(function(f) {
        return f.file.arrayBuffer().then(function(bytes) { return {path: f.path, bytes: new Uint8Array(bytes)}; },
          function(e) {
            throw new Error('The dropped ' + (f.file.size === 0 && !f.file.type ? 'folder or file ' : 'file ') + f.path +
                            ' could not be read (' + e.name + ').');
          });
      }));
    });
  }

  // Chosen files (a FileList or an array of File) read as a drop's are: for handFiles.
  hooks.readFiles = function(files) { return collect({files: files}); };

  function handOn(n, files) {
    if (files.length === 0 || hooks.state !== 'running') return;
    var models = files.filter(function(f) { return !COMPANION.test(f.path); });
    if (models.length !== 1) {
      var names = files.map(function(f) { return f.path; }).join(', ');
      return hooks.showDialog('Vitrelle', models.length === 0
          ? 'No model file among the dropped files: ' + names + '.'
          : 'The drop holds more than one model file: ' + models.map(function(f) { return f.path; }).join(', ') +
            '.\nDrop one model (with the files it refers to) at a time.', true);
    }
    var fs = Module.FS || FS;
    var folder = '/dropped/' + n;
    files.forEach(function(f) {
      var path = folder + '/' + f.path;
      var dir = path.slice(0, path.lastIndexOf('/'));
      fs.mkdirTree(dir);
      fs.writeFile(path, f.bytes, {canOwn: true});  // the file system keeps these bytes, no copy
    });
    var model = folder + '/' + models[0].path;
    hooks.lastDrop = {folder: folder, files: files.map(function(f) { return f.path; }), model: model};
    if (Module.vitrelleEvents) Module.vitrelleEvents.push({type: 6, text: model});
  }

  // Files for the program from anywhere on the page (a drop, the file chooser, a link):
  // `reading` is a promise of [{path, bytes}] (an error's message goes into a box). The
  // newest choice wins: a call whose reading is still under way when a newer call comes is
  // given up (its `cancel`, when it has one, is called: a download stops there), so a
  // newer choice never waits for an older one, and the last choice is the one that stays.
  var waiting = {};  // the calls whose reading is under way: their number to their cancel
  hooks.filesChosen = 0;
  hooks.handFiles = function(reading, cancel) {
    if (hooks.state !== 'running') return Promise.resolve();
    var n = ++dropCount;
    hooks.filesChosen = n;
    for (var older in waiting) {
      var stop = waiting[older];
      delete waiting[older];
      if (stop) stop();
    }
    waiting[n] = cancel || null;
    var current = function() {
      if (!(n in waiting)) return false;
      delete waiting[n];
      return true;
    };
    return Promise.resolve(reading)
        .then(function(files) { if (current()) return handOn(n, files); },
              function(err) { if (current()) return hooks.showDialog('Vitrelle', err.message, true); })
        .catch(function(err) { console.warn('drop: ' + err); });
  };

  window.addEventListener('dragover', function(e) { e.preventDefault(); });
  window.addEventListener('drop', function(e) {
    e.preventDefault();
    if (hooks.state !== 'running') return;
    hooks.handFiles(collect(e.dataTransfer));
  });

  // --- the program ------------------------------------------------------------------
  window.Module = {
    canvas: canvas,
    arguments: params.getAll('arg'),
    locateFile: function(path) { return path; },
    // (The downloads' progress is vitrelle-load.js's; the runtime says only "Running...".)
    setStatus: function(text) {
      if (text && hooks.state === 'loading') $('loading-text').textContent = text;
    },
    onRuntimeInitialized: function() {
      if (hooks.state !== 'loading') return;
      // The data package is in place now: the run folder at /vitrelle, where the program
      // starts.
      FS.chdir('/vitrelle');
      params.getAll('remove').forEach(function(path) {
        try { FS.unlink('/vitrelle/' + path); } catch (e) { console.warn('remove=' + path + ': no such file'); }
      });
      hooks.state = 'running';
      $('loading').hidden = true;
      updateHint();
      canvas.focus();
      Module.vitrelleStart(Module.arguments);
    },
    onExit: function(code) { ended(code); },
    onAbort: function(what) {
      if (hooks.state === 'loading') ended(null, NO_DATA);
      else ended(-1, 'The program stopped: ' + what);
    },
    print: function(text) { console.log(text); },
    printErr: function(text) { console.warn(text); }
  };
  // A page opened from disk cannot fetch its data; one whose data is missing (the
  // download's error comes as an uncaught error) neither.
  window.addEventListener('error', function(e) {
    if (hooks.state === 'loading') ended(null, NO_DATA);
    else if (hooks.state !== 'ended' && e.message) hooks.errorText = hooks.errorText || e.message;
  });
  if (location.protocol === 'file:') ended(null, NO_DATA);
})();
