// The report pane: shows the page the component wrote (a large one fed to the pane's parser a
// piece at a time by feed.js), puts the host's report tools into it, passes its form links to
// the component, and runs the page actions of the toolbar: save, print and mail.
import {state} from './state.js';
import {api} from './api.js';
import {rowByIndex} from './tree_model.js';
import {notice, noticeSending} from './events.js';

const frame = document.getElementById('report');
const empty = document.getElementById('empty');
const loadingBar = document.getElementById('pageLoading');
const mailDialog = document.getElementById('mailDialog');

// What this module asks of the rest of the page, handed over by initReportPane.
let failed = null; // (error) => a failed request told and the server's state fetched afresh

// ---- The shown page ----

export function showPage(address) {
  if (address === state.page) return;
  state.page = address;
  if (address) {
    empty.hidden = true;
    frame.hidden = false;
    framePage(address);
    watchPane();
    pageLoading(true);
  } else {
    framePage('about:blank');
    frame.hidden = true;
    empty.hidden = false;
  }
}

// Replaces the report pane's page without a history entry of its own, so that Back and
// Forward walk the shell's displays rather than the pane's loads.
function framePage(address) {
  // A report page: a large one is fed to the pane's parser a piece at a time (feed.js).
  if (address.startsWith('/app/')) address += (address.includes('?') ? '&' : '?') + 'feed=1';
  try {
    frame.contentWindow.location.replace(address);
  } catch (e) {
    frame.src = address;
  }
}

// The shown node's path above the pane.
export function drawCrumbs(selected) {
  const box = document.getElementById('crumbs');
  box.replaceChildren();
  if (!selected) return;
  const chain = [];
  for (let i = rowByIndex(selected[0]); i >= 0; i = state.info[i].parent) {
    chain.unshift(state.rows[i][2]);
  }
  chain.forEach((text, n) => {
    if (n) {
      const sep = document.createElement('span');
      sep.className = 'sep';
      sep.textContent = '/';
      box.appendChild(sep);
    }
    const part = document.createElement('span');
    part.textContent = text;
    if (n === chain.length - 1) part.className = 'here';
    box.appendChild(part);
  });
}

// ---- The loading bar, with Stop ----

function pageLoading(on) {
  loadingBar.hidden = !on;
  document.querySelector('.frame-wrap').setAttribute('aria-busy', on ? 'true' : 'false');
}

function stopLoading() {
  // Ends the page's load; what has arrived stays shown.
  const feed = paneFeed();
  try {
    if (feed) feed.stop();
    else frame.contentWindow.stop();
  } catch (e) {
    frame.src = 'about:blank';
  }
  pageLoading(false);
}

// How far a large page's feed is (feed.js): null for a page loaded as any page is.
function paneFeed() {
  try {
    return frame.contentWindow.nimboFeed || null;
  } catch (e) {
    return null;
  }
}

function paneDocument() {
  try {
    return frame.contentDocument;
  } catch (e) {
    return null;
  }
}

// ---- The host's stylesheet and script for report pages (report.css, report.js) ----

// The stylesheet's and the script's texts, fetched once: put into a page as they are, the
// styles apply before the page's next frame and the script runs at once, where a link and a
// script source would leave the first rows to be drawn without them and then drawn again.
const reportTexts = {};

function fetchReportTexts() {
  ['report.css', 'report.js'].forEach((name) => {
    fetch('/assets/' + name)
      .then((response) => (response.ok ? response.text() : null))
      .then(
        (text) => {
          reportTexts[name] = text;
        },
        () => {},
      );
  });
}

// An element with the text into the document's head, kept if `took` says it has taken; null
// when it has not, as in a document whose policy refuses inline styles and scripts
// (about:blank takes the shell's, which does).
function addInline(doc, tag, text, took) {
  if (!text || doc.URL === 'about:blank') return null;
  const element = doc.createElement(tag);
  element.textContent = text;
  doc.head.appendChild(element);
  if (took(element)) return element;
  element.remove();
  return null;
}

// Into the pane's document once: true when they are there now. By address if not as text.
function addReportTools(doc) {
  if (!doc || !doc.head) return false;
  if (doc.getElementById('nimbo-report-css')) return true;
  let styles = addInline(
    doc,
    'style',
    reportTexts['report.css'],
    (element) => element.sheet && element.sheet.cssRules.length > 0,
  );
  if (!styles) {
    styles = doc.createElement('link');
    styles.rel = 'stylesheet';
    styles.href = '/assets/report.css';
    doc.head.appendChild(styles);
  }
  styles.id = 'nimbo-report-css';
  const ran = addInline(
    doc,
    'script',
    reportTexts['report.js'],
    () => doc.defaultView && doc.defaultView.nimboReportTools === true,
  );
  if (!ran) {
    const script = doc.createElement('script');
    script.src = '/assets/report.js';
    doc.head.appendChild(script);
  }
  return true;
}

// A large page goes on arriving for seconds after its head: the tools go in as soon as the
// head is there, so that the stylesheet applies before the rows are laid out and the script
// takes them up as they come, rather than all of them after the load. The pane's document is
// looked for every WATCH_MS until the new one is there, for WATCH_TRIES at most; the load
// below adds them in any case.
const WATCH_MS = 20;
const WATCH_TRIES = 1500;
let watchTimer = 0;

