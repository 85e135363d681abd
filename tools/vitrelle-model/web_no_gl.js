// The web model tool links the program's model loader, whose drawing function names a few
// GL calls; the tool never draws (it has no context), so they are stand-ins that fail
// loudly if that ever changes.
(function () {
  const names = ['glBegin', 'glEnd', 'glNormal3f', 'glTexCoord2f', 'glVertex3f'];
  const stubs = {};
  for (const name of names) stubs[name] = new Function(`throw new Error('vitrelle-model draws nothing (${name})');`);
  mergeInto(LibraryManager.library, stubs);
})();
