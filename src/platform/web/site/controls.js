// The viewer's side of the player: a click or a key starts the show (and
// plays it again once it has ended), F toggles full screen, Escape ends it.

function toggleFullScreen() {
  const request = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen?.();
  // A browser that refuses (no gesture, no support) keeps the window as it is.
  request?.catch?.(() => {});
}

export function attachControls(player) {
  addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.code === 'KeyF') {
      toggleFullScreen();
    } else if (event.key === 'Escape') {
      player.end();
    } else {
      player.start();
    }
  });
  addEventListener('click', () => player.start());
}
