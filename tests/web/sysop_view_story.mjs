// The sysop's live view in headless chromium, against a running murmurix-web (see
// web_browser_e2e_test.cpp, which starts the board and does what "@do" asks of it).
//   MX_WEB_URL        the web view, e.g. http://127.0.0.1:41234
//   MX_WEB_SYSOP      the sysop's name and password
//   MX_WEB_PASSWORD
//   MX_PLAYWRIGHT     the folder holding node_modules/playwright-core
//   MX_CHROMIUM       the browser (Debian's chromium)
//   MX_SCREENSHOT     when set, a picture of the page is saved there at the end
import { createRequire } from 'module';
import * as readline from 'readline';

const require = createRequire(process.env.MX_PLAYWRIGHT + '/node_modules/');
const { chromium } = require('playwright-core');
const base = process.env.MX_WEB_URL;
const failures = [];
const lines = readline.createInterface({ input: process.stdin })[Symbol.asyncIterator]();

function check(ok, what) {
  console.log((ok ? 'ok: ' : 'FAILED: ') + what);
  if (!ok) failures.push(what);
}
// Asks the test to do something on the board; resolves when it is done.
async function ask(...words) {
  console.log('@do ' + words.join(' '));
  const answer = (await lines.next()).value || 'fail no answer';
  if (answer !== 'ok') throw new Error(words[0] + ': ' + answer);
}
// Waits for a condition in the page; how long it took (ms), or -1 when it did not come.
async function within(page, ms, fn, arg) {
  const start = Date.now();
  try {
    await page.waitForFunction(fn, arg, { timeout: ms, polling: 20 });
    return Date.now() - start;
  } catch (e) {
    return -1;
  }
}
const text = (page, selector) => page.locator(selector).innerText();

