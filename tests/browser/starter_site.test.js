// The starter site in a real browser: Debian's headless Chromium, driven by
// Playwright, against Kx_WebServer on a fresh profile (the first run writes
// the site). Screenshots of the home page and of a listing are kept.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { outputFolder, sleep, startServer, openPage, watchProblems } = require('./served_site');

test('starter site in Chromium', { timeout: 120000 }, async (t) => {
    // The cat is asked for in listings so that its script runs somewhere,
    // on the classic page its images line up with.
    const site = await startServer(t, { values: { ListingIsTooCute: 1, ListingStyle: 0 } });
    const { www, base } = site;
    fs.writeFileSync(path.join(www, 'Share', 'read me.txt'), 'shared text\n');
    fs.writeFileSync(path.join(www, 'Share', 'notes <draft> & more.txt'), 'odd name\n');
    fs.mkdirSync(path.join(www, 'Share', 'photos'));
    const page = await openPage(t);
    const problems = watchProblems(page);

    await t.test('home page loads whole, with the webcam placeholder', async () => {
        await page.goto(`${base}/`, { waitUntil: 'load' });
        assert.strictEqual(page.url(), `${base}/index.html`);
        // A headless first start names the account's owner; no address, no mail link.
        assert.match(await page.title(), /^Welcome to (?!USER_NAME).+'s Web$/);
        assert.strictEqual(await page.$('a[href^="mailto:"]'), null);
        const camera = await page.$eval('img[name=myCam]', (img) => ({ width: img.naturalWidth, complete: img.complete }));
        assert.deepStrictEqual(camera, { width: 320, complete: true });
        assert.match(await page.textContent('body'), /Welcome!/);
        await page.screenshot({ path: path.join(outputFolder, 'home.png'), fullPage: true });
        assert.deepStrictEqual(problems, [], site.stderr);
    });

    await t.test('a file posted from the upload page lands in Incoming', async () => {
        await page.goto(`${base}/upcatch.html`, { waitUntil: 'load' });
        await page.setInputFiles('input[name=attfile]', {
            name: 'from browser.txt', mimeType: 'text/plain', buffer: Buffer.from('posted by Chromium\n'),
        });
        await page.click('input[name="Attach.x"]');
        const row = await page.waitForSelector('#uploadList li[data-state=stored]');
        assert.strictEqual(await row.getAttribute('data-stored'), 'from browser.txt');
        assert.strictEqual(page.url(), `${base}/upcatch.html`);
        assert.strictEqual(fs.readFileSync(path.join(www, 'Incoming', 'from browser.txt'), 'utf8'),
                           'posted by Chromium\n');
        assert.deepStrictEqual(problems, [], site.stderr);
    });

    await t.test('UTF-8 and odd names arrive byte-exact; a failed upload shows an error page', async () => {
        for (const name of ['Grüße 日本.txt', 'notes; draft.txt', 'café.txt', 'say "hi".txt']) {
            await page.goto(`${base}/upcatch.html`, { waitUntil: 'load' });
            await page.setInputFiles('input[name=attfile]', {
                name, mimeType: 'text/plain', buffer: Buffer.from(`content of ${name}\n`),
            });
            await page.click('input[name="Attach.x"]');
            const row = await page.waitForSelector('#uploadList li[data-state=stored]');
            assert.strictEqual(await row.getAttribute('data-stored'), name);
            const stored = path.join(www, 'Incoming', name);
            assert.ok(fs.readdirSync(path.join(www, 'Incoming')).includes(name), `${name} was not stored`);
            assert.strictEqual(fs.readFileSync(stored, 'utf8'), `content of ${name}\n`);
        }
        assert.deepStrictEqual(problems, [], site.stderr);

        // A file over MaxPostSize (4 MiB) fails alone, and its row says why.
        await page.goto(`${base}/upcatch.html`, { waitUntil: 'load' });
        await page.setInputFiles('input[name=attfile]', [
            { name: 'too big.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(5 * 1024 * 1024, 1) },
            { name: 'small after.txt', mimeType: 'text/plain', buffer: Buffer.from('small\n') },
        ]);
        await page.click('input[name="Attach.x"]');
        await page.waitForSelector('#uploadList li[data-state=stored]:nth-child(2)');
        assert.match(await page.textContent('#uploadList li:nth-child(1) .result'), /^not stored: .*Too Big/);
        assert.ok(!fs.existsSync(path.join(www, 'Incoming', 'too big.bin')));
        assert.strictEqual(fs.readFileSync(path.join(www, 'Incoming', 'small after.txt'), 'utf8'), 'small\n');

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

    await t.test('three files dropped on the page are posted one by one, each with its progress', async () => {
        fs.writeFileSync(path.join(www, 'Incoming', 'clash.txt'), "the owner's\n");
        await page.goto(`${base}/upcatch.html`, { waitUntil: 'load' });
        assert.ok(await page.isVisible('text=You can also drop files anywhere on this page.'));
        // The uploads are slowed down so that the picture shows them under way.
        const devtools = await page.context().newCDPSession(page);
        await devtools.send('Network.enable');
        await devtools.send('Network.emulateNetworkConditions', {
            offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: 1024 * 1024,
        });
        const dropped = [
            { name: 'clash.txt', text: 'dropped clash\n' },
            { name: 'picture.bin', size: 3 * 1024 * 1024 },
            { name: 'notes <b> & more.txt', text: 'dropped notes\n' },
        ];
        const transfer = await page.evaluateHandle((files) => {
            const data = new DataTransfer();
            for (const file of files) {
                const content = file.text !== undefined ? file.text : new Uint8Array(file.size).fill(7);
                data.items.add(new File([content], file.name));
            }
            return data;
        }, dropped);
        await page.dispatchEvent('body', 'dragover', { dataTransfer: transfer });
        assert.strictEqual(await page.getAttribute('body', 'class'), 'dropping');
        await page.dispatchEvent('body', 'drop', { dataTransfer: transfer });

        await page.waitForFunction(() => {
            const bar = document.querySelector('#uploadList li[data-state=sending] progress');
            return bar && bar.value > 0 && bar.value < bar.max;
        }, null, { timeout: 30000 });
        await page.screenshot({ path: path.join(outputFolder, 'upload-progress.png'), fullPage: true });
        await page.waitForFunction(() => document.querySelectorAll('#uploadList li[data-state=stored]').length === 3,
                                   null, { timeout: 60000 });
        await devtools.send('Network.emulateNetworkConditions', {
            offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1,
        });
        const rows = await page.$$eval('#uploadList li', (items) => items.map((item) => ({
            stored: item.getAttribute('data-stored'), result: item.querySelector('.result').textContent,
            full: item.querySelector('progress').value === item.querySelector('progress').max,
        })));
        assert.deepStrictEqual(rows, [
            { stored: 'clash (1).txt', result: 'stored as clash (1).txt', full: true },
            { stored: 'picture.bin', result: 'stored', full: true },
            { stored: 'notes <b> & more.txt', result: 'stored', full: true },
        ]);
        await page.screenshot({ path: path.join(outputFolder, 'upload-dropped.png'), fullPage: true });
        const incoming = path.join(www, 'Incoming');
        assert.strictEqual(fs.readFileSync(path.join(incoming, 'clash.txt'), 'utf8'), "the owner's\n");
        assert.strictEqual(fs.readFileSync(path.join(incoming, 'clash (1).txt'), 'utf8'), 'dropped clash\n');
        assert.ok(fs.readFileSync(path.join(incoming, 'picture.bin')).equals(Buffer.alloc(3 * 1024 * 1024, 7)));
        assert.strictEqual(fs.readFileSync(path.join(incoming, 'notes <b> & more.txt'), 'utf8'), 'dropped notes\n');
        assert.deepStrictEqual(problems, [], site.stderr);
    });

    await t.test('without JavaScript the form posts several files at once and lists them', async () => {
        const plain = await openPage(t, { javaScriptEnabled: false });
        await plain.goto(`${base}/upcatch.html`, { waitUntil: 'load' });
        assert.strictEqual(await plain.isVisible('#uploads'), false);
        await plain.setInputFiles('input[name=attfile]', ['one', 'two', 'one'].map((name, i) => ({
            name: `${name}.txt`, mimeType: 'text/plain', buffer: Buffer.from(`plain ${i}\n`),
        })));
        await Promise.all([plain.waitForURL(`${base}/scripts/upcatch.exe?`), plain.click('input[name="Attach.x"]')]);
        assert.strictEqual(await plain.textContent('h1'), '3 files stored');
        const listed = await plain.$$eval('li', (items) => items.map((item) => item.getAttribute('data-stored')));
        assert.deepStrictEqual(listed, ['one.txt', 'two.txt', 'one (1).txt']);
        await plain.screenshot({ path: path.join(outputFolder, 'upload-plain-form.png'), fullPage: true });
        assert.strictEqual(fs.readFileSync(path.join(www, 'Incoming', 'one (1).txt'), 'utf8'), 'plain 2\n');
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
        assert.deepStrictEqual(problems, [], site.stderr);
    });
});
