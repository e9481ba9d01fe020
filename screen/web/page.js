// The page around the program, run before the module starts: the browser's
// events go into a queue the backend empties while the program waits, and
// what the backend asks of the page (the canvas, the clipboard, full screen,
// the end) is done here. The kinds and numbers agree with web.h.
Module.page = (function () {
  'use strict';

  const KEY = 1;
  const POINTER = 2;
  const SURFACE = 3;
  const FOCUS = 4;
  const PASTE = 5;
  const FULL_SCREEN = 6;

  const SHIFT_HELD = 1;
  const CONTROL_HELD = 2;
  const ALT_HELD = 4;
  const NUM_LOCK_ON = 8;
  const REPEATING = 16;

  // The DOM's button numbers (left, middle, right) as button bits.
  const BUTTON_BITS = [1, 4, 2];
  // Two taps this close in time and place are a double tap.
  const DOUBLE_TAP_MS = 300;
  const DOUBLE_TAP_CSS_PIXELS = 40;
  // The names of the keys whose own action in the browser would move the
  // page or the focus away from the program.
  const KEPT_KEYS = new Set(['Tab', 'Enter', 'Backspace', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
                             'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown']);
  // On Apple's systems the clipboard keys go with Command rather than Ctrl.
  const COMMAND_IS_CONTROL = /Mac|iPhone|iPad|iPod/.test(navigator.platform);

  const canvas = document.getElementById('picture');
  const keys = document.getElementById('keys');
  const fields = document.getElementById('fields');
  const context = canvas.getContext('2d', {alpha: false});
  const picture = document.createElement('canvas');
  const pictureContext = picture.getContext('2d');
  const queue = [];
  let stamps = 0;
  let keyStamp = 0;  // of the key whose default action runs now, else 0
  let pointerInside = false;
  let wheel = 0;
  let lastTap = null;
  let placement = {left: 0, top: 0, scale: 1};
  let image = null;
  let copyText = null;  // what the page's own copy event puts on the clipboard
  let pasteLimit = 0;
  let ended = false;

  function push(kind, numbers, text) {
    if (!ended) {
      queue.push({kind: kind, numbers: numbers, text: text});
    }
  }

  function pushKey(code, key, modifiers) {
    const stamp = ++stamps;
    push(KEY, [modifiers, stamp], code + '\0' + key);
    return stamp;
  }

  function modifiersOf(event) {
    const control = event.ctrlKey || (COMMAND_IS_CONTROL && event.metaKey);
    return (event.shiftKey ? SHIFT_HELD : 0) | (control ? CONTROL_HELD : 0) |
           (event.altKey ? ALT_HELD : 0) |
           (event.getModifierState && event.getModifierState('NumLock') ? NUM_LOCK_ON : 0) |
           (event.repeat ? REPEATING : 0);
  }

  // An input method's keys say nothing of what they type: that arrives as
  // input. The browser keeps the keys the program does not use (Ctrl and
  // Command shortcuts, function keys), so that Ctrl+V still fires a paste.
  document.addEventListener('keydown', function (event) {
    if (ended || event.isComposing || event.keyCode === 229) {
      return;
    }
    const modifiers = modifiersOf(event);
    const stamp = pushKey(event.code, event.key, modifiers);
    keyStamp = stamp;
    setTimeout(function () {
      if (keyStamp === stamp) {
        keyStamp = 0;
      }
    });
    const shortcut = event.ctrlKey || event.metaKey;
    const character = [...event.key].length === 1;
    if ((!shortcut && !event.altKey && (character || KEPT_KEYS.has(event.key))) ||
        (event.altKey && event.key === 'Enter')) {
      event.preventDefault();
    }
  });

  // The on-screen keyboard types into the hidden field; each character
  // reaches the program as a key, and the field keeps one space so that
  // Backspace always has something to take.
  function resetField() {
    keys.value = ' ';
    keys.setSelectionRange(1, 1);
  }
  function typeText(text) {
    for (const character of text) {
      pushKey('', character, 0);
    }
  }
  keys.addEventListener('beforeinput', function (event) {
    if (event.inputType === 'insertText' && event.data) {
      typeText(event.data);
      event.preventDefault();
    } else if (event.inputType === 'deleteContentBackward') {
      pushKey('Backspace', 'Backspace', 0);
      event.preventDefault();
    }
  });
  keys.addEventListener('compositionend', function (event) {
    typeText(event.data || '');
    resetField();
  });
  keys.addEventListener('input', function (event) {
    if (!event.isComposing) {
      resetField();
    }
  });

  // The canvas covers the page, one canvas pixel a device pixel.
  function devicePoint(event) {
    const box = canvas.getBoundingClientRect();
    const across = box.width > 0 ? canvas.width / box.width : devicePixelRatio;
    const down = box.height > 0 ? canvas.height / box.height : devicePixelRatio;
    return [Math.floor((event.clientX - box.left) * across),
            Math.floor((event.clientY - box.top) * down)];
  }

  function pushPointer(event, buttons, pressed) {
    const point = devicePoint(event);
    push(POINTER, [point[0], point[1], buttons, pressed, pointerInside ? 1 : 0, wheel]);
  }

  function isTouch(event) {
    return event.pointerType === 'touch' || event.pointerType === 'pen';
  }

  // The browser's own handling of a press would move the focus from the
  // hidden field and, for a finger, scroll or zoom the page.
  document.addEventListener('pointerdown', function (event) {
    pointerInside = true;
    pushPointer(event, event.buttons, BUTTON_BITS[event.button] || 0);
    event.preventDefault();
    if (!isTouch(event)) {
      return;
    }
    const now = event.timeStamp;
    if (lastTap !== null && now - lastTap.time < DOUBLE_TAP_MS &&
        Math.abs(event.clientX - lastTap.x) < DOUBLE_TAP_CSS_PIXELS &&
        Math.abs(event.clientY - lastTap.y) < DOUBLE_TAP_CSS_PIXELS) {
      push(FULL_SCREEN, []);
      lastTap = null;
    } else {
      lastTap = {time: now, x: event.clientX, y: event.clientY};
    }
  });
  document.addEventListener('pointermove', function (event) {
    pointerInside = true;
    pushPointer(event, event.buttons, 0);
  });
  // A finger or a pen leaves nothing over the page once it is lifted; a
  // tap on the picture brings up the on-screen keyboard.
  document.addEventListener('pointerup', function (event) {
    pushPointer(event, event.buttons, 0);
    if (isTouch(event)) {
      pointerInside = false;
      pushPointer(event, 0, 0);
      if (event.target === canvas) {
        keys.focus({preventScroll: true});
        resetField();
      }
    }
  });
  document.addEventListener('pointercancel', function (event) {
    pointerInside = false;
    pushPointer(event, 0, 0);
  });
  // Leaving the page is a move onto nothing of it.
  document.addEventListener('pointerout', function (event) {
    if (event.relatedTarget === null) {
      pointerInside = false;
      pushPointer(event, event.buttons, 0);
    }
  });
  document.addEventListener('wheel', function (event) {
    if (event.deltaY !== 0) {
      wheel += event.deltaY < 0 ? 1 : -1;
      pushPointer(event, event.buttons, 0);
    }
  }, {passive: true});

  function pushFocus() {
    push(FOCUS, [document.hasFocus() && document.visibilityState === 'visible' ? 1 : 0]);
  }
  window.addEventListener('focus', pushFocus);
  window.addEventListener('blur', pushFocus);
  document.addEventListener('visibilitychange', pushFocus);

  // The page's size in device pixels, as the browser lays the canvas out
  // on them; where it does not tell, or tells of other pixels than the
  // ratio makes (as where the ratio is only emulated), as the ratio makes
  // them.
  let surface = [0, 0];
  function pushSurface() {
    push(SURFACE, surface);
  }
  function measure(entry) {
    const size = entry.contentBoxSize[0];
    const made = [Math.round(size.inlineSize * devicePixelRatio),
                  Math.round(size.blockSize * devicePixelRatio)];
    const exact = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    surface = exact && Math.abs(exact.inlineSize - made[0]) <= 1 &&
                      Math.abs(exact.blockSize - made[1]) <= 1
                  ? [exact.inlineSize, exact.blockSize]
                  : made;
    pushSurface();
  }
  const sizes = new ResizeObserver(function (entries) {
    entries.forEach(measure);
  });
  try {
    sizes.observe(canvas, {box: 'device-pixel-content-box'});
  } catch (error) {
    sizes.observe(canvas);
  }

  // With nothing editable focused, a browser enables copy and paste only
  // for a page that says it handles them.
  document.addEventListener('beforecopy', function (event) {
    event.preventDefault();
  });
  document.addEventListener('beforepaste', function (event) {
    event.preventDefault();
  });
  document.addEventListener('copy', function (event) {
    if (copyText !== null) {
      event.clipboardData.setData('text/plain', copyText);
      event.preventDefault();
    }
  });
  // A text past the limit is refused unread.
  document.addEventListener('paste', function (event) {
    event.preventDefault();
    const data = event.clipboardData;
    const hasText = data !== null && data.types.indexOf('text/plain') >= 0;
    const text = hasText ? data.getData('text/plain') : '';
    const fits = hasText && lengthBytesUTF8(text) <= pasteLimit;
    const ofItsOwn = keyStamp === 0;
    push(PASTE, [fits ? 1 : 0, ofItsOwn ? ++stamps : keyStamp, ofItsOwn ? 1 : 0],
         fits ? text : undefined);
  });

  function permitted(name) {
    if (!navigator.permissions) {
      return Promise.resolve(false);
    }
    return navigator.permissions.query({name: name}).then(function (status) {
      return status.state === 'granted';
    }, function () {
      return false;
    });
  }

  document.getElementById('again').addEventListener('click', function () {
    location.reload();
  });

  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch(function () {});
  }

  let audio = null;

  return {
    open: function (title, limit) {
      document.title = title;
      fields.setAttribute('aria-label', title);
      pasteLimit = limit;
      pushSurface();
      pushFocus();
    },

    takeEvent: function (numbers) {
      const event = queue.shift();
      const at = numbers >> 2;
      if (event === undefined) {
        HEAP32[at] = 0;
        return 0;
      }
      HEAP32[at] = event.kind;
      for (let i = 0; i < 6; ++i) {
        HEAP32[at + 1 + i] = event.numbers[i] | 0;
      }
      if (event.text === undefined) {
        HEAP32[at + 7] = 0;
        return 0;
      }
      const length = lengthBytesUTF8(event.text);
      const text = _malloc(length + 1);
      stringToUTF8(event.text, text, length + 1);
      HEAP32[at + 7] = length;
      return text;
    },

    // The canvas takes the page's size in device pixels, and the picture
    // lies on it at whole ones: the browser need not place it on them.
    placeCanvas: function (left, top, factor, width, height, surfaceWidth, surfaceHeight) {
      placement = {left: left, top: top, scale: factor};
      picture.width = width;
      picture.height = height;
      canvas.width = surfaceWidth;
      canvas.height = surfaceHeight;
      context.imageSmoothingEnabled = false;
      context.fillStyle = '#000';
      context.fillRect(0, 0, surfaceWidth, surfaceHeight);
    },

    drawArea: function (pixels, width, height, left, top, right, bottom) {
      if (image === null || image.data.buffer !== HEAPU8.buffer ||
          image.data.byteOffset !== pixels) {
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                              width, height);
      }
      const across = right - left + 1;
      const down = bottom - top + 1;
      const scale = placement.scale;
      pictureContext.putImageData(image, 0, 0, left, top, across, down);
      context.drawImage(picture, left, top, across, down, placement.left + left * scale,
                        placement.top + top * scale, across * scale, down * scale);
    },

    // The browser lets a page fire its own copy event just after a key
    // press; where it does not, the asynchronous API writes the text if
    // that needs no prompt.
    copyText: function (text) {
      copyText = text;
      let copied = false;
      try {
        copied = document.execCommand('copy');
      } catch (error) {
        copied = false;
      }
      copyText = null;
      if (!copied && navigator.clipboard) {
        permitted('clipboard-write').then(function (granted) {
          if (granted) {
            navigator.clipboard.writeText(text).catch(function () {});
          }
        });
      }
    },

    // Only where reading needs no prompt.
    readClipboard: function (stamp) {
      if (!navigator.clipboard || !navigator.clipboard.readText) {
        return;
      }
      permitted('clipboard-read').then(function (granted) {
        if (!granted) {
          return;
        }
        navigator.clipboard.readText().then(function (text) {
          const fits = lengthBytesUTF8(text) <= pasteLimit;
          push(PASTE, [fits ? 1 : 0, stamp, 0], fits ? text : undefined);
        }, function () {});
      });
    },

    // The program's fields as read-only fields of the page; the one keys go
    // to has the focus, unless the number keyboard's field or the page's
    // end holds it.
    describeField: function (index, name, text) {
      let field = document.getElementById('field-' + index);
      if (field === null) {
        field = document.createElement('input');
        field.id = 'field-' + index;
        field.readOnly = true;
        field.tabIndex = -1;
        fields.append(field);
      }
      field.setAttribute('aria-label', name);
      field.value = text;
    },

    describeSelection: function (index) {
      const field = document.getElementById('field-' + index);
      const active = document.activeElement;
      if (field !== null && (active === null || active === document.body || fields.contains(active))) {
        field.focus({preventScroll: true});
      }
    },

    toggleFullScreen: function () {
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function () {});
      } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen({navigationUI: 'hide'}).catch(function () {});
      }
    },

    beep: function (hertz, milliseconds) {
      try {
        audio = audio || new AudioContext();
        const tone = audio.createOscillator();
        tone.frequency.value = hertz;
        tone.connect(audio.destination);
        tone.start();
        tone.stop(audio.currentTime + milliseconds / 1000);
      } catch (error) {
        // A page without sound beeps in silence, for as long.
      }
    },

    close: function () {
      ended = true;
      queue.length = 0;
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function () {});
      }
      keys.blur();
      canvas.hidden = true;
      fields.hidden = true;
      document.getElementById('ended').hidden = false;
      document.getElementById('again').focus();
    },
  };
})();
