/*
 * Holds the login page and the sysop's live page as string constants and hands them out with their
 * content types. The login page works without script and is put together from a head, an optional
 * note and the form. The live page is a fixed skeleton with no board data in it: its script opens
 * /api/events, fills the tables from the events and sends orders back as POSTs. Markup, styles and
 * script are tied together by ids and class names, so a rename in one must be made in the others.
 */
#include "web/page.h"

namespace mx {
namespace {

// The charset matters because the live page holds characters outside ASCII, such as the ellipsis
// in its header. Asset keeps the type as a view, so the text behind it must outlive the Asset, as
// a literal does.
constexpr std::string_view kHtml = "text/html; charset=utf-8";

// Leaves main and body open so that LoginPage can put a note between this text and kLoginForm,
// which closes them; alone it is an unfinished page.
constexpr std::string_view kLoginHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Murmurix: sysop login</title>
<link rel="stylesheet" href="/login.css">
</head>
<body>
<main>
<h1>Murmurix</h1>
<p class="what">The board at a glance: log in as the board's sysop.</p>
)";

// With no enctype the browser sends this as application/x-www-form-urlencoded, the encoding
// FormFields reads. The name attributes, not the ids, are the keys: name=ann&password=a+b is read
// as "ann" and "a b". The maxlength and required marks hold only in the browser; a POST made any
// other way can carry longer or empty values.
constexpr std::string_view kLoginForm = R"(<form method="post" action="/login">
<label>Name <input id="name" name="name" autocomplete="username" maxlength="16" required></label>
<label>Password <input id="password" name="password" type="password" autocomplete="current-password" maxlength="1024" required></label>
<button id="login" type="submit">Log in</button>
</form>
</main>
</body>
</html>
)";

// The note class colours the message LoginPage may add. Inputs are full-width blocks under their
// labels, and border-box keeps their padding inside that width.
constexpr std::string_view kLoginCss =
    R"(body { font-family: sans-serif; background: #1b1d23; color: #ddd; }
