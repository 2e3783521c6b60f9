// The page's side of src/platform/web/host.h: every call goes to the object
// the page gave the module as `pwHost`, so that the page, a test or node can
// each be the host.
mergeInto(LibraryManager.library, {
  pw_host_present: function (rgba, canvasWidth, canvasHeight, timeMs, boxes, count) {
    Module['pwHost']['present'](rgba, canvasWidth, canvasHeight, timeMs >>> 0, boxes, count);
  },
  pw_host_set_title: function (text, length) {
    Module['pwHost']['setTitle'](UTF8ToString(text, length));
  },
  pw_host_failure: function (text, length) {
    Module['pwHost']['failure'](UTF8ToString(text, length));
  },
  pw_host_audio_available: function () {
    return Module['pwHost']['audioAvailable']() ? 1 : 0;
  },
  pw_host_music_whole: function () {
    return Module['pwHost']['musicWhole']() ? 1 : 0;
  },
  pw_host_music_start: function () {
    Module['pwHost']['musicStart']();
  },
  pw_host_music_heard_ms: function () {
    return Module['pwHost']['musicHeardMs']();
  },
  pw_host_music_ended: function () {
    return Module['pwHost']['musicEnded']() ? 1 : 0;
  },
  pw_host_music_stop: function () {
    Module['pwHost']['musicStop']();
  },
  pw_host_frame: function (timeMs, cells) {
    Module['pwHost']['frame'](timeMs >>> 0, cells);
  },
});
