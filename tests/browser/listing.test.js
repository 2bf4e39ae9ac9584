// Folder listings in Debian's headless Chromium: both looks at a desktop's
// and a phone's width, light and dark (screenshots kept), the table sorted
// through its column heads and bookmarks, its filter box narrowing the rows
// as one types, the page without JavaScript, and the JSON form checked
// against the folder.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { outputFolder, startServer, openPage, watchProblems } = require('./served_site');

const listed = '/Share/listing/';

// name, size (null for a folder), modification time.
const entries = [
    ['holiday photos', null, '2024-03-02T10:00:00Z'],
    ['Music', null, '2023-11-20T08:30:00Z'],
    ['notes <draft> & more.txt', 1200, '2024-05-01T12:00:07Z'],
    ['Grüße 日本.txt', 20, '2022-01-15T09:45:00Z'],
    ['a very long file name that has to wrap somewhere on a narrow phone screen.pdf', 3500000, '2021-06-30T23:59:00Z'],
    ['budget 2024.xlsx', 48000, '2024-04-11T16:20:00Z'],
    ['video.mp4', 1610612736, '2020-12-24T18:00:00Z'],
    ['README', 0, '2019-01-01T00:00:00Z'],
];

function fillFolder(www) {
    const folder = path.join(www, 'Share', 'listing');
    fs.mkdirSync(folder, { recursive: true });
    for (const [name, size, when] of entries) {
        const entry = path.join(folder, name);
        if (size === null) {
            fs.mkdirSync(entry);
        } else {
            fs.writeFileSync(entry, '');
            fs.truncateSync(entry, size);  // sparse
        }
        fs.utimesSync(entry, new Date(when), new Date(when));
    }
    fs.writeFileSync(path.join(folder, '.secret'), 'hidden');
    return folder;
}

// The server's order: names compared ignoring ASCII case, then as bytes.
function byName(a, b) {
    const lower = (name) => Buffer.from(name.replace(/[A-Z]/g, (c) => c.toLowerCase()));
    return Buffer.compare(lower(a), lower(b)) || Buffer.compare(Buffer.from(a), Buffer.from(b));
}

// Folders first; within each group by the key, ties by name; then the order.
function expectedNames(key, descending) {
    const value = { N: () => 0, M: (e) => Date.parse(e[2]), S: (e) => e[1] || 0 }[key];
    const within = (a, b) => (value(a) - value(b)) || byName(a[0], b[0]);
    const sorted = [...entries].sort((a, b) => {
        if ((a[1] === null) !== (b[1] === null))
            return a[1] === null ? -1 : 1;
        return descending ? within(b, a) : within(a, b);
    });
    return sorted.map(([name, size]) => (size === null ? `${name}/` : name));
}

function shownNames(page) {
    return page.$$eval('#entries tr', (rows) => rows.filter((row) => !row.hidden)
        .map((row) => row.cells[0].textContent));
}