function watchPane() {
  clearTimeout(watchTimer);
  const before = paneDocument();
  let tries = 0;
  (function look() {
    const doc = paneDocument();
    if (doc && doc !== before && doc.URL !== 'about:blank') {
      // A fed page's start: the feed's events say when the page's head is there.
      if (doc.documentElement && doc.documentElement.hasAttribute('data-nimbo-feed')) return;
      if (addReportTools(doc)) return;
    }
    if (++tries < WATCH_TRIES) watchTimer = setTimeout(look, WATCH_MS);
  })();
}

// The pane's page is there (or, fed, its head is): the tools and the form links go in once.
function takePane() {
  clearTimeout(watchTimer);
  const doc = paneDocument();
  addReportTools(doc);
  wireFormLinks(doc);
}

// ---- Form links go to the component ----

function isFormLink(href) {
  return href !== null && (href.includes('^') || /%5e/i.test(href));
}

// The pane's form links, once per document: a fed page's document is the one its start
// opened, with the start's listeners gone, so it is known by its root element.
const wiredRoots = new WeakSet();

function wireFormLinks(doc) {
  if (!doc || !doc.documentElement || wiredRoots.has(doc.documentElement)) return;
  wiredRoots.add(doc.documentElement);
  doc.addEventListener(
    'click',
    (event) => {
      const link = event.target.closest ? event.target.closest('a[href]') : null;
      if (!link) return;
      const href = link.getAttribute('href');
      if (!isFormLink(href)) return;
      event.preventDefault();
      api('POST', '/api/url', {url: href}).then((answer) => {
        if (answer.form) openForm(answer.form);
        else if (!answer.handled) frame.src = link.href;
      }, failed);
    },
    true,
  );
}

function openForm(form) {
  document.getElementById('formTitle').textContent = form.title
    ? form.title + ' entry form'
    : 'Entry form';
  document.getElementById('formNumber').textContent = form.nFrm;
  document.getElementById('formRecord').textContent = form.nID;
  const body = document.querySelector('#formFields tbody');
  body.replaceChildren();
  (form.fields || []).forEach((field) => {
    const tr = document.createElement('tr');
    const th = document.createElement('th');
    th.scope = 'row';
    th.textContent = field[0];
    const td = document.createElement('td');
    td.textContent = field[1];
    tr.append(th, td);
    body.appendChild(tr);
  });
  document.getElementById('formFields').hidden = !(form.fields && form.fields.length);
  document.getElementById('formNote').hidden = !!(form.fields && form.fields.length);
  document.getElementById('formDialog').showModal();
}

// ---- Save, print and mail ----

// Save and print: the component runs its command and, when it asks for the browser's
// dialog, this page opens it: a download of the shown page, or printing of the report pane.
function pageCommand(path) {
  api('POST', path).then((answer) => {
    const action = answer.action;
    if (!action) return;
    if (action.kind === 'save') {
      const link = document.createElement('a');
      link.href = action.url;
      link.download = decodeURIComponent(action.url.split('?')[0].split('/').pop());
      document.body.appendChild(link);
      link.click();
      link.remove();
    } else if (action.kind === 'print' && frame.contentWindow) {
      frame.contentWindow.print();
    }
  }, failed);
}

export function showMailPermission(canMail) {
  const button = document.getElementById('mail');
  button.setAttribute('aria-disabled', canMail ? 'false' : 'true');
  button.title = canMail
    ? 'Mail the shown page'
    : 'Mail is off: this host was started without --can-mail';
  if (canMail) button.removeAttribute('aria-describedby');
  else button.setAttribute('aria-describedby', 'mailOff');
  document.getElementById('mailOff').hidden = canMail;
}

function wireMail() {
  const button = document.getElementById('mail');
  button.addEventListener('click', () => {
    if (button.getAttribute('aria-disabled') === 'true') return;
    const here = document.querySelector('#crumbs .here');
    const subject = document.getElementById('mailSubject');
    if (!subject.value && here) subject.value = 'Report: ' + here.textContent;
    mailDialog.showModal();
  });
  mailDialog.querySelectorAll('[data-close]').forEach((close) => {
    close.addEventListener('click', () => {
      mailDialog.close();
    });
  });
  document.getElementById('mailForm').addEventListener('submit', (event) => {
    event.preventDefault();
    mailDialog.close();
    api('POST', '/api/mail', {
      to: document.getElementById('mailTo').value,
      subject: document.getElementById('mailSubject').value,
      message: document.getElementById('mailMessage').value,
    }).then((answer) => {
      if (answer.error) notice(answer.error, 'error');
      else if (answer.sending) {
        noticeSending('Sending to ' + document.getElementById('mailTo').value + '…');
      }
    }, failed);
  });
}

// Wires the pane and the page actions, and fetches the report tools' texts. `hooks.failed`
// tells of a request that failed and fetches the server's state afresh (from sync.js).
export function initReportPane(hooks) {
  ({failed} = hooks);
  document.getElementById('save').addEventListener('click', () => pageCommand('/api/save'));
  document.getElementById('print').addEventListener('click', () => pageCommand('/api/print'));
  wireMail();
  document.getElementById('stopLoading').addEventListener('click', stopLoading);
  fetchReportTexts();

  // A page's load; a fed page's start has its own load before the page is written, which
  // is not the page's.
  frame.addEventListener('load', () => {
    const feed = paneFeed();
    if (feed && feed.state !== 'done') return;
    takePane();
    pageLoading(false);
  });

  // A fed page: its head has been written (the tools go in before its rows), then all of it.
  frame.addEventListener('nimbofeed', (event) => {
    takePane();
    if (event.detail === 'done') pageLoading(false);
  });
}
