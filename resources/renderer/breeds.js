// The twenty cats: palette and features for the one rig in art.js.
// Every entry starts from BASE and overrides what makes that cat itself.
(function () {
  'use strict';

  const BASE = {
    size: 1,            // overall scale about the foot point
    head: 1,            // head scale on top of size
    body: 1,            // body girth
    coat: '#8a8a8a',    // main fur
    shade: null,        // darker fur for the far legs and shading (derived when null)
    belly: null,        // chest and belly patch
    muzzle: null,       // cheek pads
    paws: null,         // socks
    outline: '#2b2024',
    line: 3.2,          // outline width in units
    innerEar: '#f2a7b3',
    nose: '#e8828f',
    mouth: '#5a2a33',
    whisker: 'rgba(40,30,35,0.55)',
    eye: '#9bcf4e',
    eyeStyle: 'normal', // normal, anime, moon, slit, round, wide, half
    eyeSize: 1,
    pupil: '#1a1416',
    ears: 'normal',     // normal, fold, big, tuft
    earSize: 1,
    tail: 1,            // tail girth
    tailLen: 1,
    fluffy: 0,          // tufted outline, 0 smooth
    stripes: null,      // { color, kind: 'tabby' | 'mackerel', head, body, legs, tail }
    patches: null,      // [{ part, x, y, r, color }]
    points: null,       // colour-point: { color }
    blush: null,
    lashes: false,
    wrinkles: false,
    mouthStyle: 'w',    // w, blep, O, flat
    props: [],          // collar, tag, bell, shield, monocle, pearls, usekh, helmet, cape, scarf
    collar: null,
    collarWidth: 6.5,
    scarf: null,
    chestMark: null,    // 'moon': a white crescent under the chin
    rim: null,          // a coloured light along the outline
    rimAlpha: 0.55,
    rimWidth: 3,
    beckon: false,      // the lucky cat's raised paw
    kitten: false,
  };

  const table = {
    // The three black cats each carry one mark that shows in the smallest picture: Nori a red
    // collar with its tag, Shadow the violet edge of the logo, Pip a white moon on the chest.
    nori: {
      coat: '#2c2a33', shade: '#1c1b22', outline: '#0e0d12', innerEar: '#6b4e5e', nose: '#4a3a44',
      whisker: 'rgba(225,225,235,0.6)', eye: '#8fe04a', mouth: '#0e0d12',
      collar: '#e0303a', collarWidth: 9, props: ['collar', 'tag'],
    },
    // Two orange tabbies: the hero wears his teal scarf; Mochi has white socks and a white
    // blaze up her nose.
    kazu: {
      coat: '#f6bf8e', shade: '#e3a06c', belly: '#fff1e0', muzzle: '#fff4e8',
      stripes: { color: '#d9804a', head: true, body: true, legs: false, tail: true, kind: 'tabby' },
      eye: '#6cc96a', blush: 'rgba(255,120,120,0.35)', nose: '#f28c8c', outline: '#4a2a1e',
      patches: [{ part: 'ear', color: '#d9804a' }],
      scarf: '#1fa59a', props: ['scarf'],
    },
    larry: {
      coat: '#a9b3bd', shade: '#8c96a1', belly: '#f4f6f8', muzzle: '#f7f8fa', paws: '#f4f6f8',
      stripes: { color: '#7d8793', head: true, body: true, legs: true, tail: true, kind: 'tabby' },
      eye: '#f2b632', outline: '#27303a', collar: '#2f6fd6', props: ['collar', 'shield'],
    },
    mochi: {
      coat: '#f39a3d', shade: '#d97c25', belly: '#fff6ea', muzzle: '#fff6ea', paws: '#fff6ea',
      stripes: { color: '#bf5a14', head: true, body: true, legs: true, tail: true, kind: 'tabby' },
      eye: '#8fd14f', outline: '#4a2410',
      patches: [{ part: 'head', x: 0, y: -0.3, r: 0.13, ry: 3.2, color: '#fff6ea' }],
    },
    tux: {
      coat: '#26252c', shade: '#18171c', belly: '#fbfbfb', muzzle: '#fbfbfb', paws: '#fbfbfb',
      outline: '#0c0b10', innerEar: '#6b4e5e', nose: '#f09aa6', whisker: 'rgba(235,235,240,0.7)',
      eye: '#9ed85a', props: ['tux'], mouth: '#0c0b10',
    },
    patches: {
      coat: '#fbf7f1', shade: '#e4ddd3', belly: '#ffffff', outline: '#3a2a22', eye: '#e5b23a',
      patches: [
        { part: 'head', x: -0.55, y: -0.55, r: 0.55, color: '#f08a2c' },
        { part: 'head', x: 0.6, y: -0.45, r: 0.5, color: '#2b2826' },
        { part: 'ear', side: -1, color: '#f08a2c' },
        { part: 'ear', side: 1, color: '#2b2826' },
        { part: 'body', x: 0.65, y: 0.25, r: 0.62, color: '#f08a2c' },
        { part: 'body', x: 0.05, y: 0.75, r: 0.45, color: '#2b2826' },
        { part: 'haunch', x: 0.25, y: -0.35, r: 0.6, color: '#2b2826' },
        { part: 'tail', from: 0.35, to: 0.75, color: '#f08a2c' },
        { part: 'tail', from: 0.75, to: 1, color: '#2b2826' },
      ],
    },
    miso: {
      coat: '#f3e6d2', shade: '#dccbb2', outline: '#3b2a20', eye: '#5aa9f0',
      points: { color: '#5a3c2c' }, nose: '#6b4a3a', innerEar: '#8a5f52',
    },
    shadow: {
      coat: '#15141b', shade: '#0b0a10', outline: '#050408', innerEar: '#3b2a40', nose: '#2b2230',
      eye: '#ffd23a', eyeStyle: 'slit', whisker: 'rgba(200,200,230,0.35)', mouth: '#050408',
      rim: '#8f7dff', rimAlpha: 0.95, rimWidth: 7, earSize: 1.12, tailLen: 1.15, body: 0.94,
    },
    yuki: {
      coat: '#fdfdff', shade: '#e6e8f0', outline: '#3c3552', ears: 'fold', eyeStyle: 'anime',
      eye: '#6a8cff', eyeSize: 1.25, blush: 'rgba(255,120,150,0.45)', head: 1.08, innerEar: '#f7b6c8',
    },
    pepper: {
      coat: '#9b8466', shade: '#7d6a51', belly: '#d8c8ae', muzzle: '#e6dac6',
      stripes: { color: '#3f3225', head: true, body: true, legs: true, tail: true, kind: 'mackerel' },
      eye: '#b9c24a', outline: '#2a2018', nose: '#b5706a', head: 0.94, eyeSize: 0.88,
    },
    earl: {
      coat: '#8e9aab', shade: '#77849a', outline: '#2a303b', eye: '#f29a2e', eyeStyle: 'round',
      head: 1.1, body: 1.12, nose: '#6f7586', innerEar: '#c9a0aa', props: ['monocle'],
      earSize: 0.8, muzzle: '#9ca7b6',
    },
    pip: {
      coat: '#22212a', shade: '#15141b', outline: '#0a090e', innerEar: '#6b4e5e', nose: '#4a3a44',
      eye: '#ffe04d', eyeStyle: 'moon', eyeSize: 1.45, whisker: 'rgba(225,225,235,0.55)', chestMark: 'moon',
      kitten: true, size: 0.9, head: 1.12, mouth: '#0a090e',
    },
    lucky: {
      coat: '#ffffff', shade: '#e8e4de', outline: '#3a2622', eye: '#2b2220', eyeStyle: 'round',
      collar: '#e53935', props: ['collar', 'bell'], beckon: true, innerEar: '#f28a9a',
      patches: [
        { part: 'head', x: 0.62, y: -0.62, r: 0.42, color: '#f29a38' },
        { part: 'ear', side: 1, color: '#f29a38' },
        { part: 'ear', side: -1, color: '#2b2422' },
        { part: 'body', x: 0.7, y: 0.2, r: 0.5, color: '#f29a38' },
        { part: 'haunch', x: 0.35, y: -0.2, r: 0.45, color: '#2b2422' },
      ],
    },
    mainecoon: {
      coat: '#8a5a34', shade: '#6d4526', belly: '#efe0c8', muzzle: '#f1e4cf',
      stripes: { color: '#3d2414', head: true, body: true, legs: true, tail: true, kind: 'tabby' },
      eye: '#d8b23a', outline: '#26170d', ears: 'tuft', fluffy: 1, size: 1.04, body: 1.08,
      tail: 1.35, tailLen: 0.95, ruff: '#efe0c8', earSize: 1.05,
    },
    sphynx: {
      coat: '#efc3ac', shade: '#d8a88f', outline: '#5a3428', ears: 'big', earSize: 1.2,
      innerEar: '#f4a0a0', eye: '#9ad9a0', wrinkles: true, props: ['usekh'], nose: '#d9867a',
      whisker: 'rgba(90,52,40,0.25)', body: 0.9, tail: 0.7, head: 0.96,
    },
    duchess: {
      coat: '#d7cbe3', shade: '#bfb0cf', belly: '#f1ebf6', muzzle: '#f4effa', outline: '#4b3d5a',
      eye: '#5f8fe8', lashes: true, props: ['pearls'], innerEar: '#f5b3c8',
      nose: '#e99ab0', tail: 1.2,
    },
    knight: {
      coat: '#f2b46a', shade: '#d9944a', belly: '#fff2df', muzzle: '#fff5e6', paws: '#fff2df',
      stripes: { color: '#d07f2e', head: false, body: true, legs: false, tail: true, kind: 'tabby' },
      eye: '#58b6e8', kitten: true, size: 0.9, head: 1.1, outline: '#3e2612',
      props: ['helmet', 'cape'],
    },
    // Larry keeps the app icon's blue collar and shield; Blep's face is white from the nose
    // down, the tongue poking out of it.
    blep: {
      coat: '#a39a91', shade: '#8a8178', belly: '#fbf8f4', muzzle: '#fbf8f4', paws: '#fbf8f4',
      stripes: { color: '#756c64', head: true, body: false, legs: false, tail: true, kind: 'tabby' },
      eye: '#8fc5e0', mouthStyle: 'blep', outline: '#3a3330', nose: '#f07f95',
      patches: [
        { part: 'head', x: 0, y: 0.64, r: 0.86, ry: 0.6, color: '#fbf8f4' },
        { part: 'head', x: 0, y: -0.1, r: 0.16, ry: 2.6, color: '#fbf8f4' },
      ],
    },
    ohno: {
      coat: '#f4f1ec', shade: '#dcd6cd', outline: '#3a3330', eye: '#9bc24a', eyeStyle: 'wide',
      mouthStyle: 'O', eyeSize: 1.15,
      patches: [
        { part: 'head', x: 0, y: -0.95, r: 0.55, color: '#9a9189' },
        { part: 'ear', side: -1, color: '#9a9189' },
        { part: 'ear', side: 1, color: '#9a9189' },
        { part: 'body', x: 0.75, y: 0.1, r: 0.55, color: '#9a9189' },
        { part: 'tail', from: 0.2, to: 1, color: '#9a9189' },
      ],
    },
    stare: {
      coat: '#e2c08f', shade: '#c9a473', belly: '#f3e2c6', muzzle: '#f5e7cf', outline: '#3e2c1a',
      eye: '#d6b43c', eyeStyle: 'half', mouthStyle: 'flat', head: 1.04,
    },
  };

  const BREEDS = {};
  for (const id of Object.keys(table))
    BREEDS[id] = Object.freeze(Object.assign({ id }, BASE, table[id]));

  window.DeskBreeds = Object.freeze({
    BREEDS: Object.freeze(BREEDS),
    ids: Object.freeze(['nori', 'kazu', 'larry', 'mochi', 'tux', 'patches', 'miso', 'shadow', 'yuki',
      'pepper', 'earl', 'pip', 'lucky', 'mainecoon', 'sphynx', 'duchess', 'knight', 'blep', 'ohno',
      'stare']),
    // Unknown ids show the first cat, as the program's catalogue does.
    named(id) { return Object.prototype.hasOwnProperty.call(BREEDS, id) ? BREEDS[id] : BREEDS.nori; },
  });
})();
