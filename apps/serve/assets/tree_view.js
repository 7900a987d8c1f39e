// The tree on the page: draws only the rows in view, keeps the keyboard focus on one row (the
// tree's active descendant), and turns clicks, keys, type-ahead and the filter box into moves
// of that focus or into the displays and expansions the page asks the component for.
import {state} from './state.js';
import {canOpen, setFilterText, visiblePos} from './tree_model.js';
import {iconFor} from './icons.js';

const ROW = 32; // row height in pixels, as in the style sheet
const OVERSCAN = 8; // rows drawn above and below the view

const treeBox = document.getElementById('tree');
const spacer = document.getElementById('treeSpacer');
const busyBadge = document.getElementById('busy');
const filterBox = document.getElementById('treeFilter');

const chevron =
  '<svg viewBox="0 0 12 12" aria-hidden="true"><path d="M4.5 2.5L8 6l-3.5 3.5"/></svg>';

// ---- Drawing ----

let drawQueued = false;

export function queueDraw() {
  if (drawQueued) return;
  drawQueued = true;
  requestAnimationFrame(() => {
    drawQueued = false;
    draw();
  });
}

export function draw() {
  const visible = state.visible;
  spacer.style.height = visible.length * ROW + 'px';
  const first = Math.max(0, Math.floor(treeBox.scrollTop / ROW) - OVERSCAN);
  const last = Math.min(
    visible.length,
    Math.ceil((treeBox.scrollTop + treeBox.clientHeight) / ROW) + OVERSCAN,
  );
  const keep = document.createDocumentFragment();
  keep.appendChild(spacer);
  for (let v = first; v < last; v++) keep.appendChild(rowElement(visible[v], v));
  treeBox.replaceChildren(keep);
  const activeRow = document.getElementById('node-' + state.activeIndex);
  if (activeRow) treeBox.setAttribute('aria-activedescendant', activeRow.id);
  else treeBox.removeAttribute('aria-activedescendant');
}

function rowElement(i, v) {
  const r = state.rows[i];
  const info = state.info[i];
  const el = document.createElement('div');
  el.className = 'row' + (r[0] === state.activeIndex ? ' active' : '');
  el.id = 'node-' + r[0];
  el.setAttribute('role', 'treeitem');
  el.setAttribute('aria-level', String(r[1] + 1));
  el.setAttribute('aria-setsize', String(info.setsize));
  el.setAttribute('aria-posinset', String(info.posinset));
  el.setAttribute('aria-selected', r[5] ? 'true' : 'false');
  if (canOpen(r)) el.setAttribute('aria-expanded', r[4] && r[6] > 0 ? 'true' : 'false');
  el.dataset.index = String(r[0]);
  el.style.top = 6 + v * ROW + 'px';
  el.style.paddingLeft = 4 + r[1] * 18 + 'px';

  const twisty = document.createElement('span');
  twisty.className = 'twisty';
  if (canOpen(r)) {
    twisty.innerHTML = chevron;
    twisty.dataset.toggle = '1';
  }
  el.appendChild(twisty);

  const holder = document.createElement('span');
  holder.innerHTML = iconFor(r[3]);
  const icon = holder.firstChild;
  icon.setAttribute('data-image', r[3]);
  el.appendChild(icon);

  const label = document.createElement('span');
  label.className = 'label';
  label.textContent = r[2];
  label.style.color = r[7]; // the node's own ForeColor
  el.appendChild(label);
  return el;
}

export function scrollIntoView(index) {
  const v = visiblePos(index);
  if (v < 0) return;
  const top = v * ROW;
  const bottom = top + ROW + 12;
  if (top < treeBox.scrollTop) treeBox.scrollTop = top;
  else if (bottom > treeBox.scrollTop + treeBox.clientHeight) {
    treeBox.scrollTop = bottom - treeBox.clientHeight;
  }
}

// Moves the keyboard focus to the node with this index.
export function setActive(index) {
  state.activeIndex = index;
  scrollIntoView(index);
  draw();
}

