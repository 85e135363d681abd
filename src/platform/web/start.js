// Web backend, the start of the program for the page (joined to vitrelle.js after the
// runtime): Module.vitrelleStart(args) runs main, and main's own return value ends the run
// (Module.onExit gets it). Main gives the browser its turn at every frame, so it returns
// long after the call that started it; the runtime's automatic exit would report the
// value of that first turn instead, so it is held off until main has really returned.
Module['vitrelleStart'] = function(args) {
  noExitRuntime = true;
  var finish = function(code) {
    noExitRuntime = false;
    try {
      exit(code);
    } catch (e) {
      if (!(e instanceof ExitStatus)) throw e;
    }
  };
  var ret = callMain(args || []);
  if (Asyncify.currData) {
    Asyncify.whenDone().then(finish);
  } else {
    finish(ret);
  }
};

// The page fetches the program's code itself (page/vitrelle-load.js, through
// Module.instantiateWasm); the code addresses that error messages name are read through a
// converter made from those same bytes.
Module['vitrelleOffsets'] = function(bytes, module) {
  wasmOffsetConverter = new WasmOffsetConverter(bytes, module);
};
