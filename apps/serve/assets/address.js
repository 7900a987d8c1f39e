// The page's address: the shown node's path in the fragment (#/Customers/Blue%20Door%20Bakery),
// a history entry per display so that Back and Forward walk the displays, and an address
// opened as a link, followed node by node from the root.
import {state} from './state.js';
import {rowByIndex, selectedRow} from './tree_model.js';
import {notice} from './events.js';

const MAX_STEPS = 64; // deeper addresses are not walked: trees are not that deep

// What this module asks of the rest of the page, handed over by initAddress.
let display = null; // (index, fromAddress) => a promise of the node shown
let failed = null; // (error) => a failed request told and the server's state fetched afresh

let walking = false; // an address is being followed

// The path of a row from below the root, each label percent-encoded.
export function addressOf(i) {
  const labels = [];
  for (; i >= 0 && state.rows[i][1] > 0; i = state.info[i].parent) {
    labels.unshift(encodeURIComponent(state.rows[i][2]));
  }
  return '#/' + labels.join('/');
}

// A history entry for the display of row `i`, unless the address is already its own.
export function rememberAddress(i) {
  const address = addressOf(i);
  if (address !== location.hash) history.pushState(null, '', address);
}

function labelsOf(hash) {
  const text = hash.replace(/^#\/?/, '');
  if (!text) return [];
  return text
    .split('/')
    .slice(0, MAX_STEPS)
    .map((part) => {
      try {
        return decodeURIComponent(part);
      } catch (e) {
        return part;
      }
    });
}

function childNamed(parentRow, label) {
  const {rows, info} = state;
  if (parentRow < 0) {
    for (let r = 0; r < rows.length; r++) if (rows[r][1] === 0) return r;
    return -1;
  }
  for (let i = parentRow + 1; i < rows.length && rows[i][1] > rows[parentRow][1]; i++) {
    if (info[i].parent === parentRow && rows[i][2] === label) return i;
  }
  return -1;
}

// The row reached by following `labels` from the root through the loaded rows, as far as
// they go: {row, depth} where depth is how many labels were matched.
function follow(labels) {
  let at = childNamed(-1, '');
  let depth = 0;
  while (at >= 0 && depth < labels.length) {
    const found = childNamed(at, labels[depth]);
    if (found < 0) break;
    at = found;
    depth++;
  }
  return {row: at, depth};
}

// Shows the node the address names, displaying each node on the way as a click would, so
// that the component loads the children of each; stops with a notice at a label not found.
export function openAddress() {
  if (!location.hash) {
    const selected = selectedRow();
    if (selected) history.replaceState(null, '', addressOf(rowByIndex(selected[0])));
    return Promise.resolve();
  }
  const labels = labelsOf(location.hash);
  let tried = -1; // the deepest node displayed to load its children
  walking = true;
  function next() {
    const reached = follow(labels);
    if (reached.row < 0) return null;
    const row = state.rows[reached.row];
    if (reached.depth === labels.length) {
      return row[5] ? null : display(row[0], true);
    }
    if (reached.depth > tried && !row[5]) {
      // Its children may not be loaded yet: display it, which loads them, and look again.
      tried = reached.depth;
      return display(row[0], true).then(next);
    }
    notice(
      'There is no node "' +
        labels[reached.depth] +
        '" here; the address was followed as far as it goes.',
      'error',
    );
    history.replaceState(null, '', addressOf(reached.row));
    return null;
  }
  return Promise.resolve()
    .then(next)
    .then(
      () => {
        walking = false;
        document.body.dataset.address = location.hash;
      },
      (error) => {
        walking = false;
        throw error;
      },
    );
}

// Follows Back and Forward. `hooks.display` shows a node, `hooks.failed` tells of a request
// that failed (both from sync.js).
export function initAddress(hooks) {
  ({display, failed} = hooks);
  window.addEventListener('popstate', () => {
    if (walking) return;
    if (state.busy) {
      // The tree is busy with another display: follow the address once it is done.
      state.changes.then(() => {
        openAddress();
      });
      return;
    }
    openAddress().catch(failed);
  });
}
