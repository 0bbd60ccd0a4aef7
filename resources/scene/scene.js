// The desk scene's face to the program: Scene.setBreed(id) and Scene.setPlaying(on).
// The cat is the desk renderer's page in a frame of its own, working at its laptop.
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  if (params.get('bezel') === '1') document.body.classList.add('bezel');
  const frame = document.getElementById('cat');
  const state = { breed: params.get('breed') || 'nori', playing: true, ready: false };

  function desk() {
    try {
      return frame.contentWindow && frame.contentWindow.Desk;
    } catch (e) {
      return null;
    }
  }
  function apply() {
    const d = desk();
    if (!d) return;
    // The renderer shows its default cat for an id it does not know.
    d.configure({ breed: String(state.breed), style: 'sketch' });
    d.setPlaying(state.playing);
  }
  frame.addEventListener('load', () => {
    state.ready = true;
    const d = desk();
    if (!d) return;
    d.configure({ breed: String(state.breed), style: 'sketch' });
    d.play('work');
    d.setPlaying(state.playing);
  });

  window.Scene = Object.freeze({
    setBreed(id) {
      state.breed = typeof id === 'string' ? id : '';
      if (state.ready) apply();
    },
    setPlaying(on) {
      state.playing = !!on;
      document.body.classList.toggle('paused', !state.playing);
      if (state.ready) apply();
    },
    // For tests and for looking at it: what the scene shows now.
    state() {
      return { breed: state.breed, playing: state.playing, ready: state.ready };
    },
  });
})();
