// The calls the program makes to its page (page.h), handed to the page's script: Module.vyoPage, which
// the site's vyo_page.js sets before the program starts. Under node there is none: the program runs
// with no screen, its files on the real file system, and its exit status becomes the process's.
mergeInto(LibraryManager.library, {
  vyo_page_here: function () {
    return Module['vyoPage'] ? 1 : 0;
  },
  vyo_page_show: function (rgba, width, height) {
    Module['vyoPage'].show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  vyo_page_next_key: function (name, size) {
    var key = Module['vyoPage'] && Module['vyoPage'].nextKey();
    if (!key) return -1;
    stringToUTF8(key.name, name, size);
    return key.modifiers;
  },
  vyo_page_toggle_full_screen: function () {
    Module['vyoPage'].toggleFullScreen();
  },
  vyo_page_hidden: function () {
    return Module['vyoPage'] && Module['vyoPage'].hidden() ? 1 : 0;
  },
  vyo_page_sound_here: function (sampleRate) {
    return Module['vyoPage'] && Module['vyoPage'].soundHere(sampleRate) ? 1 : 0;
  },
  vyo_page_play: function (samples, count) {
    Module['vyoPage'].play(HEAPF32.subarray(samples >> 2, (samples >> 2) + count));
  },
  vyo_page_sound_paused: function (paused) {
    if (Module['vyoPage']) Module['vyoPage'].soundPaused(!!paused);
  },
  vyo_page_offer_file__deps: ['$FS'],
  vyo_page_offer_file: function (path) {
    if (!Module['vyoPage']) return;
    var name = UTF8ToString(path);
    Module['vyoPage'].offerFile(name.replace(/^.*\//, ''), FS.readFile(name));
  },
  vyo_page_ended: function (exitStatus) {
    if (Module['vyoPage']) Module['vyoPage'].ended(exitStatus);
    else if (ENVIRONMENT_IS_NODE) process.exitCode = exitStatus;
  },
});
