// The least a page like ours costs: one 320 x 240 picture put on a canvas
// once, a loop of 10 ms, and a key changing pixels at the loop's next turn.
// The bench puts FLOOR_PICTURE, the picture's RGBA bytes in base64, before
// this.
(function () {
  'use strict';
  const canvas = document.getElementById('picture');
  const context = canvas.getContext('2d', {alpha: false});
  const bytes = Uint8ClampedArray.from(atob(FLOOR_PICTURE), (character) => character.charCodeAt(0));
  const image = new ImageData(bytes, 320, 240);
  context.putImageData(image, 0, 0);
  let keys = 0;
  document.addEventListener('keydown', function (event) {
    ++keys;
    event.preventDefault();
  });
  // Each key flips a strip of the picture, so that every key changes it.
  let drawn = 0;
  function turn() {
    if (drawn !== keys) {
      drawn = keys;
      for (let i = 0; i < 320 * 4 * 4; ++i) {
        if (i % 4 !== 3) {
          bytes[320 * 4 * 100 + i] ^= 0xFF;
        }
      }
      context.putImageData(image, 0, 0, 0, 100, 320, 4);
    }
    setTimeout(turn, 10);
  }
  setTimeout(turn, 10);
})();