test('folder listings in Chromium', { timeout: 180000 }, async (t) => {
    const modern = await startServer(t, { values: { ListingStyle: 1 } });
    const classic = await startServer(t, { values: { ListingStyle: 0 } });
    const folder = fillFolder(modern.www);
    fillFolder(classic.www);
    const page = await openPage(t);
    const problems = watchProblems(page);

    await t.test('both looks at 1280 and 390 px, light and dark', async () => {
        for (const [style, site] of [['modern', modern], ['classic', classic]]) {
            for (const width of [1280, 390]) {
                for (const scheme of ['light', 'dark']) {
                    await page.setViewportSize({ width, height: width === 390 ? 844 : 800 });
                    await page.emulateMedia({ colorScheme: scheme });
                    await page.goto(`${site.base}${listed}`, { waitUntil: 'load' });
                    await page.screenshot({ path: path.join(outputFolder, `listing-${style}-${width}-${scheme}.png`),
                                            fullPage: true });
                    if (style !== 'modern')
                        continue;
                    const look = await page.evaluate(() => ({
                        background: getComputedStyle(document.body).backgroundColor,
                        overflow: document.documentElement.scrollWidth - window.innerWidth,
                        date: document.querySelector('#entries time').innerText,
                    }));
                    assert.strictEqual(look.background, scheme === 'dark' ? 'rgb(13, 17, 23)' : 'rgb(255, 255, 255)');
                    assert.ok(look.overflow <= 0, `${width} px: the page is ${look.overflow} px too wide`);
                    // A phone shows the date only; a desktop the time too.
                    assert.match(look.date, width === 390 ? /^\d{4}-\d\d-\d\d$/ : /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
                }
            }
        }
        await page.emulateMedia({ colorScheme: 'light' });
        await page.setViewportSize({ width: 1280, height: 800 });
        assert.deepStrictEqual(problems, [], modern.stderr);
    });

    await t.test('column heads sort, and sorted views can be bookmarked', async () => {
        await page.goto(`${modern.base}${listed}`, { waitUntil: 'load' });
        assert.deepStrictEqual(await shownNames(page), expectedNames('N', false));
        const steps = [['Size', 'C=S;O=A', 'S', false], ['Size', 'C=S;O=D', 'S', true],
                       ['Modified', 'C=M;O=A', 'M', false], ['Modified', 'C=M;O=D', 'M', true],
                       ['Name', 'C=N;O=A', 'N', false], ['Name', 'C=N;O=D', 'N', true]];
        for (const [head, query, key, descending] of steps) {
            await Promise.all([page.waitForURL(`${modern.base}${listed}?${query}`),
                               page.click(`thead a:has-text("${head}")`)]);
            assert.deepStrictEqual(await shownNames(page), expectedNames(key, descending), query);
            const sorted = await page.$eval('th[aria-sort]', (th) => [th.textContent, th.getAttribute('aria-sort')]);
            assert.ok(sorted[0].startsWith(head), query);
            assert.strictEqual(sorted[1], descending ? 'descending' : 'ascending');
        }
        await page.goto(`${modern.base}${listed}?C=M;O=D`, { waitUntil: 'load' });
        assert.deepStrictEqual(await shownNames(page), expectedNames('M', true));
        assert.strictEqual((await page.textContent('#entries tr:nth-child(3) td:nth-child(3)')).trim(), '1.2 KiB');
        assert.deepStrictEqual(problems, [], modern.stderr);
    });

    await t.test('the filter box narrows the rows as one types', async () => {
        await page.setViewportSize({ width: 390, height: 844 });
        await page.goto(`${modern.base}${listed}`, { waitUntil: 'load' });
        const all = expectedNames('N', false);
        assert.ok(await page.isVisible('#filter'));
        await page.click('#filter');
        await page.keyboard.type('pho', { delay: 20 });
        assert.deepStrictEqual(await shownNames(page), ['holiday photos/', 'a very long file name that has to wrap ' +
            'somewhere on a narrow phone screen.pdf']);
        assert.strictEqual(await page.textContent('#shown'), `2 of ${all.length} shown`);
        await page.keyboard.type('t');
        assert.deepStrictEqual(await shownNames(page), ['holiday photos/']);
        await page.fill('#filter', 'DRAFT');
        assert.deepStrictEqual(await shownNames(page), ['notes <draft> & more.txt']);
        await page.screenshot({ path: path.join(outputFolder, 'listing-modern-390-filtered.png'), fullPage: true });
        await page.fill('#filter', 'grüße');
        assert.deepStrictEqual(await shownNames(page), ['Grüße 日本.txt']);
        await page.fill('#filter', 'nothing like it');
        assert.deepStrictEqual(await shownNames(page), []);
        assert.strictEqual(await page.textContent('#shown'), `0 of ${all.length} shown`);
        await page.fill('#filter', '');
        assert.deepStrictEqual(await shownNames(page), all);
        assert.strictEqual(await page.textContent('#shown'), '');
        // The rows' links still lead to the entries.
        await Promise.all([page.waitForURL(`${modern.base}${listed}holiday%20photos/`),
                           page.click('text=holiday photos/')]);
        assert.match(await page.textContent('h1'), /holiday photos\/$/);
        await Promise.all([page.waitForURL(`${modern.base}${listed}`), page.click('text=Parent folder')]);
        await page.setViewportSize({ width: 1280, height: 800 });
        assert.deepStrictEqual(problems, [], modern.stderr);
    });

    await t.test('without JavaScript the page is a plain table that still sorts', async () => {
        const plain = await openPage(t, { javaScriptEnabled: false });
        await plain.goto(`${modern.base}${listed}`, { waitUntil: 'load' });
        assert.ok(await plain.isHidden('#filter'));
        assert.deepStrictEqual(await shownNames(plain), expectedNames('N', false));
        await Promise.all([plain.waitForURL(`${modern.base}${listed}?C=S;O=A`), plain.click('thead a:has-text("Size")')]);
        assert.deepStrictEqual(await shownNames(plain), expectedNames('S', false));
    });

    await t.test('the JSON form lists what the folder holds', async () => {
        for (const headers of [{ Accept: 'application/json' }, {}]) {
            const query = headers.Accept ? '' : '?format=json';
            const answer = await fetch(`${modern.base}${listed}${query}`, { headers });
            assert.strictEqual(answer.headers.get('content-type'), 'application/json');
            const listing = await answer.json();
            assert.strictEqual(listing.path, listed);
            const onDisk = fs.readdirSync(folder).filter((name) => !name.startsWith('.')).sort(byName);
            const folders = onDisk.filter((name) => fs.statSync(path.join(folder, name)).isDirectory());
            assert.deepStrictEqual(listing.entries.map((e) => e.name),
                                   [...folders, ...onDisk.filter((name) => !folders.includes(name))]);
            for (const entry of listing.entries) {
                const stat = fs.statSync(path.join(folder, entry.name));
                const mtime = Math.floor(stat.mtimeMs / 1000);
                assert.strictEqual(entry.folder, stat.isDirectory(), entry.name);
                assert.strictEqual(entry.size, stat.isDirectory() ? null : stat.size, entry.name);
                assert.strictEqual(entry.mtime, mtime, entry.name);
                assert.strictEqual(entry.modified, new Date(mtime * 1000).toISOString().replace('.000Z', 'Z'));
                assert.strictEqual(decodeURIComponent(entry.link), listed + entry.name + (entry.folder ? '/' : ''));
                const target = await fetch(`${modern.base}${entry.link}`, { method: 'HEAD' });
                assert.strictEqual(target.status, 200, entry.link);
            }
        }
    });
});
