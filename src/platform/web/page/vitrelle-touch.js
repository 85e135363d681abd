// The page's controls for a touch screen. A finger dragged on the picture turns the view
// with it: the program turns by its field of view per width of the view, so the point
// under the finger stays under it. The stick in the lower left corner walks: past a small
// dead zone the knob's push is the program's walk vector (up forward, right sideways),
// the farther the faster, at the edge as fast as W; it works with a second finger
// looking at the same time. The buttons send what their keys send (Hologram: H; the
// models, each named after its model, the current one marked: the digits); Help shows the
// line on what the controls do (and brings it back after the first touch took it); Full
// screen asks the browser for it; Open a model chooses files (a model and what it refers
// to), which go to the program as a dropped model does.
//
// The controls show on a touch screen (a coarse pointer, or the first touch) while the
// program runs. They are buttons: Tab from the picture reaches them, Enter and Space press
// them (those keys are the page's there, hooks.pageKey); every other key stays the
// program's. Test hook: window.vitrelle.stickWalk, the walk the stick holds.
'use strict';
(function() {
  var hooks = window.vitrelle;
  if (!hooks) return;
  var $ = function(id) { return document.getElementById(id); };
  var canvas = $('canvas');
  var root = document.documentElement;

  function element(tag, attributes, parent) {
    var e = document.createElement(tag);
    for (var name in attributes) e.setAttribute(name, attributes[name]);
    if (parent) parent.appendChild(e);
    return e;
  }

  // --- the buttons ------------------------------------------------------------------
  var controls = element('div', {id: 'controls', role: 'toolbar', 'aria-label': 'Vitrelle', hidden: ''}, document.body);
  var actions = element('div', {class: 'actions'}, controls);
  var models = element('div', {class: 'models'}, controls);
  function button(parent, label, name, action) {
    var b = element('button', {type: 'button'}, parent);
    b.textContent = label;
    if (name !== label) b.setAttribute('aria-label', name);
    hooks.onPress(b, action);
    return b;
  }
  function tap(code) { return function() { hooks.tapKey(code); }; }
  var hologram = button(actions, 'Hologram', 'Hologram', tap('KeyH'));
  var help = button(actions, 'Help', 'Help', function() { hooks.setHint(!hooks.hintWanted()); });
  // Each model's button shows its digit and is named after its model.
  var modelButtons = hooks.MODELS.map(function(m) {
    var b = button(models, String(m.key), m.name, tap('Digit' + m.key));
    b.title = m.name + ' (' + m.key + ')';
    b.setAttribute('aria-keyshortcuts', String(m.key));
    return b;
  });
  function shown() {
    hologram.setAttribute('aria-pressed', String(!!hooks.shownState.hologram));
    help.setAttribute('aria-pressed', String(hooks.hintWanted()));
    hooks.MODELS.forEach(function(m, i) {
      if (m.key === hooks.shownState.model) modelButtons[i].setAttribute('aria-current', 'true');
      else modelButtons[i].removeAttribute('aria-current');
    });
  }
  shown();
  window.addEventListener('vitrelle-shown', shown);

  var fullScreen = button(actions, 'Full screen', 'Full screen', function() {
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    var leave = document.exitFullscreen || document.webkitExitFullscreen;
    var done = document.fullscreenElement || document.webkitFullscreenElement
        ? leave.call(document) : request.call(root);
    if (done && done.catch) {
      done.catch(function(e) { hooks.showDialog('Vitrelle', 'Full screen is not available here (' + e.message + ').', false); });
    }
  });
  fullScreen.setAttribute('aria-pressed', 'false');
  // Where the browser has no full screen for a page (a phone's browser may not), no button.
  fullScreen.hidden = !(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  var fullScreenChanged = function() {
    fullScreen.setAttribute('aria-pressed', document.fullscreenElement || document.webkitFullscreenElement ? 'true' : 'false');
  };
  document.addEventListener('fullscreenchange', fullScreenChanged);
  document.addEventListener('webkitfullscreenchange', fullScreenChanged);

  button(actions, 'Open a model', 'Open a model', function() { hooks.chooseModel(); });

  // --- the stick --------------------------------------------------------------------
  var stick = element('div', {id: 'stick', 'aria-hidden': 'true', hidden: ''}, document.body);
  var knob = element('div', {class: 'knob'}, stick);
  // The knob's offset (a share of the stick's radius) within which it walks nothing: a
  // finger put down near the middle stands still. Past it the walk grows to full at the
  // edge.
  var DEAD = 0.12;
  var stickFinger = null;
  var stickWalk = hooks.stickWalk = {forward: 0, right: 0};
  function walk(forward, right) {
    stickWalk.forward = forward;
    stickWalk.right = right;
    if (hooks.walk) hooks.walk(forward, right);
  }
  // The finger on the stick, where it was last: while a dialog is open the program holds
  // no key (it let them all go), so the knob shows the middle; once it closes, the finger
  // still down walks again from where it is.
  var stickAt = null;
  function moveKnob(touch) {
    stickAt = {clientX: touch.clientX, clientY: touch.clientY};
    if (hooks.dialogOpen && hooks.dialogOpen()) {
      centreKnob();
      return;
    }
    var r = stick.getBoundingClientRect();
    var radius = r.width / 2;
    var x = (touch.clientX - (r.left + radius)) / radius;
    var y = (touch.clientY - (r.top + radius)) / radius;
    var length = Math.sqrt(x * x + y * y);
    if (length > 1) {
      x /= length;
      y /= length;
    }
    knob.style.transform = 'translate(' + (x * radius * 0.6).toFixed(1) + 'px,' + (y * radius * 0.6).toFixed(1) + 'px)';
    length = Math.min(length, 1);
    var share = length > DEAD ? (length - DEAD) / (1 - DEAD) / length : 0;
    walk(share ? -y * share : 0, share ? x * share : 0);
  }
  // The knob in the middle and no walk (the program takes none while a dialog is open).
  function centreKnob() {
    knob.style.transform = '';
    walk(0, 0);
  }
  function find(list, id) {
    for (var i = 0; i < list.length; ++i) if (list[i].identifier === id) return list[i];
    return null;
  }
  function letStickGo() {
    stickFinger = null;
    stickAt = null;
    knob.style.transform = '';
    walk(0, 0);
  }
  stick.addEventListener('touchstart', function(e) {
    e.preventDefault();
    if (stickFinger !== null) return;
    var touch = e.changedTouches[0];
    stickFinger = touch.identifier;
    moveKnob(touch);
  }, {passive: false});
  stick.addEventListener('touchmove', function(e) {
    e.preventDefault();
    var touch = find(e.changedTouches, stickFinger);
    if (touch) moveKnob(touch);
  }, {passive: false});
  var stickEnd = function(e) {
    e.preventDefault();
    if (find(e.changedTouches, stickFinger)) letStickGo();
  };
  stick.addEventListener('touchend', stickEnd, {passive: false});
  stick.addEventListener('touchcancel', stickEnd, {passive: false});
  // The program walks no more when the page loses the keyboard or a box opens; the stick
  // starts again from its middle then (from the finger's place when a box closes).
  window.addEventListener('blur', letStickGo);
  document.addEventListener('visibilitychange', function() { if (document.hidden) letStickGo(); });
  window.addEventListener('vitrelle-dialog', function() {
    if (hooks.dialogOpen()) centreKnob();
    else if (stickFinger !== null && stickAt) moveKnob(stickAt);
  });

  // --- looking ----------------------------------------------------------------------
  // One finger on the picture looks: the first put down (two fingers dragged together turn
  // as one does). Its every move in CSS pixels, fractions too, turns the view with it, so
  // a drag turns by its whole length however it went. When it lifts, another finger still
  // on the picture looks on from where it is.
  var lookers = {};
  var looking = null;
  canvas.addEventListener('touchstart', function(e) {
    e.preventDefault();  // no mouse events made up from the touch, no pointer lock
    Array.prototype.forEach.call(e.changedTouches, function(t) {
      lookers[t.identifier] = {x: t.clientX, y: t.clientY};
      if (looking === null) looking = t.identifier;
    });
  }, {passive: false});
  canvas.addEventListener('touchmove', function(e) {
    e.preventDefault();
    Array.prototype.forEach.call(e.changedTouches, function(t) {
      var l = lookers[t.identifier];
      if (!l) return;
      var dx = t.clientX - l.x, dy = t.clientY - l.y;
      l.x = t.clientX;
      l.y = t.clientY;
      if (t.identifier === looking && (dx || dy) && hooks.drag) hooks.drag(dx, dy);
    });
  }, {passive: false});
  var lookEnd = function(e) {
    e.preventDefault();
    Array.prototype.forEach.call(e.changedTouches, function(t) {
      delete lookers[t.identifier];
      if (t.identifier === looking) looking = null;
    });
    if (looking === null) {
      for (var id in lookers) {
        looking = Number(id);
        break;
      }
    }
  };
  canvas.addEventListener('touchend', lookEnd, {passive: false});
  canvas.addEventListener('touchcancel', lookEnd, {passive: false});

  // --- when they show ---------------------------------------------------------------
  // On a touch screen, while the program runs (the loading and ended views are not
  // covered). The line on how to start goes at the first touch: the controls say it.
  var touchScreen = false;
  function update() {
    var running = $('loading').hidden && $('ended').hidden;
    controls.hidden = stick.hidden = !(touchScreen && running);
    if (controls.hidden) letStickGo();
  }
  function isTouchScreen() {
    if (touchScreen) return;
    touchScreen = true;
    root.classList.add('touch');
    update();
  }
  var coarse = window.matchMedia ? window.matchMedia('(any-pointer: coarse)') : null;
  if (coarse && coarse.matches) isTouchScreen();
  if (coarse && coarse.addEventListener) coarse.addEventListener('change', function() { if (coarse.matches) isTouchScreen(); });
  // Only the first touch takes it (Help brings it back and takes it again), and a touch on
  // the line's own button, Install, leaves it.
  var firstTouch = true;
  window.addEventListener('touchstart', function(e) {
    isTouchScreen();
    if (!firstTouch || hooks.state !== 'running' || $('hint').contains(e.target)) return;
    firstTouch = false;
    hooks.setHint(false);
  }, {capture: true, passive: true});
  new MutationObserver(update).observe($('loading'), {attributes: true, attributeFilter: ['hidden']});
  new MutationObserver(update).observe($('ended'), {attributes: true, attributeFilter: ['hidden']});
  update();
})();
