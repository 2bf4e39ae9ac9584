// The server and browser the browser tests share: Kx_WebServer headless on
// a fresh profile and a free loopback port, and Debian's headless Chromium
// driven by Playwright. Everything started is stopped and removed when the
// test ends.
//
// KX_WEBSERVER names the server binary (default build/bin/Kx_WebServer);
// screenshots go to KX_TEST_OUTPUT (default test-output/browser).
'use strict';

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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const dword = (value) => `dword:${value.toString(16).padStart(8, '0')}`;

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

// The profile the README's run command makes (port, address, working
// folder) and the given DWORD values; nothing else, so the server runs its
// first run.
function writeProfile(home, port, bindingIp, values) {
    const www = path.join(home, 'My WebPages');
    let text = 'Windows Registry Editor Version 5.00\r\n\r\n' +
        '[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n' +
        `"Port"=${dword(port)}\r\n` +
        `"BindingIp"="${bindingIp}"\r\n` +
        `"WorkingFolder"="${www.replace(/\\/g, '\\\\')}"\r\n`;
    for (const [name, value] of Object.entries(values))
        text += `"${name}"=${dword(value)}\r\n`;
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

// Starts the server on `bindingIp` with `values` in its profile and `env`
// added to its environment, and waits until its first run has written the
// site. With `https`, it serves HTTPS as well, at `httpsBase`, with the
// certificate it makes (`certificate`, its path).
async function startServer(t, { bindingIp = '127.0.0.1', values = {}, env = {}, https = false } = {}) {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kx_browser_'));
    const port = await freePort();
    let httpsPort = 0;
    while (https && (httpsPort === 0 || httpsPort === port))
        httpsPort = await freePort();
    const www = writeProfile(home, port, bindingIp, https ? { ...values, HttpsPort: httpsPort } : values);
    const server = spawn(serverBinary, ['--headless'], { env: { ...process.env, KX_HOME: home, ...env } });
    const host = bindingIp.includes(':') ? `[${bindingIp}]` : bindingIp;
    const site = { home, www, base: `http://${host}:${port}`, stderr: '' };
    if (https) {
        site.httpsBase = `https://${host}:${httpsPort}`;
        site.certificate = path.join(home, 'data', 'WebServer', 'Https Certificate.pem');
    }
    server.stderr.on('data', (chunk) => { site.stderr += chunk; });
    t.after(() => {
        server.kill('SIGTERM');
        fs.rmSync(home, { recursive: true, force: true });
    });
    await waitForFirstRun(home, server);
    fs.mkdirSync(outputFolder, { recursive: true });
    return site;
}

// A fresh Chromium profile with one page; `options` add to the context's
// (e.g. { javaScriptEnabled: false }), `args` to Chromium's command line.
async function openPage(t, options = {}, args = []) {
    const userData = fs.mkdtempSync(path.join(os.tmpdir(), 'kx_chromium_'));
    const context = await chromium.launchPersistentContext(userData, {
        executablePath: '/usr/bin/chromium', headless: true, args: [...chromiumArgs, ...args],
        viewport: { width: 1000, height: 900 }, ...options,
    });
    t.after(async () => {
        await context.close();
        fs.rmSync(userData, { recursive: true, force: true });
    });
    return context.pages()[0] || await context.newPage();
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

// Whether this machine has IPv6 loopback (a container may have none).
function hasIpv6Loopback() {
    return new Promise((resolve) => {
        const probe = net.createServer();
        probe.once('error', () => resolve(false));
        probe.listen(0, '::1', () => probe.close(() => resolve(true)));
    });
}

module.exports = { outputFolder, sleep, startServer, openPage, watchProblems, hasIpv6Loopback };
