// The starter site in a real browser: Debian's headless Chromium, driven by
// Playwright, against Kx_WebServer on a fresh profile (the first run writes
// the site). Screenshots of the home page and of a listing are kept in
// KX_TEST_OUTPUT (default: test-output/browser in the repository).
//
// KX_WEBSERVER names the server binary (default build/bin/Kx_WebServer).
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

// The profile the README's run command makes: port, address and working
// folder; nothing else, so the server runs its first run. The cat is asked
// for in listings so that its script runs somewhere.
function writeProfile(home, port) {
    const www = path.join(home, 'My WebPages');
    const text = 'Windows Registry Editor Version 5.00\r\n\r\n' +
        '[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n' +
        `"Port"=dword:${port.toString(16).padStart(8, '0')}\r\n` +
        '"BindingIp"="127.0.0.1"\r\n' +
        `"WorkingFolder"="${www.replace(/\\/g, '\\\\')}"\r\n` +
        '"ListingIsTooCute"=dword:00000001\r\n';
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

// Everything that goes wrong while the page is open.
function watchProblems(page) {
    const problems = [];
    page.on('console', (message) => {
        if (message.type() === 'error')
            problems.push(`console: ${message.text()}`);
    });
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('requestfailed', (request) => problems.push(`failed: ${request.url()} ${request.failure().errorText}`));
    page.on('response', (response) => {
        if (response.status() >= 400)
            problems.push(`status ${response.status()}: ${response.url()}`);
    });
    return problems;
}

test('starter site in Chromium', { timeout: 120000 }, async (t) => {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kx_browser_'));
    const port = await freePort();
    const www = writeProfile(home, port);
    const base = `http://127.0.0.1:${port}`;
    let stderr = '';
    const server = spawn(serverBinary, ['--headless'], { env: { ...process.env, KX_HOME: home } });
    server.stderr.on('data', (chunk) => { stderr += chunk; });
    const userData = fs.mkdtempSync(path.join(os.tmpdir(), 'kx_chromium_'));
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
    fs.writeFileSync(path.join(www, 'Share', 'read me.txt'), 'shared text\n');
    fs.writeFileSync(path.join(www, 'Share', 'notes <draft> & more.txt'), 'odd name\n');
    fs.mkdirSync(path.join(www, 'Share', 'photos'));

    context = await chromium.launchPersistentContext(userData, {
        executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs,
        viewport: { width: 1000, height: 900 },
    });
    const page = context.pages()[0] || await context.newPage();
    const problems = watchProblems(page);

    await t.test('home page loads whole, with the webcam placeholder', async () => {
        await page.goto(`${base}/`, { waitUntil: 'load' });
        assert.strictEqual(page.url(), `${base}/index.html`);
        assert.strictEqual(await page.title(), "Welcome to USER_NAME's Web");
        const camera = await page.$eval('img[name=myCam]', (img) => ({ width: img.naturalWidth, complete: img.complete }));
        assert.deepStrictEqual(camera, { width: 320, complete: true });
        assert.match(await page.textContent('body'), /Welcome!/);
        await page.screenshot({ path: path.join(outputFolder, 'home.png'), fullPage: true });
        assert.deepStrictEqual(problems, [], stderr);
    });

    await t.test('a file posted from the upload page lands in Incoming', async () => {
        await page.goto(`${base}/upcatch.html`, { waitUntil: 'load' });
        await page.setInputFiles('input[name=attfile]', {
            name: 'from browser.txt', mimeType: 'text/plain', buffer: Buffer.from('posted by Chromium\n'),
        });
        await Promise.all([page.waitForURL(`${base}/index.html`), page.click('input[name="Attach.x"]')]);
        assert.strictEqual(fs.readFileSync(path.join(www, 'Incoming', 'from browser.txt'), 'utf8'),
                           'posted by Chromium\n');
        assert.deepStrictEqual(problems, [], stderr);
    });

    await t.test('UTF-8 and odd names arrive byte-exact; a failed upload shows an error page', async () => {
        for (const name of ['Grüße 日本.txt', 'notes; draft.txt', 'café.txt', 'say "hi".txt']) {
            await page.goto(`${base}/upcatch.html`, { waitUntil: 'load' });
            await page.setInputFiles('input[name=attfile]', {
                name, mimeType: 'text/plain', buffer: Buffer.from(`content of ${name}\n`),
            });
            await Promise.all([page.waitForURL(`${base}/index.html`), page.click('input[name="Attach.x"]')]);
            const stored = path.join(www, 'Incoming', name);
            assert.ok(fs.readdirSync(path.join(www, 'Incoming')).includes(name), `${name} was not stored`);
            assert.strictEqual(fs.readFileSync(stored, 'utf8'), `content of ${name}\n`);
        }
        assert.deepStrictEqual(problems, [], stderr);

        // No file chosen: the browser stays on an error page that links home.
        await page.goto(`${base}/upcatch.html`, { waitUntil: 'load' });
        const [response] = await Promise.all([
            page.waitForResponse((r) => r.url().includes('/scripts/upcatch.exe')),
            page.click('input[name="Attach.x"]'),
        ]);
        assert.strictEqual(response.status(), 400);
        await page.waitForSelector('a[href="/"]');
        assert.match(await page.textContent('h1'), /No file was sent/);
        await page.screenshot({ path: path.join(outputFolder, 'upload-failed.png'), fullPage: true });
        problems.length = 0;  // the 400 was expected
    });

    await t.test('the Share listing shows its entries and the cat chases the pointer', async () => {
        await page.goto(`${base}/share/`, { waitUntil: 'load' });
        const links = await page.$$eval('pre a', (anchors) => anchors.map((a) => a.textContent));
        assert.deepStrictEqual(links.slice(0, 2).sort(), ['..', 'photos']);
        assert.deepStrictEqual(links.slice(2).sort(), ['notes <draft> & more.txt', 'read me.txt']);
        const cat = await page.waitForSelector('#neko');
        await page.waitForFunction(() => document.getElementById('neko').naturalWidth === 32);
        const start = await cat.boundingBox();
        await page.mouse.move(700, 600);
        await page.waitForFunction(() => /^(SE|E|S)0[01]$/.test(document.getElementById('neko').dataset.frame));
        await sleep(600);
        const moved = await cat.boundingBox();
        assert.ok(moved.x > start.x && moved.y > start.y, `the cat stayed at ${JSON.stringify(start)}`);
        await page.screenshot({ path: path.join(outputFolder, 'listing.png'), fullPage: true });

        await Promise.all([page.waitForURL(`${base}/share/read%20me.txt`), page.click('text=read me.txt')]);
        assert.strictEqual(await page.textContent('body'), 'shared text\n');
        assert.deepStrictEqual(problems, [], stderr);
    });
});