main { max-width: 22em; margin: 5em auto; padding: 1.5em 2em; background: #262932; border-radius: 8px; }
h1 { margin-top: 0; color: #55ffff; font-family: monospace; }
label { display: block; margin: 0.8em 0; }
input { display: block; width: 100%; box-sizing: border-box; padding: 0.4em; margin-top: 0.2em; }
button { padding: 0.5em 1.4em; }
.note { color: #ff7070; }
.what { color: #aaa; }
)";

// The tables start with heads and empty bodies, which render refills whole on each state event.
// The headings stand in the order of the cells render appends, nine for a node and five for a
// room, so a new column has to be added in both places. The confirm box stays hidden until ask
// shows it, and the traffic box until the session event or the checkbox turns it on. With defer,
// the script runs after the document is parsed.
constexpr std::string_view kAppHtml = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Murmurix: the board at a glance</title>
<link rel="stylesheet" href="/app.css">
<script src="/app.js" defer></script>
</head>
<body>
<header>
<h1>Murmurix</h1>
<span id="summary">connecting…</span>
<span id="connection" class="down">not connected</span>
<span class="who">sysop <b id="sysop"></b> <button id="logout" type="button">Log out</button></span>
</header>
<main>
<section id="nodes-section">
<h2>Nodes</h2>
<table id="nodes">
<thead><tr><th>Node</th><th>Handle</th><th>Real name</th><th>Room</th><th>On</th><th>Idle</th><th>Connection</th><th>Time left</th><th>Orders</th></tr></thead>
<tbody></tbody>
</table>
<p id="no-callers" class="quiet">Nobody is in the chat.</p>
</section>
<section id="rooms-section">
<h2>Rooms</h2>
<table id="rooms">
<thead><tr><th>Room</th><th>Owner</th><th>Lock</th><th>Title</th><th>Callers</th></tr></thead>
<tbody></tbody>
</table>
</section>
<section id="link-section">
<h2>Chat-network link</h2>
<ul id="links"></ul>
<p id="no-link" class="quiet">No link holds a node of this board.</p>
</section>
<section id="orders-section">
<h2>Orders</h2>
<form id="broadcast-form">
<input id="broadcast-text" maxlength="70" placeholder="A line for every node" autocomplete="off">
<button id="broadcast" type="submit">Broadcast</button>
<button id="evac" type="button" class="danger">Evacuate</button>
</form>
<div id="confirm" hidden>
<span id="confirm-text"></span>
<button id="confirm-yes" type="button" class="danger">Confirm</button>
<button id="confirm-no" type="button">Cancel</button>
</div>
<ul id="notices"></ul>
</section>
<section id="main-section">
<h2>MAIN</h2>
<div id="main-lines" class="screen" aria-live="polite"></div>
</section>
<section id="debug-section">
<h2><label><input id="debug-toggle" type="checkbox"> All traffic (as /DEBUG shows it)</label></h2>
<div id="debug-lines" class="screen" hidden></div>
</section>
</main>
</body>
</html>
)";

// The f and b classes colour the spans made by the script's runs function: f0 to f15 for the text,
// b1 to b7 for the background, the ranges to which ColourRuns reduces a code. There is no b0,
// because the script adds a b class only for a nonzero background and the screen is black already.
// A run [14, 1, "hi"] becomes a span of class "f14 b1", yellow on blue. The pre-wrap rule keeps
// repeated spaces in the board's lines, which HTML would otherwise fold into one.
constexpr std::string_view kAppCss =
    R"(body { font-family: sans-serif; margin: 0; background: #1b1d23; color: #ddd; }
header { display: flex; gap: 1.5em; align-items: baseline; padding: 0.6em 1.2em; background: #262932; }
header h1 { margin: 0; font-size: 1.3em; color: #55ffff; font-family: monospace; }
header .who { margin-left: auto; }
main { display: grid; grid-template-columns: repeat(auto-fit, minmax(34em, 1fr)); gap: 1em; padding: 1em; }
#nodes-section { grid-column: 1 / -1; }
section { background: #262932; border-radius: 8px; padding: 0.4em 1em 1em; overflow-x: auto; }
h2 { font-size: 1em; color: #aaa; text-transform: uppercase; letter-spacing: 0.05em; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.25em 0.6em; border-bottom: 1px solid #363a45; white-space: nowrap; }
th { color: #888; font-weight: normal; font-size: 0.85em; }
td.handle { color: #fff; font-weight: bold; }
.quiet { color: #777; }
.down { color: #ff7070; }
.up { color: #55ff55; }
.stale { color: #aa5500; }
.screen { background: #000; color: #aaa; font-family: "DejaVu Sans Mono", monospace; padding: 0.5em;
  height: 18em; overflow-y: auto; white-space: pre-wrap; border-radius: 4px; }
.screen .at { color: #555; margin-right: 0.6em; }
button { cursor: pointer; }
button.danger { background: #702020; color: #fff; border: 1px solid #a03030; }
#confirm { margin: 0.6em 0; padding: 0.5em; background: #3a2a10; border-radius: 4px; }
#broadcast-text { width: 60%; }
#notices { color: #55ffff; font-family: monospace; }
.f0 { color: #000000; } .f1 { color: #0000aa; } .f2 { color: #00aa00; } .f3 { color: #00aaaa; }
.f4 { color: #aa0000; } .f5 { color: #aa00aa; } .f6 { color: #aa5500; } .f7 { color: #aaaaaa; }
.f8 { color: #555555; } .f9 { color: #5555ff; } .f10 { color: #55ff55; } .f11 { color: #55ffff; }
.f12 { color: #ff5555; } .f13 { color: #ff55ff; } .f14 { color: #ffff55; } .f15 { color: #ffffff; }
.b1 { background: #0000aa; } .b2 { background: #00aa00; } .b3 { background: #00aaaa; }
.b4 { background: #aa0000; } .b5 { background: #aa00aa; } .b6 { background: #aa5500; } .b7 { background: #aaaaaa; }
)";

// Events drive the page. The session event brings the token that post sends as X-Murmurix-Csrf;
// until then that header is empty. A state event replaces the whole picture, while main and debug
// events add lines, cut to the last 300. An order waits in pending while ask shows the question,
// and answer clears it before posting, so a second Confirm sends nothing. On ended or busy the
// stream is closed, since an EventSource left open reconnects by itself. The JS delimiter lets the
// script hold a closing parenthesis and a double quote together without ending the literal.
constexpr std::string_view kAppJs = R"JS('use strict';
// The sysop's live view.  Every element is made here from the event stream's JSON and filled
// with textContent: nothing the board holds is ever taken as markup.
(function () {
  const $ = (id) => document.getElementById(id);
  let csrf = '';
  let state = null;
  let skew = 0;  // the server's clock minus this browser's, in seconds
  let pending = null;

  function el(tag, text, cls) {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function nowSeconds() { return Date.now() / 1000 + skew; }
  function span(seconds) {
    if (seconds === undefined || seconds === null || isNaN(seconds)) return '';
    const s = Math.max(0, Math.floor(seconds));
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
    if (h > 0) return h + 'h ' + String(m).padStart(2, '0') + 'm';
    return m + 'm ' + String(r).padStart(2, '0') + 's';
  }
  function clock(at) {
    if (!at) return '';
    const d = new Date(at * 1000);
    return d.toTimeString().slice(0, 8);
  }
  function runs(list) {
    const frag = document.createDocumentFragment();
    for (const r of list) {
      const s = el('span', r[2], 'f' + (r[0] | 0) + (r[1] ? ' b' + (r[1] | 0) : ''));
      frag.appendChild(s);
    }
    return frag;
  }
  function addLine(box, line) {
    const row = el('div', null, 'line');
    row.appendChild(el('span', clock(line.at), 'at'));
    row.appendChild(runs(line.runs));
    const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
    box.appendChild(row);
    while (box.childNodes.length > 300) box.removeChild(box.firstChild);
    if (atEnd) box.scrollTop = box.scrollHeight;
  }
  function notice(text) {
    const li = el('li', '[' + clock(nowSeconds()) + '] ' + text);
    const list = $('notices');
    list.insertBefore(li, list.firstChild);
    while (list.childNodes.length > 20) list.removeChild(list.lastChild);
  }

  function post(path, fields) {
    return fetch(path, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'X-Murmurix-Csrf': csrf },
      body: new URLSearchParams(fields).toString(),
    }).then((r) => r.text().then((t) => ({ ok: r.ok, status: r.status, text: t.trim() })));
  }

  function ask(text, fields) {
    pending = fields;
    $('confirm-text').textContent = text;
    $('confirm').hidden = false;
    $('confirm-yes').focus();
  }
  function answer(yes) {
    const fields = pending;
    pending = null;
    $('confirm').hidden = true;
    if (!yes || !fields) return;
    post('/api/order', fields).then((r) => {
      // What was done comes to every open page as a notice; only a refusal is this page's.
      if (!r.ok) notice('Not done: ' + r.text);
      if (r.ok && fields.order === 'broadcast') $('broadcast-text').value = '';
      if (r.status === 401) location.href = '/login?ended=1';
    });
  }

  function nodeName(n) {
    if (!state) return '#' + n;
    for (const v of state.nodes) if (v.node === n) return v.handle + ' (#' + n + ')';
    return '#' + n;
  }
  function orderButton(label, order, node, cls) {
    const b = el('button', label, cls);
    b.type = 'button';
    b.dataset.order = order;
    b.dataset.node = node;
    b.addEventListener('click', () => {
      const verb = { hail: 'Hail', drop: 'Drop (hang up)', zap: 'Zap (throw out)' }[order];
      ask(verb + ' ' + nodeName(node) + '?', { order: order, node: String(node) });
    });
    return b;
  }

  function renderTimes() {
    if (!state) return;
    const now = nowSeconds();
    for (const v of state.nodes) {
      const row = document.querySelector('#nodes tr[data-node="' + v.node + '"]');
      if (!row) continue;
      row.querySelector('.on').textContent = v.enteredAt ? span(now - v.enteredAt) : '';
      row.querySelector('.idle').textContent = v.lastKeyAt ? span(now - v.lastKeyAt) : '';
      row.querySelector('.left').textContent = v.timeEndsAt ? span(v.timeEndsAt - now) : '';
    }
    const items = document.querySelectorAll('#links li[data-since]');
    for (const li of items) {
      li.querySelector('.for').textContent = span(now - Number(li.dataset.since));
    }
  }

  function render(s) {
    state = s;
    skew = s.now - Date.now() / 1000;
    const callers = s.nodes.filter((v) => v.kind === 'caller');
    $('summary').textContent = callers.length === 1 ? '1 caller in the chat'
                                                    : callers.length + ' callers in the chat';
    const body = document.querySelector('#nodes tbody');
    body.replaceChildren();
    for (const v of s.nodes) {
      const tr = el('tr', null, v.alive ? '' : 'stale');
      tr.dataset.node = v.node;
      tr.appendChild(el('td', v.node));
      tr.appendChild(el('td', v.handle, 'handle'));
      tr.appendChild(el('td', v.kind === 'link' ? 'chat-network link' : v.realName, 'real'));
      tr.appendChild(el('td', v.roomName + (v.configuring ? ' (settings)' : ''), 'room'));
      tr.appendChild(el('td', '', 'on'));
      tr.appendChild(el('td', '', 'idle'));
      tr.appendChild(el('td', v.connection ? v.connection + ', ' + v.charset
                                           : (v.alive ? '' : 'gone'), 'conn'));
      tr.appendChild(el('td', '', 'left'));
      const orders = el('td', null, 'orders');
      if (v.kind === 'caller') {
        orders.appendChild(orderButton('Hail', 'hail', v.node));
        orders.appendChild(orderButton('Drop', 'drop', v.node, 'danger'));
        orders.appendChild(orderButton('Zap', 'zap', v.node, 'danger'));
      }
      tr.appendChild(orders);
      body.appendChild(tr);
    }
    $('no-callers').hidden = s.nodes.length > 0;

    const rooms = document.querySelector('#rooms tbody');
    rooms.replaceChildren();
    for (const r of s.rooms) {
      const tr = el('tr');
      tr.dataset.room = r.room;
      tr.appendChild(el('td', r.name, 'name'));
      tr.appendChild(el('td', r.owner, 'owner'));
      tr.appendChild(el('td', r.locked ? 'locked' : '', 'lock'));
      tr.appendChild(el('td', r.title, 'title'));
      tr.appendChild(el('td', r.members.map((n) => {
        for (const v of s.nodes) if (v.node === n) return v.handle;
        return '#' + n;
      }).join(', '), 'members'));
      rooms.appendChild(tr);
    }

    const links = $('links');
    links.replaceChildren();
    for (const l of s.links) {
      const li = el('li', null, l.phase === 'joined' ? 'up' : 'down');
      li.dataset.node = l.node;
      li.dataset.since = l.since;
      let text;
      if (l.phase === 'joined') {
        text = 'Connected as ' + l.nick + ' to ' + l.server + ' in ' + l.channel + ' for ';
      } else if (l.phase === 'connecting') {
        text = 'Connecting to ' + l.server + ' as ' + l.nick + ' for ';
      } else {
        text = 'Down' + (l.lastError ? ' (' + l.lastError + ')' : '') + ' for ';
      }
      li.appendChild(el('span', 'Node ' + l.node + ': ' + text, 'what'));
      li.appendChild(el('span', '', 'for'));
      li.appendChild(el('span', '; ' + l.queued + ' line' + (l.queued === 1 ? '' : 's') +
                                ' queued', 'queue'));
      links.appendChild(li);
    }
    $('no-link').hidden = s.links.length > 0;
    renderTimes();
  }

  function connect() {
    const source = new EventSource('/api/events');
    source.addEventListener('open', () => {
      $('connection').textContent = 'live';
      $('connection').className = 'up';
    });
    source.addEventListener('error', () => {
      $('connection').textContent = 'reconnecting…';
      $('connection').className = 'down';
    });
    source.addEventListener('session', (e) => {
      const s = JSON.parse(e.data);
      csrf = s.csrf;
      $('sysop').textContent = s.name;
      $('debug-toggle').checked = s.debug;
      $('debug-lines').hidden = !s.debug;
    });
    source.addEventListener('state', (e) => render(JSON.parse(e.data)));
    source.addEventListener('main', (e) => addLine($('main-lines'), JSON.parse(e.data)));
    source.addEventListener('debug', (e) => addLine($('debug-lines'), JSON.parse(e.data)));
    source.addEventListener('notice', (e) => {
      const line = JSON.parse(e.data);
      notice(line.runs.map((r) => r[2]).join(''));
    });
    source.addEventListener('ended', () => { source.close(); location.href = '/login?ended=1'; });
    source.addEventListener('busy', () => {
      source.close();
      $('connection').textContent = 'too many pages open';
    });
  }

  document.addEventListener('DOMContentLoaded', () => {
    $('broadcast-form').addEventListener('submit', (e) => {
      e.preventDefault();
      const text = $('broadcast-text').value.trim();
      if (!text) return;
      ask('Broadcast "' + text + '" to every node?', { order: 'broadcast', text: text });
    });
    $('evac').addEventListener('click', () =>
      ask('Evacuate the chat? Every caller is thrown out.', { order: 'evac' }));
    $('confirm-yes').addEventListener('click', () => answer(true));
    $('confirm-no').addEventListener('click', () => answer(false));
    $('debug-toggle').addEventListener('change', (e) => {
      const on = e.target.checked;
      $('debug-lines').replaceChildren();
      $('debug-lines').hidden = !on;
      post('/api/debug', { on: on ? '1' : '0' });
    });
    $('logout').addEventListener('click', () =>
      post('/logout', {}).then(() => { location.href = '/login'; }));
    setInterval(renderTimes, 1000);
    connect();
  });
})();
)JS";

}  // namespace

// Joins head, note and form into one page. The caller picks the note by enum, so no text from a
// request reaches the markup and nothing here needs escaping.
Asset LoginPage(LoginNote note) {
    std::string body(kLoginHead);
    // There is no default case, so a compiler that checks enum switches can point out a note added
    // later and not handled here.
    switch (note) {
        case LoginNote::Refused:
            // One wording covers both mistakes, so the page does not tell whether the name exists.
            body += "<p class=\"note\" id=\"refused\">Wrong name or password.</p>\n";
            break;
        case LoginNote::Throttled:
            // The minute is only wording: the wait is not kept here, so a change to it has to be
            // carried into this text.
            body +=
                "<p class=\"note\" id=\"busy\">Too many wrong passwords: try again in a "
                "minute.</p>\n";
            break;
        case LoginNote::Ended:
            // Fits the script's two ways to /login?ended=1: an ended event, or a 401 to a
            // confirmed order. Logging out goes to plain /login.
            body += "<p class=\"note\" id=\"ended\">The session has ended: log in again.</p>\n";
            break;
        case LoginNote::None:
            break;
    }
    // Has to come last, as it closes main, body and html.
    body += kLoginForm;
    return {kHtml, body};
}

// A browser in standards mode, which the doctype asks for, ignores a stylesheet sent as another
// type.
Asset LoginStyle() { return {"text/css; charset=utf-8", std::string(kLoginCss)}; }
// The same text for every sysop: the name, the token and the board's state come later with the
// events. Its head asks for /app.css and /app.js.
Asset AppPage() { return {kHtml, std::string(kAppHtml)}; }
// Times tick between events. render keeps skew, the server's clock minus the browser's: if the
// server says 1000 and the browser 990, skew is 10. Five seconds later the page counts 1005, and a
// caller who entered at 940 shows 65 seconds, "1m 05s". span stops at zero, so a time limit
// already passed shows "0m 00s". render leaves the time cells of its new rows empty and so must
// call renderTimes last.
Asset AppScript() { return {"text/javascript; charset=utf-8", std::string(kAppJs)}; }
// addLine relies on the fixed height and own scrolling of the screen class: it checks whether the
// reader is at the end before adding a line, and follows the new line only then.
Asset AppStyle() { return {"text/css; charset=utf-8", std::string(kAppCss)}; }

}  // namespace mx
