// The starter site in Chromium over IPv6: the server listens on ::1 only and
// the browser opens it by its bracketed address; the home page's redirect,
// its picture and a listing's links follow. A screenshot of the home page is kept.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { outputFolder, startServer, openPage, watchProblems, hasIpv6Loopback } = require('./served_site');

test('starter site in Chromium over IPv6', { timeout: 120000 }, async (t) => {
    if (!await hasIpv6Loopback()) {
        t.skip('no ::1 on this machine');
        return;
    }
    const site = await startServer(t, { bindingIp: '::1' });
    const { base } = site;
    assert.match(site.stderr, new RegExp(`Listening at ${base.replace(/[[\]]/g, '\\$&')}/\n`));
    const page = await openPage(t);
    const problems = watchProblems(page);

    await page.goto(`${base}/`, { waitUntil: 'load' });
    assert.strictEqual(page.url(), `${base}/index.html`);
    const camera = await page.$eval('img[name=myCam]', (img) => ({ width: img.naturalWidth, complete: img.complete }));
    assert.deepStrictEqual(camera, { width: 320, complete: true });
    await page.screenshot({ path: path.join(outputFolder, 'home-ipv6.png'), fullPage: true });

    // A listing's links open.
    fs.writeFileSync(path.join(site.www, 'Share', 'read me.txt'), 'shared text\n');
    await page.goto(`${base}/share/`, { waitUntil: 'load' });
    await Promise.all([page.waitForURL(`${base}/share/read%20me.txt`), page.click('text=read me.txt')]);
    assert.strictEqual(await page.textContent('body'), 'shared text\n');
    assert.deepStrictEqual(problems, [], site.stderr);
});
