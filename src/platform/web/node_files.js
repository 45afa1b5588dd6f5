// The verifier for node reads the real file system through emscripten's
// node layer, which drops O_NONBLOCK when it opens a file. The game opens
// the runs it reads without blocking so that a FIFO named as the file is
// refused at once rather than waited on; this keeps that flag on its way
// to node, so the verifier refuses a FIFO as the game does.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var fs = require('fs');
  var musl_nonblock = 2048;
  var plain = NODEFS.flagsForNode;
  NODEFS.flagsForNode = function (flags) {
    var kept = (flags & musl_nonblock) ? fs.constants.O_NONBLOCK : 0;
    return plain(flags) | kept;
  };
});
