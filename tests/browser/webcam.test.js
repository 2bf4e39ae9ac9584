// The home page's webcam picture in Debian's headless Chromium: the server
// runs with the virtual test camera as its capture driver, and the picture
// the page shows changes as the camera script reloads it. Two screenshots,
// taken seconds apart, are kept in KX_TEST_OUTPUT.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { outputFolder, sleep, startServer, openPage } = require('./served_site');

// The picture the page shows now, as the browser decoded it.
function shownPicture(page) {
    return page.$eval('img[name=myCam]', (img) => {
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        canvas.getContext('2d').drawImage(img, 0, 0);
        return { width: img.naturalWidth, height: img.naturalHeight, pixels: canvas.toDataURL('image/png') };
    });
}

test('webcam picture changes on the home page', { timeout: 90000 }, async (t) => {
    // A first run with the camera already chosen, reloading every second.
    const site = await startServer(t, {
        values: { CaptureDevice: 0, CameraFrequency: 1 }, env: { KX_VIRTUAL_CAMERA: '1' },
    });
    const { base } = site;
    const page = await openPage(t);
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('response', (response) => {
        if (response.status() >= 400)
            problems.push(`status ${response.status()}: ${response.url()}`);
    });

    await page.goto(`${base}/`, { waitUntil: 'load' });
    // The camera's own picture replaces the 320x240 placeholder.
    await page.waitForFunction(() => document.images['myCam'].naturalWidth === 640, null, { timeout: 15000 });
    const first = await shownPicture(page);
    await page.screenshot({ path: path.join(outputFolder, 'webcam-1.png'), fullPage: true });
    await sleep(3000);
    await page.waitForFunction(() => document.images['myCam'].complete);
    const second = await shownPicture(page);
    await page.screenshot({ path: path.join(outputFolder, 'webcam-2.png'), fullPage: true });

    assert.deepStrictEqual([first.width, first.height], [640, 480]);
    assert.deepStrictEqual([second.width, second.height], [640, 480]);
    assert.notStrictEqual(second.pixels, first.pixels, 'the picture did not change');
    assert.deepStrictEqual(problems, [], site.stderr);
});
