// The component's events on the page: the long poll of /api/events, the notices (toasts) for
// messages, the activity panel's audit trail and diagnostics, and the wait for a server that
// went away.
import {state} from './state.js';
import {api} from './api.js';
import {setBusy} from './tree_view.js';

// What this module asks of the rest of the page, handed over by initEvents.
let reload = null; // () => a promise of the server's state, applied
let applyState = null; // (answer) => the server's state, applied

// ---- Notices ----

let sendingNotice = null; // replaced by the mail's outcome when it arrives

export function notice(text, kind) {
  const box = document.createElement('div');
  box.className = 'notice ' + (kind || 'error');
  box.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  const p = document.createElement('p');
  p.textContent = text;
  const close = document.createElement('button');
  close.className = 'icon-button';
  close.type = 'button';
  close.setAttribute('aria-label', 'Dismiss');
  close.textContent = '×';
  close.addEventListener('click', () => {
    box.remove();
  });
  box.append(p, close);
  document.getElementById('notices').appendChild(box);
  return box;
}

// A notice that a mail is on its way, which gives way to the component's word on it.
export function noticeSending(text) {
  sendingNotice = notice(text, 'info');
}

// ---- The activity panel ----

const layout = document.querySelector('.layout');
const activityButton = document.getElementById('activity');
let unseen = 0; // audit entries that came while the panel was closed

function setActivity(open) {
  layout.classList.toggle('side-closed', !open);
  document.getElementById('side').hidden = !open;
  activityButton.setAttribute('aria-expanded', open ? 'true' : 'false');
  if (open) unseen = 0;
  countUnseen();
}

function countUnseen() {
  const badge = document.getElementById('activityCount');
  badge.textContent = String(unseen);
  badge.hidden = unseen === 0;
}

// The diagnostics panel is there when the host was started with --talking.
export function showDiagnostics(on) {
  document.getElementById('diagPanel').hidden = !on;
}

function logEntry(listId, time, type, text) {
  const list = document.getElementById(listId);
  const li = document.createElement('li');
  const meta = document.createElement('div');
  meta.className = 'meta';
  const when = document.createElement('time');
  const date = new Date(time || Date.now());
  when.dateTime = date.toISOString();
  when.textContent = date.toLocaleTimeString([], {
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
  meta.appendChild(when);
  if (type) {
    const badge = document.createElement('span');
    badge.className = 'type type-' + type.replace(/[^A-Za-z-]/g, '');
    badge.textContent = type;
    meta.appendChild(badge);
  }
  const what = document.createElement('div');
  what.className = 'what';
  what.textContent = text;
  li.append(meta, what);
  list.prepend(li);
  while (list.children.length > 300) list.lastChild.remove();
  document.getElementById(listId === 'audit' ? 'auditEmpty' : 'diagEmpty').hidden = true;
}

// ---- Events ----

// One event; `live` when it happens now, not in the history the page found when it opened.
export function handle(event, live) {
  switch (event.event) {
    case 'NimboMessage':
    case 'HostMessage':
      // The component's messages are refusals and failures, but for the mail's success.
      if (!live) break;
      if (sendingNotice) sendingNotice.remove();
      sendingNotice = null;
      notice(event.sMessage, /Success/.test(event.sMessage) ? 'ok' : 'error');
      break;
    case 'LogIt':
      logEntry('audit', event.time, event.AType, event.ANarration);
      if (live && activityButton.getAttribute('aria-expanded') !== 'true') {
        unseen++;
        countUnseen();
      }
      break;
    case 'BlaBla':
      logEntry('diag', event.time, '', event.sBlaBla);
      break;
    case 'HostDiagnostic':
      logEntry('diag', event.time, '', event.sMessage);
      break;
    case 'Busy':
      // A Busy the drawn state already reflects is stale; and while this page waits for its
      // own change, the answer brings the tree that goes with the end of Busy (node indexes
      // shift when a display prunes a branch), so the tree stays disabled until it arrives.
      if (live && event.seq > state.stateSeq && state.pending === 0) {
        setBusy(event.IsBusy);
        // The work was another window's: fetch the tree it left, so that this one shows the
        // same nodes (and its next click names a node that still exists).
        if (!event.IsBusy) reload().catch(() => {});
      }
      break;
  }
}

// Waits for the events after the last one heard, takes them, and waits again.
export function listen() {
  api('GET', '/api/events?wait=1&after=' + state.lastSeq).then((answer) => {
    answer.events.forEach((event) => {
      if (event.seq > state.lastSeq) handle(event, true);
    });
    state.lastSeq = Math.max(state.lastSeq, answer.seq);
    listen();
  }, lostServer);
}

// ---- Reconnecting after the server went away ----

let retryDelay = 0;
let banner = null;

// Polls the server with a growing pause (at most 15 s) until it answers, then reloads the
// tree, the page and the events, as a restarted server remembers none of this page's past.
export function lostServer() {
  if (!banner) {
    banner = document.createElement('div');
    banner.id = 'reconnecting';
    banner.className = 'banner';
    banner.setAttribute('role', 'status');
    banner.textContent = 'Reconnecting…';
    document.body.appendChild(banner);
  }
  retryDelay = Math.min(15000, retryDelay ? retryDelay * 2 : 500);
  setTimeout(() => {
    api('GET', '/api/state')
      .then((answer) => {
        retryDelay = 0;
        banner.remove();
        banner = null;
        state.page = null; // the same address may now hold a new page
        state.stateSeq = 0; // a restarted server counts its events from the start again
        state.lastSeq = 0;
        applyState(answer);
        notice('Reconnected', 'ok');
        return api('GET', '/api/events?after=0').then((history) => {
          state.lastSeq = history.seq;
          state.stateSeq = Math.min(state.stateSeq, history.seq);
          listen();
          document.body.dataset.ready = 'true';
        });
      })
      .catch(lostServer);
  }, retryDelay);
}

// Opens the activity panel on a wide window and wires its button. `hooks.reload` and
// `hooks.applyState` bring in the server's state (from sync.js).
export function initEvents(hooks) {
  ({reload, applyState} = hooks);
  activityButton.addEventListener('click', () => {
    setActivity(activityButton.getAttribute('aria-expanded') !== 'true');
  });
  setActivity(window.matchMedia('(min-width: 1100px)').matches);
}
