// The starter site in Chromium over HTTPS, with the certificate the server
// made trusted by its key alone (not by turning certificate checks off): the
// home page's redirect and its picture load, and the page with its pictures
// comes over a few kept connections. A screenshot of the home page is kept.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { outputFolder, sleep, startServer, openPage, watchProblems } = require('./served_site');

// Chromium's pin: the base64 SHA-256 of the certificate's public key.
function spkiHash(certificatePath) {
    const key = new crypto.X509Certificate(fs.readFileSync(certificatePath)).publicKey;
    return crypto.createHash('sha256').update(key.export({ type: 'spki', format: 'der' })).digest('base64');
}

async function waitForHttps(site) {
    for (let waited = 0; waited < 15000 && !site.stderr.includes(`Listening at ${site.httpsBase}/\n`); waited += 50)
        await sleep(50);
    assert.ok(site.stderr.includes(`Listening at ${site.httpsBase}/\n`), site.stderr);
}

test('starter site in Chromium over HTTPS', { timeout: 120000 }, async (t) => {
    const site = await startServer(t, { https: true });
    const base = site.httpsBase;
    await waitForHttps(site);
    const page = await openPage(t, {}, [`--ignore-certificate-errors-spki-list=${spkiHash(site.certificate)}`]);
    const problems = watchProblems(page);
    // Each answer names the connection it came on.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    const connections = new Set();
    const answered = [];
    const count = (response) => {
        answered.push(`${response.status} ${response.url}`);
        connections.add(response.connectionId);
    };
    cdp.on('Network.responseReceived', ({ response }) => count(response));
    cdp.on('Network.requestWillBeSent', ({ redirectResponse }) => redirectResponse && count(redirectResponse));

    await page.goto(`${base}/`, { waitUntil: 'load' });
    assert.strictEqual(page.url(), `${base}/index.html`);
    const camera = await page.$eval('img[name=myCam]', (img) => ({ width: img.naturalWidth, complete: img.complete }));
    assert.deepStrictEqual(camera, { width: 320, complete: true });
    assert.match(await page.textContent('body'), /Welcome!/);
    await page.screenshot({ path: path.join(outputFolder, 'home-https.png'), fullPage: true });

    // HTTP/1.1 over TLS, on no more connections than Chromium opens to one
    // host at most, and fewer than the answers they carried.
    const protocol = await page.evaluate(() => performance.getEntriesByType('navigation')[0].nextHopProtocol);
    assert.strictEqual(protocol, 'http/1.1');
    const told = `${connections.size} connections for ${answered.join(', ')}`;
    console.log(told);
    assert.ok(answered.length >= 5, told);
    assert.ok(connections.size <= 6 && connections.size < answered.length, told);
    assert.deepStrictEqual(problems, [], site.stderr);
});