const browser = await chromium.launch({
  executablePath: process.env.MX_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
  const scriptErrors = [];
  page.on('pageerror', (e) => scriptErrors.push(String(e)));

  // Nothing of the sysop's without a login.
  await page.goto(base + '/');
  check(new URL(page.url()).pathname === '/login', 'the live view sends a stranger to the login');
  const events = await page.request.get(base + '/api/events');
  check(events.status() === 401, 'the event stream needs a login (' + events.status() + ')');

  // A wrong password is refused, and says so.
  await page.fill('#name', process.env.MX_WEB_SYSOP);
  await page.fill('#password', 'not-the-password');
  await page.click('#login');
  await page.waitForLoadState();
  check(new URL(page.url()).pathname === '/login', 'a wrong password stays at the login');
  check(/refused|wrong/i.test(await page.locator('body').innerText()), 'the refusal is shown');
  check((await context.cookies()).every((c) => c.name !== 'mxweb' || c.value === ''),
        'a refused login gets no session');

  await page.fill('#name', process.env.MX_WEB_SYSOP);
  await page.fill('#password', process.env.MX_WEB_PASSWORD);
  await page.click('#login');
  await page.waitForURL(base + '/');
  check(await within(page, 3000, () => document.querySelectorAll('#nodes tbody tr').length === 3) >= 0,
        'the three callers are listed');
  const handles = await page.locator('#nodes td.handle').allInnerTexts();
  check(JSON.stringify(handles) === JSON.stringify(['Ann', 'Bob', '<script>Eve']),
        'the handles, the one holding <script> as its characters: ' + JSON.stringify(handles));
  check(await page.locator('#nodes script, #rooms script').count() === 0,
        'a handle made no element');
  const rooms = await page.locator('#nodes td.room').allInnerTexts();
  check(rooms[0] === 'MAIN' && rooms[1] === 'MAIN', 'Ann and Bob in MAIN: ' + rooms);
  check(/stdio, CP437/.test(await text(page, '#nodes tbody tr:first-child td.conn')),
        'the connection kind and character set are shown');

  // The link's state as its record says.
  check(/Connected as MXBOARD to irc\.example\.net.*#bbschat/.test(await text(page, '#links')),
        'the link is shown connected: ' + await text(page, '#links'));

  // A caller goes to a private room: the page shows it within a second.
  await ask('eve-to-room');
  const moved = await within(page, 1000, () => {
    const rows = [...document.querySelectorAll('#nodes tbody tr')];
    const eve = rows.find((r) => r.querySelector('.handle').textContent === '<script>Eve');
    return eve && eve.querySelector('.room').textContent !== 'MAIN';
  });
  check(moved >= 0, 'the room change is shown within a second (' + moved + ' ms)');
  check((await text(page, '#rooms')).includes("<script>Eve"), 'the room lists its owner');

  // MAIN's lines as they are said; the private room's never.
  await ask('say-private', 'words from the private room');
  await ask('say-main', 'hello from main');
  const said = await within(page, 1000,
    () => document.getElementById('main-lines').textContent.includes('hello from main'));
  check(said >= 0, "MAIN's line is shown within a second (" + said + ' ms)');
  const main = await text(page, '#main-lines');
  check(main.includes('Ann'), "MAIN's line shows who said it: " + main);
  check(!(await page.content()).includes('words from the private room'),
        "the private room's line is nowhere on the page");
  check((await page.locator('#main-lines .line span.f14, #main-lines .line span.f15, ' +
                            '#main-lines .line span.f10, #main-lines .line span.f11, ' +
                            '#main-lines .line span.f12, #main-lines .line span.f13, ' +
                            '#main-lines .line span.f9').count()) > 0,
        "MAIN's line keeps its colours");

  // All traffic, as /DEBUG shows it, only while the sysop has it switched on.
  check(await page.locator('#debug-lines').isHidden(), 'all traffic is off at first');
  await page.check('#debug-toggle');
  await page.waitForTimeout(200);
  await ask('say-private', 'second words in the room');
  const debugged = await within(page, 1500,
    () => document.getElementById('debug-lines').textContent.includes('second words in the room'));
  check(debugged >= 0, "with all traffic on, the private room's line is shown (" + debugged + ' ms)');
  check(!(await text(page, '#main-lines')).includes('second words'),
        "the private room's line is not among MAIN's");
  await page.uncheck('#debug-toggle');
  await page.waitForTimeout(200);
  await ask('say-private', 'third words in the room');
  await ask('say-main', 'after the third words');
  await within(page, 1000,
    () => document.getElementById('main-lines').textContent.includes('after the third words'));
  check(!(await page.content()).includes('third words in the room'),
        'with all traffic off again, the private line is nowhere');

  // A broadcast from the page, confirmed, goes to every node.
  await page.fill('#broadcast-text', 'the board closes at ten');
  await page.click('#broadcast');
  await page.waitForSelector('#confirm:not([hidden])');
  await page.click('#confirm-yes');
  check(await within(page, 3000,
    () => /Broadcast sent/.test(document.getElementById('notices').textContent)) >= 0,
        'the page says the broadcast was sent');
  await ask('broadcast-seen', 'the board closes at ten');

  // The public page: handles and rooms, no real names.
  const who = await (await page.request.get(base + '/public/who.json')).json();
  check(who.count === 3 && who.callers.some((c) => c.handle === '<script>Eve'),
        'the public JSON counts the callers: ' + JSON.stringify(who));
  const fragment = await (await page.request.get(base + '/public/who.html')).text();
  check(fragment.includes('&lt;script&gt;Eve') && !fragment.includes('<script>'),
        'the public fragment escapes the handle');
  check(!JSON.stringify(who).includes('Smith'), 'the public page holds no real name');

  check(dialogs.length === 0, 'no script ran from the board: ' + dialogs);
  check(scriptErrors.length === 0, 'the page ran without errors: ' + scriptErrors);
  if (process.env.MX_SCREENSHOT) {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.screenshot({ path: process.env.MX_SCREENSHOT, fullPage: false });
  }
} catch (e) {
  failures.push(String(e));
  console.log('FAILED: ' + e);
} finally {
  await browser.close();
}
console.log(failures.length ? failures.length + ' check(s) failed' : 'every check held');
process.exit(failures.length ? 1 : 0);