export function setBusy(on) {
  state.busy = on;
  treeBox.setAttribute('aria-busy', on ? 'true' : 'false');
  treeBox.setAttribute('aria-disabled', on ? 'true' : 'false');
  busyBadge.hidden = !on;
}

export function focusTree() {
  treeBox.focus({preventScroll: true});
}

// ---- Filtering the loaded nodes ----

function setFilter(text) {
  setFilterText(text);
  const {rows, visible} = state;
  if (visiblePos(state.activeIndex) < 0 && visible.length) state.activeIndex = rows[visible[0]][0];
  treeBox.scrollTop = 0;
  scrollIntoView(state.activeIndex);
  draw();
}

// ---- Paging and type-ahead ----

// The row a page away from visible row `v`: as many rows as the tree shows, less one.
function pageStep(v, direction) {
  const page = Math.max(1, Math.floor(treeBox.clientHeight / ROW) - 1);
  return Math.max(0, Math.min(state.visible.length - 1, v + direction * page));
}

let typed = '';
let typedTimer = 0;

// Letters typed in quick succession name the next shown node starting with them; a pause
// of a second starts afresh. A single letter moves on from the focused row, so that typing
// it again steps through the nodes starting with it.
function typeAhead(key, v) {
  typed += key.toLowerCase();
  clearTimeout(typedTimer);
  typedTimer = setTimeout(() => {
    typed = '';
  }, 1000);
  const {rows, visible} = state;
  const from = typed.length === 1 ? v + 1 : v;
  for (let n = 0; n < visible.length; n++) {
    const r = rows[visible[(from + n) % visible.length]];
    if (r[2].toLowerCase().startsWith(typed)) {
      setActive(r[0]);
      return;
    }
  }
}

// ---- Mouse and keyboard ----

// Wires the tree to the page's actions: display(index) shows a node, setExpanded(index, open)
// opens or closes one.
export function initTreeView({display, setExpanded}) {
  treeBox.addEventListener('click', (event) => {
    const row = event.target.closest('.row');
    if (!row || state.busy) return;
    const index = Number(row.dataset.index);
    focusTree();
    if (event.target.closest('[data-toggle]')) {
      state.activeIndex = index;
      setExpanded(index, row.getAttribute('aria-expanded') !== 'true');
      return;
    }
    display(index);
  });

  treeBox.addEventListener('scroll', queueDraw);
  window.addEventListener('resize', queueDraw);

  treeBox.addEventListener('keydown', (event) => {
    const {rows, visible, info} = state;
    if (state.busy || !visible.length) return;
    const v = Math.max(0, visiblePos(state.activeIndex));
    const i = visible[v];
    const r = rows[i];
    let handled = true;
    switch (event.key) {
      case 'ArrowDown':
        if (v + 1 < visible.length) setActive(rows[visible[v + 1]][0]);
        break;
      case 'ArrowUp':
        if (v > 0) setActive(rows[visible[v - 1]][0]);
        break;
      case 'Home':
        setActive(rows[visible[0]][0]);
        break;
      case 'End':
        setActive(rows[visible[visible.length - 1]][0]);
        break;
      case 'ArrowRight':
        if (canOpen(r) && !(r[4] && r[6] > 0)) setExpanded(r[0], true);
        else if (r[6] > 0) setActive(rows[visible[v + 1]][0]);
        break;
      case 'ArrowLeft':
        if (r[6] > 0 && r[4]) setExpanded(r[0], false);
        else if (info[i].parent >= 0) setActive(rows[info[i].parent][0]);
        break;
      case 'PageDown':
      case 'PageUp':
        setActive(rows[visible[pageStep(v, event.key === 'PageDown' ? 1 : -1)]][0]);
        break;
      case 'Enter':
      case ' ':
        if (typed) typeAhead(' ', v);
        else display(r[0]);
        break;
      default:
        handled = event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
        if (handled) typeAhead(event.key, v);
    }
    if (handled) event.preventDefault();
  });

  filterBox.addEventListener('input', () => {
    setFilter(filterBox.value);
  });
  filterBox.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && filterBox.value) {
      filterBox.value = '';
      setFilter('');
      event.preventDefault();
    }
  });
}
