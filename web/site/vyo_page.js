// The page around a program: its options from the page's address, the canvas the PC's picture is
// drawn on, the keys pressed on the page, the sound, the files the program writes, and its end. The
// program (the Emscripten module that the next script loads) calls in through Module.vyoPage; what it
// calls is listed in lib/host/web/page.h.
//
// The address takes three options, as the desktop's command line does:
//   keys=SCRIPT   a key script, as --keys takes it (a <shot:NAME.png> in it is offered as a download)
//   speed=fast    as fast as the browser goes (--speed=fast)
//   audio=0       no sound (--audio=none), and so no click needed first
// When the program ends, <body> carries data-exit-status="N".
(function () {
  'use strict';

  var stage = document.getElementById('stage');
  var canvas = document.getElementById('screen');
  var overlay = document.getElementById('overlay');
  var files = document.getElementById('files');
  var runAgain = document.getElementById('run-again');
  var fullScreenButton = document.getElementById('full-screen');

  var options = new URLSearchParams(location.search);
  var args = ['--display=window'];
  if (options.has('keys')) args.push('--keys=' + options.get('keys'));
  if (options.get('speed') === 'fast') args.push('--speed=fast');
  var silent = options.get('audio') === '0';
  if (silent) args.push('--audio=none');

  // ---- the picture ------------------------------------------------------------------------------
  // The raster arrives at the VGA's own size. It is blown up by whole factors with nearest sampling
  // onto the canvas, whose element is then placed over the 4:3 rectangle: the browser's compositor
  // does the smooth rest of the scale, as the window does it (the layout is the program's own rule).
  var raster = document.createElement('canvas');
  var rasterContext = raster.getContext('2d');
  var rasterImage = null;
  var screenContext = canvas.getContext('2d', { alpha: false });
  var layoutAt = 0; // six ints in the program's memory, for vyo_sharp_layout's answer
  var stats = { firstPicture: null, pictures: 0, underruns: 0 };

  function layout(width, height) {
    if (!layoutAt) layoutAt = Module._malloc(6 * 4);
    Module._vyo_sharp_layout(width, height, raster.width, raster.height, layoutAt);
    var l = Module.HEAP32.subarray(layoutAt >> 2, (layoutAt >> 2) + 6);
    return { x: l[0], y: l[1], width: l[2], height: l[3], factorX: l[4], factorY: l[5] };
  }

  // Where the canvas goes in the stage, and its size in pixels: again when the stage or the raster's
  // size changes.
  function place() {
    if (!rasterImage) return;
    var ratio = window.devicePixelRatio || 1;
    var width = Math.max(1, Math.round(stage.clientWidth * ratio));
    var height = Math.max(1, Math.round(stage.clientHeight * ratio));
    var at = layout(width, height);
    canvas.style.left = at.x / ratio + 'px';
    canvas.style.top = at.y / ratio + 'px';
    canvas.style.width = at.width / ratio + 'px';
    canvas.style.height = at.height / ratio + 'px';
    if (canvas.width !== raster.width * at.factorX || canvas.height !== raster.height * at.factorY) {
      canvas.width = raster.width * at.factorX;
      canvas.height = raster.height * at.factorY;
    }
    draw();
  }

  function draw() {
    rasterContext.putImageData(rasterImage, 0, 0);
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(raster, 0, 0, canvas.width, canvas.height);
  }

  // The PC retraces 70 times a second, a display refreshes 60 times: the canvas is drawn once a
  // display frame, with the latest picture, and not at all while nothing changes.
  var drawPending = false;
  function drawAtNextFrame() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(function () {
      drawPending = false;
      draw();
    });
  }

  function show(rgba, width, height) {
    if (!rasterImage || raster.width !== width || raster.height !== height) {
      raster.width = width;
      raster.height = height;
      rasterImage = rasterContext.createImageData(width, height);
      rasterImage.data.set(rgba);
      place();
    } else {
      rasterImage.data.set(rgba);
      drawAtNextFrame();
    }
    if (stats.firstPicture === null) stats.firstPicture = performance.now();
    stats.pictures++;
  }

  new ResizeObserver(place).observe(stage);

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
  }
  fullScreenButton.addEventListener('click', toggleFullScreen);
  stage.addEventListener('dblclick', toggleFullScreen);

  // ---- sound ------------------------------------------------------------------------------------
  // Browsers play sound only after a gesture: until the first click or key the overlay says so, and
  // that gesture starts the sound instead of reaching the program. The card's samples go, at the
  // chip's own rate, to the worklet (vyo_sound.js), which plays them from its buffer.
  var soundRate = 0;
  var audio = null;
  var soundNode = null;
  var gestureAwaited = false;

  function soundHere(sampleRate) {
    if (silent || typeof AudioWorkletNode === 'undefined') return false;
    soundRate = sampleRate;
    gestureAwaited = true;
    overlay.hidden = false;
    return true;
  }

  function startSound() {
    gestureAwaited = false;
    overlay.hidden = true;
    audio = new AudioContext({ sampleRate: soundRate, latencyHint: 'playback' });
    audio.audioWorklet.addModule('vyo_sound.js').then(function () {
      soundNode = new AudioWorkletNode(audio, 'vyo-sound', { numberOfInputs: 0, outputChannelCount: [1] });
      soundNode.port.onmessage = function (message) { stats.underruns = message.data.underruns; };
      soundNode.connect(audio.destination);
    });
  }

  function play(samples) {
    if (soundNode && audio.state === 'running') {
      var copy = samples.slice();
      soundNode.port.postMessage(copy, [copy.buffer]);
    }
  }

  function soundPaused(paused) {
    if (soundNode) soundNode.port.postMessage({ paused: paused });
  }

  // ---- keys and taps ----------------------------------------------------------------------------
  var keys = [];

  function modifiers(event) {
    return (event.ctrlKey ? 1 : 0) | (event.shiftKey ? 2 : 0) | (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
  }

  // The gesture that starts the sound is not typed; neither are the browser's own keys (F11, F12,
  // the system key's shortcuts).
  window.addEventListener('keydown', function (event) {
    if (gestureAwaited) {
      event.preventDefault();
      startSound();
      return;
    }
    if (event.key === 'F11' || event.key === 'F12' || event.metaKey || event.isComposing) return;
    event.preventDefault();
    if (!ended) keys.push({ name: event.key, modifiers: modifiers(event) });
  });

  // On a touch screen a tap is a key press (Enter): enough to end the intro, or to take a menu's choice.
  stage.addEventListener('pointerdown', function (event) {
    if (gestureAwaited) {
      event.preventDefault();
      startSound();
    } else if (event.pointerType === 'touch' && !ended) {
      keys.push({ name: 'Enter', modifiers: 0 });
    }
  });

  // ---- out of sight -----------------------------------------------------------------------------
  // A hidden tab stops the PC as Ctrl-Z stops the desktop's, and it goes on where it stood when shown.
  document.addEventListener('visibilitychange', function () {
    if (!audio) return;
    if (document.hidden) audio.suspend();
    else audio.resume();
  });

  // ---- files and the end ------------------------------------------------------------------------
  var offered = {};

  function offerFile(name, bytes) {
    if (offered[name]) URL.revokeObjectURL(offered[name].href);
    else {
      var item = document.createElement('li');
      offered[name] = document.createElement('a');
      offered[name].download = name;
      offered[name].textContent = name;
      item.appendChild(offered[name]);
      files.appendChild(item);
    }
    offered[name].href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    offered[name].click();
  }

  var ended = false;

  function end(exitStatus) {
    ended = true;
    document.body.dataset.exitStatus = String(exitStatus);
    overlay.hidden = true;
    runAgain.hidden = false;
    if (audio) audio.close();
  }
  runAgain.addEventListener('click', function () { location.reload(); });

  // The picture at the VGA's own size, as red, green, blue bytes: what tests compare with a shot.
  function pictureRgb() {
    var rgba = rasterImage.data;
    var rgb = new Uint8Array(raster.width * raster.height * 3);
    for (var i = 0, j = 0; i < rgba.length; i += 4) {
      rgb[j++] = rgba[i];
      rgb[j++] = rgba[i + 1];
      rgb[j++] = rgba[i + 2];
    }
    return { width: raster.width, height: raster.height, rgb: rgb };
  }

  var page = {
    show: show,
    nextKey: function () { return keys.shift(); },
    toggleFullScreen: toggleFullScreen,
    hidden: function () { return document.hidden; },
    soundHere: soundHere,
    play: play,
    soundPaused: soundPaused,
    offerFile: offerFile,
    ended: end,
    pictureRgb: pictureRgb,
    stats: stats,
  };
  window.vyoPage = page;
  window.Module = {
    arguments: args,
    vyoPage: page,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
  };
})();
