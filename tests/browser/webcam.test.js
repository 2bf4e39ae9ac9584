// The home page's webcam picture in Debian's headless Chromium: the server
// runs with the virtual test camera as its capture driver, and the picture
// the page shows changes as the camera script reloads it. Two screenshots,
// taken seconds apart, are kept in KX_TEST_OUTPUT.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const repository = path.resolve(__dirname, '..', '..');
const serverBinary = process.env.KX_WEBSERVER || path.join(repository, 'build', 'bin', 'Kx_WebServer');
const outputFolder = process.env.KX_TEST_OUTPUT || path.join(repository, 'test-output', 'browser');
const chromiumArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                      '--disable-background-networking', '--disable-component-update', '--disable-sync'];

function freePort() {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.once('error', reject);
        probe.listen(0, '127.0.0.1', () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const dword = (value) => `dword:${value.toString(16).padStart(8, '0')}`;

// A first run with the camera already chosen, reloading every second.
function writeProfile(home, port) {
    const www = path.join(home, 'My WebPages');
    const text = 'Windows Registry Editor Version 5.00\r\n\r\n' +
        '[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n' +
        `"Port"=${dword(port)}\r\n` +
        '"BindingIp"="127.0.0.1"\r\n' +
        `"WorkingFolder"="${www.replace(/\\/g, '\\\\')}"\r\n` +
        `"CaptureDevice"=${dword(0)}\r\n` +
        `"CameraFrequency"=${dword(1)}\r\n`;
    fs.writeFileSync(path.join(home, 'registry.reg'), text);
    return www;
}

async function waitForFirstRun(home, server) {
    for (let waited = 0; waited < 15000; waited += 50) {
        const registry = fs.readFileSync(path.join(home, 'registry.reg'), 'utf8');
        if (registry.includes('"FirstTimeRun"=dword:00000001'))
            return;
        if (server.exitCode !== null)
            throw new Error(`server ended: ${server.exitCode}`);
        await sleep(50);
    }
    throw new Error('the first run did not finish');
}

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
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kx_browser_cam_'));
    const port = await freePort();
    writeProfile(home, port);
    const base = `http://127.0.0.1:${port}`;
    let stderr = '';
    const server = spawn(serverBinary, ['--headless'],
                         { env: { ...process.env, KX_HOME: home, KX_VIRTUAL_CAMERA: '1' } });
    server.stderr.on('data', (chunk) => { stderr += chunk; });
    const userData = fs.mkdtempSync(path.join(os.tmpdir(), 'kx_chromium_cam_'));
    let context = null;
    t.after(async () => {
        if (context)
            await context.close();
        server.kill('SIGTERM');
        fs.rmSync(userData, { recursive: true, force: true });
        fs.rmSync(home, { recursive: true, force: true });
    });

    await waitForFirstRun(home, server);
    fs.mkdirSync(outputFolder, { recursive: true });
    context = await chromium.launchPersistentContext(userData, {
        executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs,
        viewport: { width: 1000, height: 900 },
    });
    const page = context.pages()[0] || await context.newPage();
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
    assert.deepStrictEqual(problems, [], stderr);
});
