// The page around the show: reads the query string into the program's own
// command line, fetches the program with its progress shown over a poster,
// starts the show once sound may start (at once with `mute` or where the
// browser allows it, else on a click), hands it the closing's stream when
// that arrives, reports what it does in window.demo (docs/web-contract.md)
// and offers to play again at the end. A link names the editor the page
// connects to: for a host other than this machine the page asks first, and
// the editor's export is downloaded only when the person clicks its offer.
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const overlay = document.getElementById('overlay');
  const message = document.getElementById('message');
  const progress = document.getElementById('progress');
  const poster = document.getElementById('poster');

  // The page's own name for the program in every message it shows: the
  // installed program's (its build folder's working name is `demo`).
  const programName = 'hero-of-fools';

  const demo = window.demo = {
    state: 'loading', firstFrame: false, frames: 0, row: 0, ended: false, error: null, audio: null,
    editor: null, download: null,
    loaded: 0, samples: 0, sampling: 'auto', streamRow: null, firstFrameAt: null,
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
    progress.hidden = true;
    show(text, false);
  }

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

  // Every file the page needs comes through here: a Response whose body
  // counts its bytes into onProgress(bytes received so far) as it is read.
  function fetchFile(name, onProgress) {
    const bytes = embeddedFile(name);
    if (bytes) {
      if (onProgress) onProgress(bytes.length);
      const type = /\.wasm$/.test(name) ? 'application/wasm' : 'application/octet-stream';
      return Promise.resolve(new Response(bytes, {headers: {'Content-Type': type}}));
    }
    return fetch(name).then(function (response) {
      if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
      const type = response.headers.get('Content-Type') || 'application/octet-stream';
      if (!onProgress || !response.body) return response;
      const reader = response.body.getReader();
      let received = 0;
      const counted = new ReadableStream({
        pull: function (controller) {
          return reader.read().then(function (chunk) {
            if (chunk.done) {
              controller.close();
              return;
            }
            received += chunk.value.byteLength;
            onProgress(received);
            controller.enqueue(chunk.value);
          });
        },
        cancel: function (reason) { return reader.cancel(reason); },
      });
      return new Response(counted, {headers: {'Content-Type': type}});
    });
  }

  // The files the show needs before its first frame, with the sizes the
  // build wrote into the page (a host that serves them gzipped hides them).
  const sizes = JSON.parse(document.getElementById('files').textContent);
  const received = {};
  function progressOf(name) {
    return function (bytes) {
      received[name] = bytes;
      let have = 0;
      let all = 0;
      for (const file of sizes.start) {
        all += sizes.bytes[file];
        have += Math.min(received[file] || 0, sizes.bytes[file]);
      }
      demo.loaded = all > 0 ? have / all : 0;
      progress.value = demo.loaded;
    };
  }

  // Options the browser cannot honour: no files, no capture, one display.
  const notHere = ['record', 'size', 'fps', 'quality', 'lossless', 'force', 'tracks', 'content', 'export', 'display',
                   'fullscreen', 'supersample', 'until'];
  // Options that take no value: a bare name, or as web addresses write one.
  const flags = ['help', 'version', 'no-vsync', 'mute', 'paused', 'loop'];
  const yes = ['', '1', 'true', 'yes'];
  const no = ['0', 'false', 'no'];
  const args = [];
  let mute = false;
  let size = null;
  for (const [name, value] of new URLSearchParams(location.search)) {
    if (notHere.includes(name)) {
      fail(programName + ': ' + name + ': not offered in the browser');
      return;
    }
    if (flags.includes(name) && (yes.includes(value) || no.includes(value))) {
      if (no.includes(value)) continue;
      if (name === 'mute') mute = true;
      args.push('--' + name);
      continue;
    }
    // samples=auto is the default: the page's choice (canvas_web.h).
    if (name === 'samples' && value === 'auto') continue;
    if (name === 'samples') demo.sampling = 'asked';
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
      for (const element of [canvas, poster]) {
        element.classList.add('sized');
        element.style.width = width + 'px';
        element.style.height = height + 'px';
      }
    }
  }
  args.unshift('--window=' + (size !== null ? size : width + 'x' + height));

  // The canvas's context is made here, and the program draws with it (a
  // canvas keeps its first context): opaque, not multisampled (the program
  // draws multisampled into a framebuffer of its own and resolves it into
  // the canvas), with a depth buffer, and keeping its drawing buffer from
  // frame to frame. A browser may clear a presented drawing buffer only at
  // the next draw, which would wipe what the show copies in before drawing
  // (its kept backdrop).
  if (!canvas.getContext('webgl2', {alpha: false, antialias: false, depth: true, stencil: false,
                                    preserveDrawingBuffer: true})) {
    fail(programName + ': this browser offers no WebGL 2, which the show draws with.');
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

  let looping = false;
  const output = [];
  // The GL emulation announces itself at start with warnings meant for
  // developers; they say nothing about the show.
  const emulationWarning = /^WARNING: using emscripten GL /;
  function said(text, log) {
    if (emulationWarning.test(text)) return;
    text = text.replace(/^demo: /, programName + ': ');
    output.push(text);
    log(text);
  }

  // The program's bytes, fetched at once beside its script.
  const wasm = fetchFile('demo.wasm', progressOf('demo.wasm'));

  window.Module = {
    canvas: canvas,
    thisProgram: programName,
    noInitialRun: true,
    SDL2: audioContext ? {audioContext: audioContext} : {},
    print: function (text) { said(text, console.log); },
    printErr: function (text) { said(text, console.error); },
    instantiateWasm: function (imports, done) {
      wasm.then(function (response) {
        // Compiled as it arrives where the host names it WebAssembly.
        if (WebAssembly.instantiateStreaming && /^application\/wasm/.test(response.headers.get('Content-Type')))
          return WebAssembly.instantiateStreaming(response, imports);
        return response.arrayBuffer().then(function (bytes) { return WebAssembly.instantiate(bytes, imports); });
      }).then(function (result) {
        done(result.instance, result.module);
      }).catch(function (error) {
        fail(programName + ': the show could not be loaded (' + error.message + ').');
      });
      return {};
    },
    onRuntimeInitialized: run,
    onRunLoop: function () { looping = true; },
    onSampling: function (samples, automatic) {
      demo.samples = samples;
      demo.sampling = automatic ? 'auto' : 'asked';
    },
    onFrame: function (row, paused) {
      demo.frames += 1;
      demo.row = row;
      if (!demo.firstFrame) {
        demo.firstFrame = true;
        demo.firstFrameAt = performance.now();
        poster.hidden = true;
        progress.hidden = true;
        if (demo.state !== 'waiting' && demo.state !== 'asking') overlay.hidden = true;
      }
      const sdl = Module.SDL2;
      if (!demo.audio && sdl.audioContext && sdl.audio && sdl.audio.scriptProcessorNode)
        demo.audio = {context: sdl.audioContext, node: sdl.audio.scriptProcessorNode};
      if (demo.state === 'waiting' || demo.state === 'asking') return;
      const state = paused ? 'paused' : 'playing';
      if (demo.state !== state) setState(state);
    },
    onEditorQuestion: askAboutEditor,
    offerDownload: offerDownload,
    onShowEnded: function () {
      demo.ended = true;
      setState('ended');
      if (audioContext) audioContext.suspend();
      show('click to play again', true);
    },
  };

  // The closing's stream, fetched once the show runs (the opening does not
  // wait for it) and handed to the program when it is here: one that comes
  // after its start plays from the matching offset, as after a seek.
  function fetchStream() {
    fetchFile('brisel2.ogg').then(function (response) {
      return response.arrayBuffer();
    }).then(function (bytes) {
      Module.FS.writeFile('/brisel2.ogg', new Uint8Array(bytes));
      Module._demo_stream_arrived();
      demo.streamRow = demo.row;
    }).catch(function (error) {
      said(programName + ': the closing plays without its stream (' + error.message + ')', console.error);
    });
  }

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
      poster.hidden = true;
      progress.hidden = true;
      if (code !== 0) {
        fail(output.length > 0 ? output.join('\n')
                               : programName + ': the show could not start (exit code ' + code + ').');
      } else {
        setState('ended');
        show(output.join('\n'), false);
      }
      return;
    }
    fetchStream();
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

  // The program asks before it links to an editor that is not on this
  // machine (the link's author chose it, not the person): the show stands
  // paused, the page names the host, and nothing is sent there unless they
  // choose to connect. Either answer is a click, so the show plays on.
  function askAboutEditor(host, port) {
    const where = (host.includes(':') ? '[' + host + ']' : host) + ':' + port;
    demo.editor = {host: host, port: port, answer: null};
    setState('asking');
    show('This link connects the show to an editor at ' + where + ', which is not this computer. ' +
         'The editor there could steer the show and offer files to download.', false);
    const choices = document.createElement('div');
    choices.id = 'editor-question';
    for (const [label, connect] of [['connect', true], ['play without it', false]]) {
      const button = document.createElement('button');
      button.textContent = label;
      button.dataset.answer = connect ? 'connect' : 'decline';
      button.addEventListener('click', function (event) {
        event.stopPropagation();
        choices.remove();
        demo.editor.answer = button.dataset.answer;
        if (connect) Module._demo_connect_editor();
        else Module._demo_decline_editor();
        setState('waiting');
        begin();
      });
      choices.appendChild(button);
    }
    overlay.appendChild(choices);
  }

  // The editor's export: the browser would store it without asking, so the
  // page offers it and the download starts on the person's click. A newer
  // export replaces one not taken yet.
  let offered = null;
  function offerDownload(name, blob) {
    if (offered !== null) {
      URL.revokeObjectURL(offered.url);
    } else {
      const button = document.createElement('button');
      button.id = 'download';
      button.style.cssText = 'position: fixed; bottom: 1em; left: 50%; transform: translateX(-50%);';
      button.addEventListener('click', takeDownload);
      document.body.appendChild(button);
      offered = {button: button};
    }
    offered.name = name;
    offered.url = URL.createObjectURL(blob);
    offered.button.textContent = 'download ' + name + ' (the editor\'s export)';
    demo.download = {name: name, state: 'offered'};
  }
  function takeDownload(event) {
    event.stopPropagation();
    const link = document.createElement('a');
    link.href = offered.url;
    link.download = offered.name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    // The download has taken the bytes long before this.
    const url = offered.url;
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
    offered.button.remove();
    offered = null;
    demo.download.state = 'taken';
    canvas.focus();
  }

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

  // The program's script, run in the page once it is here.
  progress.hidden = false;
  fetchFile('demo.js', progressOf('demo.js')).then(function (response) {
    return response.text();
  }).then(function (text) {
    const script = document.createElement('script');
    script.textContent = text;
    document.body.appendChild(script);
  }).catch(function (error) {
    fail(programName + ': the show could not be loaded (' + error.message + ').');
  });
})();
