// The page around the show: reads the query string into the program's own
// command line, starts the show once sound may start (at once with `mute` or
// where the browser allows it, else on a click), reports what it does in
// window.demo (docs/web-contract.md) and offers to play again at the end.
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const overlay = document.getElementById('overlay');
  const message = document.getElementById('message');

  const demo = window.demo = {
    state: 'loading', firstFrame: false, frames: 0, row: 0, ended: false, error: null, audio: null,
    play: function () { begin(); },
  };

  function setState(state) {
    demo.state = state;
    document.body.dataset.state = state;
  }
  function show(text, clickable) {
    message.textContent = text;
    overlay.classList.toggle('error', !clickable);
    overlay.hidden = false;
  }
  function fail(text) {
    demo.error = text;
    setState('error');
    show(text, false);
  }

  // Options the browser cannot honour: no files, no capture, one display.
  const notHere = ['record', 'size', 'fps', 'quality', 'lossless', 'force', 'tracks', 'export', 'display',
                   'fullscreen'];
  const args = [];
  let mute = false;
  let size = null;
  for (const [name, value] of new URLSearchParams(location.search)) {
    if (notHere.includes(name)) {
      fail(name + ': not offered in the browser');
      return;
    }
    if (name === 'mute') mute = true;
    if (name === 'window' && value !== '') size = value;
    if (name !== 'window') args.push(value === '' ? '--' + name : '--' + name + '=' + value);
  }
  // The canvas is the program's window: the page's size, or the one asked for.
  let width = window.innerWidth;
  let height = window.innerHeight;
  if (size !== null) {
    const match = /^(\d+)x(\d+)$/.exec(size);
    if (match) {
      width = Number(match[1]);
      height = Number(match[2]);
      canvas.classList.add('sized');
      canvas.style.width = width + 'px';
      canvas.style.height = height + 'px';
    }
  }
  args.unshift('--window=' + (size !== null ? size : width + 'x' + height));

  // The canvas's context is made here, and the program draws with it (a
  // canvas keeps its first context): opaque, not multisampled, with a depth
  // buffer, and keeping its drawing buffer from frame to frame. A browser
  // may clear a presented drawing buffer only at the next draw, which would
  // wipe what the show copies in before drawing (its kept backdrop).
  if (!canvas.getContext('webgl2', {alpha: false, antialias: false, depth: true, stencil: false,
                                    preserveDrawingBuffer: true})) {
    fail('This browser offers no WebGL 2, which the show draws with.');
    return;
  }

  // Sound starts only after a gesture unless the browser allows it: a
  // context made now tells which (its state is 'running' when allowed).
  let audioContext = null;
  if (!mute && typeof AudioContext !== 'undefined') audioContext = new AudioContext();
  // Until the click the show stands on its first frame, paused, with the
  // title over it; the click lets it play (or stay paused when `paused` was
  // asked for).
  const askedPaused = args.includes('--paused');
  const waitForClick = audioContext !== null && audioContext.state !== 'running';
  if (waitForClick && !askedPaused) args.push('--paused');

  // The page made into one file (scripts/release) carries every file of the
  // site in window.demoFiles (name -> base64), looked up before any fetch:
  // opened from the disk, the page can fetch nothing.
  const embedded = window.demoFiles || {};
  function embeddedFile(name) {
    if (!Object.prototype.hasOwnProperty.call(embedded, name)) return null;
    const text = atob(embedded[name]);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  let looping = false;
  const output = [];

  window.Module = {
    canvas: canvas,
    noInitialRun: true,
    SDL2: audioContext ? {audioContext: audioContext} : {},
    print: function (text) { output.push(text); console.log(text); },
    printErr: function (text) { output.push(text); console.error(text); },
    onRuntimeInitialized: run,
    wasmBinary: embeddedFile('demo.wasm') || undefined,
    getPreloadedPackage: function (name) {
      const bytes = embeddedFile(name);
      return bytes && bytes.buffer;
    },
    onRunLoop: function () { looping = true; },
    onFrame: function (row, paused) {
      demo.frames += 1;
      demo.row = row;
      if (!demo.firstFrame) {
        demo.firstFrame = true;
        if (demo.state !== 'waiting') overlay.hidden = true;
      }
      const sdl = Module.SDL2;
      if (!demo.audio && sdl.audioContext && sdl.audio && sdl.audio.scriptProcessorNode)
        demo.audio = {context: sdl.audioContext, node: sdl.audio.scriptProcessorNode};
      if (demo.state === 'waiting') return;
      const state = paused ? 'paused' : 'playing';
      if (demo.state !== state) setState(state);
    },
    onShowEnded: function () {
      demo.ended = true;
      setState('ended');
      if (audioContext) audioContext.suspend();
      show('click to play again', true);
    },
  };

  function run() {
    if (waitForClick) {
      setState('waiting');
      show('click to play', true);
    } else {
      setState('playing');
      overlay.hidden = true;
    }
    canvas.focus();
    const code = Module.callMain(args);
    // Without its run loop the program did not play: a usage error, --help
    // or --version, or a display it could not bring up. Its output says why.
    if (!looping) {
      if (code !== 0) {
        fail(output.length > 0 ? output.join('\n') : 'The show could not start (exit code ' + code + ').');
      } else {
        setState('ended');
        show(output.join('\n'), false);
      }
    }
  }

  // The click (or demo.play()): sound may start now.
  function begin() {
    if (demo.state === 'waiting') {
      if (audioContext) audioContext.resume();
      overlay.hidden = true;
      setState(askedPaused ? 'paused' : 'playing');
      if (!askedPaused) Module._demo_set_paused(0);
      canvas.focus();
    } else if (demo.state === 'ended') {
      if (audioContext) audioContext.resume();
      demo.ended = false;
      overlay.hidden = true;
      setState('playing');
      Module._demo_play_again();
      canvas.focus();
    }
  }

  overlay.addEventListener('click', begin);

  // F or a double click: the browser's full screen (the page's, so the
  // overlay comes along).
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  }
  window.addEventListener('keydown', function (event) {
    if ((event.key === 'f' || event.key === 'F') && !event.altKey && !event.ctrlKey && !event.metaKey)
      toggleFullScreen();
  });
  canvas.addEventListener('dblclick', toggleFullScreen);

  // A hidden tab holds the show; it goes on when the tab shows again.
  document.addEventListener('visibilitychange', function () {
    if (looping && (demo.state === 'playing' || demo.state === 'paused'))
      Module._demo_page_hidden(document.hidden ? 1 : 0);
  });

  const script = document.createElement('script');
  const program = embeddedFile('demo.js');
  if (program) script.text = new TextDecoder().decode(program);
  else script.src = 'demo.js';
  script.onerror = function () { fail('The show could not be loaded.'); };
  document.body.appendChild(script);
})();
