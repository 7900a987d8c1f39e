// The tree as this page holds it: the server's rows, brought up to date by the splices each
// answer carries, and what follows from them: each row's parent and place among its siblings,
// and the rows shown (not inside a collapsed node, and matching the filter).
import {state} from './state.js';

// A node with children, or a folder, list or recursive node not yet opened, which may have some.
export function canOpen(r) {
  return r[6] > 0 || r[8] === 1;
}

// Works out `info` and `visible` afresh from the rows and the filter.
export function analyse() {
  const rows = state.rows;
  const info = new Array(rows.length);
  const parents = []; // row position of the last node seen at each depth
  const positions = []; // posinset counter per depth
  let roots = 0;
  for (let i = 0; i < rows.length; i++) if (rows[i][1] === 0) roots++;
  for (let i = 0; i < rows.length; i++) {
    const depth = rows[i][1];
    positions[depth] = (positions[depth] || 0) + 1;
    positions.length = depth + 1;
    parents[depth] = i;
    parents.length = depth + 1;
    const parent = depth > 0 ? parents[depth - 1] : -1;
    info[i] = {
      parent,
      posinset: positions[depth],
      setsize: parent >= 0 ? rows[parent][6] : roots,
    };
  }
  state.info = info;
  let visible = [];
  let hiddenBelow = Infinity; // rows deeper than this are inside a collapsed node
  for (let i = 0; i < rows.length; i++) {
    const d = rows[i][1];
    if (d > hiddenBelow) continue;
    hiddenBelow = Infinity;
    visible.push(i);
    if (rows[i][6] > 0 && !rows[i][4]) hiddenBelow = d;
  }
  if (state.filterText) visible = filtered();
  state.visible = visible;
}

// The rows whose label holds the filter text, with their ancestors, in tree order.
function filtered() {
  const rows = state.rows;
  const keep = new Uint8Array(rows.length);
  for (let i = 0; i < rows.length; i++) {
    if (rows[i][2].toLowerCase().indexOf(state.filterText) < 0) continue;
    for (let a = i; a >= 0 && !keep[a]; a = state.info[a].parent) keep[a] = 1;
  }
  const shown = [];
  for (let i = 0; i < rows.length; i++) if (keep[i]) shown.push(i);
  return shown;
}

// Filters the rows shown by the text typed into the filter box.
export function setFilterText(text) {
  state.filterText = text.trim().toLowerCase();
  analyse();
}

// The position in `visible` of the node with this index; -1 when it is not shown.
export function visiblePos(index) {
  const {rows, visible} = state;
  for (let v = 0; v < visible.length; v++) if (rows[visible[v]][0] === index) return v;
  return -1;
}

// The position in `rows` of the node with this index; -1 when there is none.
export function rowByIndex(index) {
  const rows = state.rows;
  for (let i = 0; i < rows.length; i++) if (rows[i][0] === index) return i;
  return -1;
}

// The selected node's row (undefined when none is).
export function selectedRow() {
  return state.rows.find((r) => r[5]);
}

// The tree comes whole, as splices to the version held, or not at all when it has not
// changed. False when the answer is a change to a version this page does not hold (answers
// crossed): the tree is then asked for whole.
export function takeTree(answer) {
  if (answer.tree) {
    state.rows = answer.tree;
  } else if (answer.treeDelta) {
    if (answer.treeDelta.from !== state.treeVersion) return false;
    answer.treeDelta.splices.forEach(([at, removed, added]) => {
      const rows = state.rows;
      if (removed === added.length) {
        for (let k = 0; k < removed; k++) rows[at + k] = added[k];
      } else if (added.length < 10000) {
        rows.splice(at, removed, ...added);
      } else {
        // A long branch (a list node's records) would overrun the arguments of one call.
        state.rows = rows.slice(0, at).concat(added, rows.slice(at + removed));
      }
    });
  } else if (answer.treeVersion !== state.treeVersion) {
    return false;
  }
  state.treeVersion = answer.treeVersion;
  return true;
}
