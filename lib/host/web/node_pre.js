// Under node, the program runs as on the desktop's command line: the real file system at its own paths
// (each top-level folder mounted where it is), the process's working folder and arguments, the
// WebAssembly read from beside the script (node's fetch takes no file path).
if (typeof process == 'object' && process.versions && process.versions.node && typeof window == 'undefined') {
  Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
  Module['preRun'] = [].concat(Module['preRun'] || [], function () {
    var host = require('fs');
    host.readdirSync('/').forEach(function (entry) {
      if (entry == 'dev' || entry == 'proc' || entry == 'sys') return;
      var path = '/' + entry;
      var stat = host.statSync(path, { throwIfNoEntry: false });
      if (!stat || !stat.isDirectory()) return;
      try { FS.mkdir(path); } catch (e) { /* there already, as /tmp and /home are */ }
      FS.mount(NODEFS, { root: path }, path);
    });
    FS.chdir(process.cwd());
  });
}
