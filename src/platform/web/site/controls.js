// The player's controls: the keys, the strip of buttons and the progress bar
// that appear on a mouse movement or a tap, the keys shown at the start, and
// the link to the moment playing. Everything here acts through the page's
// player; the letters are read by the key's place (event.code), so that they
// work on any keyboard layout.

// How long the strip stays after the last movement, and the keys at the start.
const kControlsShownMs = 2000;
const kKeysShownMs = 5000;
const kToastShownMs = 3000;
const kSeekStepMs = 5000;

// m:ss, the way players show time.
export function clockText(ms) {
  const seconds = Math.max(0, Math.floor((ms ?? 0) / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

function fullScreenElement() {
  return document.fullscreenElement ?? document.webkitFullscreenElement ?? null;
}

// A browser that refuses (no gesture, no support) keeps the window as it is.
function toggleFullScreen() {
  const root = document.documentElement;
  const request = fullScreenElement()
    ? (document.exitFullscreen ?? document.webkitExitFullscreen)?.call(document)
    : (root.requestFullscreen ?? root.webkitRequestFullscreen)?.call(root);
  request?.catch?.(() => {});
}

export function attachControls(player) {
  const root = document.documentElement;
  const byId = (id) => document.getElementById(id);
  const strip = byId('controls');
  const bar = byId('bar');
  const done = bar.querySelector('.done');
  const knob = bar.querySelector('.knob');
  const time = byId('time');
  const keys = byId('keys');
  const toast = byId('toast');
  const linkBox = byId('link-box');
  const linkText = byId('link-text');
  const playing = () => player.state === 'playing' || player.state === 'paused';

  // Where the show is, or where the bar is being dragged to.
  let dragTo = null;

  function showPosition() {
    const length = player.lengthMs();
    const at = dragTo ?? player.positionMs();
    const share = length ? Math.min(1, Math.max(0, at / length)) : 0;
    done.style.width = `${share * 100}%`;
    knob.style.left = `${share * 100}%`;
    time.textContent = `${clockText(at)} / ${clockText(length)}`;
    bar.setAttribute('aria-valuemax', String(Math.round((length ?? 0) / 1000)));
    bar.setAttribute('aria-valuenow', String(Math.floor(at / 1000)));
    bar.setAttribute('aria-valuetext', `${clockText(at)} of ${clockText(length)}`);
  }

  // The strip is kept up to date only while it is seen.
  let updating = false;
  function update() {
    if (root.dataset.controls !== 'shown') {
      updating = false;
      return;
    }
    showPosition();
    requestAnimationFrame(update);
  }

  let hideTimer = 0;
  let pointerOnStrip = false;
  function hideControls() {
    clearTimeout(hideTimer);
    delete root.dataset.controls;
  }
  // Hidden again after a while, unless paused, pointed at or dragged.
  function showControls() {
    if (!playing()) return;
    root.dataset.controls = 'shown';
    if (!updating) {
      updating = true;
      requestAnimationFrame(update);
    }
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => {
      const focused = strip.contains(document.activeElement);
      if (player.state === 'playing' && !pointerOnStrip && !focused && dragTo === null) hideControls();
    }, kControlsShownMs);
  }

  let keysTimer = 0;
  function showKeys(ms) {
    keys.hidden = false;
    clearTimeout(keysTimer);
    if (ms) keysTimer = setTimeout(() => (keys.hidden = true), ms);
  }
  function toggleKeys() {
    if (keys.hidden) showKeys(0);
    else keys.hidden = true;
  }

  let toastTimer = 0;
  function say(text) {
    // One note at a time at the top: on a phone they would overlap.
    keys.hidden = true;
    toast.textContent = text;
    toast.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => (toast.hidden = true), kToastShownMs);
  }

  // The link to the moment playing, on the clipboard; where the browser
  // keeps the clipboard to itself, in a box with the text selected.
  function copyLink() {
    const link = player.linkToNow();
    const when = clockText(player.positionMs());
    const offer = () => {
      keys.hidden = true;
      toast.hidden = true;
      linkText.value = link;
      linkBox.hidden = false;
      linkText.focus();
      linkText.select();
    };
    if (!navigator.clipboard?.writeText) {
      offer();
      return;
    }
    navigator.clipboard.writeText(link).then(() => {
      linkBox.hidden = true;
      say(`Link to ${when} copied`);
    }, offer);
  }
  function closeLinkBox() {
    linkBox.hidden = true;
    linkText.blur();
  }

  function seekTo(ms) {
    const length = player.lengthMs();
    const target = Math.max(0, length === null ? ms : Math.min(ms, length));
    showControls();
    return player.seek(target);
  }
  const seekBy = (ms) => seekTo(player.positionMs() + ms);

  function startOrToggle() {
    if (player.state === 'ready' || player.state === 'ended') player.start();
    else if (playing()) player.togglePause();
  }

  // Keys that act whatever the state; the rest start the show where it waits
  // for a gesture, and steer it while it plays.
  const anyTime = {
    KeyF: toggleFullScreen,
    KeyM: () => player.setMuted(!player.muted),
  };
  const whilePlaying = {
    Space: () => player.togglePause(),
    KeyK: () => player.togglePause(),
    ArrowLeft: () => seekBy(-kSeekStepMs),
    ArrowRight: () => seekBy(kSeekStepMs),
    Home: () => seekTo(0),
    End: () => seekTo(player.lengthMs() ?? player.positionMs()),
    KeyL: copyLink,
    Escape: () => player.end(),
  };
  // Keys that never start the show: moving about the page, and the keys of
  // the system and the browser.
  const neverStart = /^(Tab|Shift|Control|Alt|Meta|OS|CapsLock|NumLock|Escape|F\d+|ContextMenu|Unidentified)/;

  addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    // The link box's own keys: selecting, copying, closing.
    if (!linkBox.hidden && linkBox.contains(event.target)) {
      if (event.key === 'Escape') closeLinkBox();
      return;
    }
    // A focused button acts on Space and Enter itself.
    if ((event.code === 'Space' || event.key === 'Enter') && event.target.closest?.('button')) return;
    const state = player.state;
    if (state === 'still' || state === 'failed' || state === 'loading') {
      if (event.code === 'KeyF') toggleFullScreen();
      return;
    }
    // Tab brings the controls up, so that it can reach them.
    if (event.key === 'Tab') {
      showControls();
      return;
    }
    if (event.key === '?') {
      toggleKeys();
    } else if (anyTime[event.code]) {
      anyTime[event.code]();
    } else if (state === 'ready' || state === 'ended') {
      if (event.key === 'Enter' || !neverStart.test(event.key)) player.start();
      else return;
    } else if (whilePlaying[event.code] || whilePlaying[event.key]) {
      (whilePlaying[event.code] ?? whilePlaying[event.key])();
    } else {
      return;
    }
    event.preventDefault();
  });

  // The buttons act on a click, and keep no focus from the mouse, so that
  // Space goes on pausing the show.
  strip.addEventListener('mousedown', (event) => event.preventDefault());
  const buttons = {
    play: startOrToggle,
    mute: () => player.setMuted(!player.muted),
    link: copyLink,
    fullscreen: toggleFullScreen,
    end: () => player.end(),
  };
  for (const [id, act] of Object.entries(buttons)) {
    byId(id).addEventListener('click', (event) => {
      event.stopPropagation();
      act();
      showControls();
    });
  }
  byId('link-close').addEventListener('click', (event) => {
    event.stopPropagation();
    closeLinkBox();
  });
  linkBox.addEventListener('click', (event) => event.stopPropagation());
  if (!(document.fullscreenEnabled ?? document.webkitFullscreenEnabled)) byId('fullscreen').hidden = true;
  strip.addEventListener('focusout', showControls);
  strip.addEventListener('pointerenter', () => (pointerOnStrip = true));
  strip.addEventListener('pointerleave', () => {
    pointerOnStrip = false;
    showControls();
  });

  // The bar: a press or a drag seeks, by mouse, pen or finger; a drag seeks
  // as it goes, one seek at a time, and where it is let go.
  let seeking = null;
  const shareAt = (event) => {
    const box = bar.getBoundingClientRect();
    return Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
  };
  function dragSeek() {
    if (seeking || dragTo === null) return;
    const target = dragTo;
    seeking = seekTo(target).finally(() => {
      seeking = null;
      if (dragTo !== null && dragTo !== target) dragSeek();
    });
  }
  function drag(event) {
    const length = player.lengthMs();
    if (!length || !playing()) return false;
    dragTo = Math.round(shareAt(event) * length);
    showPosition();
    return true;
  }
  bar.addEventListener('pointerdown', (event) => {
    event.stopPropagation();
    if (!drag(event)) return;
    bar.setPointerCapture(event.pointerId);
    dragSeek();
  });
  bar.addEventListener('pointermove', (event) => {
    if (dragTo !== null && bar.hasPointerCapture(event.pointerId) && drag(event)) dragSeek();
  });
  const letGo = (event) => {
    if (dragTo === null) return;
    drag(event);
    const target = dragTo;
    dragTo = null;
    Promise.resolve(seeking).then(() => seekTo(target));
    showControls();
  };
  bar.addEventListener('pointerup', letGo);
  bar.addEventListener('pointercancel', letGo);
  bar.addEventListener('click', (event) => event.stopPropagation());

  // Anywhere else: a mouse shows the strip by moving and pauses by a click;
  // a tap shows the strip, or hides it when it is up. Where the show waits
  // for a gesture, a click or a tap starts it.
  let lastPointer = 'mouse';
  addEventListener('pointermove', (event) => {
    if (event.pointerType === 'mouse') showControls();
  });
  addEventListener('pointerdown', (event) => {
    lastPointer = event.pointerType;
    if (event.pointerType === 'mouse' || strip.contains(event.target) || !linkBox.hidden) return;
    if (root.dataset.controls === 'shown') hideControls();
    else showControls();
  });
  addEventListener('click', (event) => {
    if (!linkBox.hidden) {
      closeLinkBox();
      return;
    }
    if (strip.contains(event.target)) return;
    if (player.state === 'ready' || player.state === 'ended') player.start();
    else if (playing() && lastPointer === 'mouse') {
      player.togglePause();
      showControls();
    }
  });

  // The keys are shown whenever a show starts, sound allowed or not.
  let wasPlaying = false;
  player.addEventListener('statechange', () => {
    const state = player.state;
    if (state === 'playing' && !wasPlaying) showKeys(kKeysShownMs);
    wasPlaying = playing();
    if (state === 'paused') {
      clearTimeout(hideTimer);
      showControls();
    } else if (state === 'playing' && root.dataset.controls === 'shown') {
      showControls();
    } else if (!playing()) {
      hideControls();
      keys.hidden = true;
    }
  });
  for (const name of ['lengthchange', 'seeked', 'mutechange']) player.addEventListener(name, showPosition);
  player.addEventListener('mutechange', () => byId('mute').setAttribute('aria-pressed', String(player.muted)));
}
