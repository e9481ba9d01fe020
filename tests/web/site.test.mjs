// The site in headless Chromium, through the DevTools protocol: what the
// screen shows against what the calculator draws in the desktop build's
// memory window, pixel for pixel, and the page's keys, pointer, clipboard,
// full screen, end, security policy and offline copy.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {
  canvas, desktopPicture, openPage, pagePoint, PATIENCE_MS, serveSite, startBrowser, waitForPicture,
} from './support.mjs';

const WORKED_EXAMPLE = ['1920', '\t\t', '16', '\t', '9'];
// Picture pixels inside each value box.
const HEIGHT_BOX = [108, 56];
const RATIO_W_BOX = [108, 88];

async function typeSteps(page, steps) {
  for (const step of steps) {
    for (const key of step) {
      await page.keyboard.press(key === '\t' ? 'Tab' : key);
    }
  }
}

async function clickAt(page, [x, y]) {
  const point = await pagePoint(page, x, y);
  await page.mouse.click(point.x, point.y);
}

async function waitFor(page, condition, ...args) {
  await page.waitForFunction(condition, {timeout: PATIENCE_MS, polling: 20}, ...args);
}

describe('the page', () => {
  let browser;
  let site;
  const pages = [];

  before(async () => {
    site = await serveSite();
    browser = await startBrowser();
  });

  after(async () => {
    await browser?.close();
    await site?.close();
  });

  async function open(viewport = {width: 800, height: 600, deviceScaleFactor: 1}) {
    const opened = await openPage(browser, site, viewport);
    pages.push(opened);
    return opened.page;
  }

  // Every page of every test: no console error, no exception, nothing
  // asked of another origin.
  after(() => {
    assert.deepEqual(pages.flatMap((opened) => opened.problems), []);
  });

  const first = desktopPicture();
  const workedExample = desktopPicture(...WORKED_EXAMPLE);

  for (const viewport of [
    {width: 800, height: 600, deviceScaleFactor: 1},
    {width: 1021, height: 700, deviceScaleFactor: 2},
    {width: 500, height: 333, deviceScaleFactor: 3},
    {width: 300, height: 200, deviceScaleFactor: 1},
  ]) {
    test(`the pictures equal the desktop's at ${viewport.width}x${viewport.height}, ` +
         `device pixel ratio ${viewport.deviceScaleFactor}`, async () => {
      const page = await open(viewport);
      await waitForPicture(page, first);
      await typeSteps(page, WORKED_EXAMPLE);
      await waitForPicture(page, workedExample);
    });
  }

  test('a new size of the page places the picture again at its factor', async () => {
    const page = await open();
    await typeSteps(page, WORKED_EXAMPLE);
    await waitForPicture(page, workedExample);
    await page.setViewport({width: 1400, height: 1000, deviceScaleFactor: 1});
    await waitForPicture(page, workedExample);
    await page.setViewport({width: 700, height: 700, deviceScaleFactor: 2});
    await waitForPicture(page, workedExample);
  });

  test('a click selects the box it lands on; a press beside the picture does nothing', async () => {
    const page = await open({width: 900, height: 500, deviceScaleFactor: 1});
    await waitForPicture(page, first);
    await page.mouse.click(20, 250);
    await typeSteps(page, ['7']);
    await waitForPicture(page, desktopPicture('7'));
    await clickAt(page, HEIGHT_BOX);
    await typeSteps(page, ['3']);
    await waitForPicture(page, desktopPicture('7', `@${HEIGHT_BOX}`, '3'));
  });

  // The calculator reads the button as a level, so a button the page still
  // counts as held over a box would select it on every pass: a key typed
  // after shows which box it went to.
  test('while the page is inactive the pointer reads as outside, a button held over a box too',
       async () => {
    const page = await open();
    await waitForPicture(page, first);
    const other = await browser.newPage();
    await waitFor(page, () => !document.hasFocus() || document.visibilityState !== 'visible');
    const point = await pagePoint(page, ...HEIGHT_BOX);
    const session = await page.createCDPSession();
    await session.send('Input.dispatchMouseEvent',
                       {type: 'mouseMoved', x: point.x, y: point.y, button: 'left', buttons: 1});
    await typeSteps(page, ['7']);
    await waitForPicture(page, desktopPicture('7'), canvas);
    await session.detach();
    await other.close();
  });

  // As when a window put over the page takes the pointer from it.
  test('a pointer that left the page over a box, its button held, reads as outside', async () => {
    const page = await open();
    await waitForPicture(page, first);
    const point = await pagePoint(page, ...HEIGHT_BOX);
    await page.mouse.move(point.x, point.y);
    await page.evaluate(({x, y}) => {
      document.dispatchEvent(new PointerEvent('pointerout', {
        clientX: x, clientY: y, button: -1, buttons: 1, pointerType: 'mouse', relatedTarget: null,
        bubbles: true,
      }));
    }, point);
    await typeSteps(page, ['7']);
    await waitForPicture(page, desktopPicture('7'));
  });

  test('a tap selects the box and brings up the number keyboard, which types', async () => {
    const page = await open({width: 400, height: 700, deviceScaleFactor: 2, isMobile: true,
                             hasTouch: true});
    await waitForPicture(page, first);
    const point = await pagePoint(page, ...RATIO_W_BOX);
    await page.touchscreen.tap(point.x, point.y);
    await waitFor(page, () => document.activeElement.id === 'keys' &&
                              document.activeElement.inputMode === 'decimal');
    await page.keyboard.sendCharacter('4');
    await waitForPicture(page, desktopPicture(`@${RATIO_W_BOX}`, '4'));
  });

  // The read-only fields of the accessibility tree, by name: their values
  // and which one has the focus.
  async function readFields(session) {
    const {nodes} = await session.send('Accessibility.getFullAXTree');
    const property = (node, name) => node.properties?.find((each) => each.name === name)?.value.value;
    return nodes.filter((node) => !node.ignored && node.role?.value === 'textbox')
        .map((node) => ({name: node.name?.value, value: node.value?.value ?? '',
                         readonly: property(node, 'readonly') === true,
                         focused: property(node, 'focused') === true}));
  }

  async function waitForFields(session, values, focusedName) {
    const expected = ['Width', 'Height', 'Ratio W', 'Ratio H'].map((name, i) => ({
      name, value: values[i], readonly: true, focused: name === focusedName,
    }));
    const deadline = Date.now() + PATIENCE_MS;
    let fields = [];
    while (Date.now() < deadline) {
      fields = await readFields(session);
      if (JSON.stringify(fields) === JSON.stringify(expected)) {
        return;
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.deepEqual(fields, expected);
  }

  test('screen readers find the four boxes as read-only fields, the selected one focused',
       async () => {
    const page = await open();
    const session = await page.createCDPSession();
    await waitForPicture(page, first);
    await waitForFields(session, ['', '1', '', ''], 'Width');
    await typeSteps(page, WORKED_EXAMPLE);
    await waitForFields(session, ['1920', '1080', '16', '9'], 'Ratio H');
    await typeSteps(page, ['\t']);
    await waitForFields(session, ['1920', '1080', '16', '9'], 'Width');
    await clickAt(page, HEIGHT_BOX);
    await waitForFields(session, ['2', '', '16', '9'], 'Height');
    await waitForPicture(page, desktopPicture(...WORKED_EXAMPLE, '\t', `@${HEIGHT_BOX}`));
    await session.detach();
  });

  test('Ctrl+C puts the size on the clipboard through the copy event', async () => {
    const page = await open();
    await page.evaluate(() => {
      window.copied = [];
      window.addEventListener('copy', (event) => window.copied.push(event.clipboardData.getData('text/plain')));
    });
    await typeSteps(page, WORKED_EXAMPLE);
    await waitForPicture(page, workedExample);
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    await waitFor(page, () => window.copied.includes('1920x1080'));
  });

  test('Ctrl+V takes the size the paste event carries', async () => {
    const page = await open();
    await waitForPicture(page, first);
    await browser.defaultBrowserContext().overridePermissions(
        site.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await page.evaluate(() => navigator.clipboard.writeText('1280x720'));
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyV');
    await page.keyboard.up('Control');
    await waitForPicture(page, desktopPicture('=1280x720', '\x16'));
  });

  test('a paste of its own, as from a menu, sets both sizes and the ratio', async () => {
    const page = await open();
    await waitForPicture(page, first);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', '1920x1080');
      document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true}));
    });
    await waitForPicture(page, desktopPicture('=1920x1080', '\x16'));
  });

  test('Alt+Enter switches to full screen and back; leaving the browser\'s way is followed',
       async () => {
    const page = await open();
    await waitForPicture(page, first);
    const altEnter = async () => {
      await page.keyboard.down('Alt');
      await page.keyboard.press('Enter');
      await page.keyboard.up('Alt');
    };
    await altEnter();
    await waitFor(page, () => document.fullscreenElement !== null);
    await waitForPicture(page, first);
    await altEnter();
    await waitFor(page, () => document.fullscreenElement === null);
    await waitForPicture(page, first);
    await altEnter();
    await waitFor(page, () => document.fullscreenElement !== null);
    await page.evaluate(() => document.exitFullscreen());
    await waitFor(page, () => document.fullscreenElement === null);
    await waitForPicture(page, first);
  });

  test('q ends the program, the page says so and starts it again', async () => {
    const page = await open();
    await waitForPicture(page, first);
    await typeSteps(page, ['5', 'q']);
    await waitFor(page, () => !document.getElementById('ended').hidden &&
                              document.getElementById('picture').hidden);
    assert.match(await page.$eval('#ended', (ended) => ended.innerText), /ended/);
    await page.click('#again');
    await waitForPicture(page, first);
  });

  test('once loaded, the page opens again with its server gone', async () => {
    const own = await serveSite();
    const opened = await openPage(browser, own, {width: 800, height: 600, deviceScaleFactor: 1});
    pages.push(opened);
    const page = opened.page;
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await own.close();
    await page.reload();
    await waitForPicture(page, first);
    await page.close();
  });

  // The page reports the violations it is made to commit here.
  test('the title, and a security policy that lets no inline script run', async () => {
    const {page} = await openPage(browser, site, {width: 800, height: 600, deviceScaleFactor: 1});
    await waitForPicture(page, first);
    assert.equal(await page.title(), 'Oru’s Kestrum');
    const blocked = await page.evaluate(() => new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation', (event) => resolve(event.violatedDirective));
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true;';
      document.body.append(script);
    }));
    assert.equal(blocked, 'script-src-elem');
    assert.equal(await page.evaluate(() => window.inlineRan), undefined);
    const elsewhere = await page.evaluate(() => fetch('http://127.0.0.2:9/').then(() => 'fetched', () => 'refused'));
    assert.equal(elsewhere, 'refused');
    await page.close();
  });
});
