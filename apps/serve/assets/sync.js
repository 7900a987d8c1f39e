// The page in step with the component: the state changes the page asks for (display a node,
// open or close one, refresh), sent one at a time, and the server's answers drawn into the
// tree, the report pane and the toolbar.
import {state} from './state.js';
import {api} from './api.js';
import {analyse, rowByIndex, selectedRow, takeTree, visiblePos} from './tree_model.js';
import {draw, scrollIntoView, setBusy} from './tree_view.js';
import {drawCrumbs, showMailPermission, showPage} from './report_pane.js';
import {notice, showDiagnostics} from './events.js';
import {rememberAddress} from './address.js';

// Sends state changes one at a time, in order, and draws only the answer to the last one:
// an earlier answer would undo what the user has done since.
function change(path, body) {
  state.pending++;
  return (state.changes = state.changes.then(() => {
    // Sent when the request goes, so that the answer is the change from the tree held then.
    const sent = Object.assign({}, body || {}, {since: state.treeVersion});
    return api('POST', path, sent).then(
      (answer) => {
        if (--state.pending === 0) {
          applyState(answer);
        } else {
          takeTree(answer);
        }
      },
      (error) => {
        state.pending--;
        return failed(error);
      },
    );
  }));
}

// Draws the server's state: the tree, the focus (kept on its node while that is shown), the
// busy mark, the report page, the crumbs and the toolbar.
export function applyState(answer) {
  if (!takeTree(answer)) return api('GET', '/api/state').then(applyState);
  state.stateSeq = Math.max(state.stateSeq, answer.seq || 0);
  showMailPermission(!!answer.canMail);
  showDiagnostics(!!answer.talking);
  analyse();
  const selected = selectedRow();
  if (rowByIndex(state.activeIndex) < 0 || visiblePos(state.activeIndex) < 0) {
    const rows = state.rows;
    state.activeIndex = selected ? selected[0] : rows[0] ? rows[0][0] : 0;
  }
  setBusy(!answer.enabled);
  showPage(answer.page);
  drawCrumbs(selected);
  scrollIntoView(state.activeIndex);
  draw();
}

// The server's state, as changed since the tree held.
export function reload() {
  return api('GET', '/api/state?since=' + state.treeVersion).then(applyState);
}

// A request that failed: told in a notice, unless it was refused because the component was
// busy, and the server's state fetched afresh.
export function failed(error) {
  if (error && error.status === 409) return reload();
  notice(error && error.message ? error.message : String(error), 'error');
  return reload().catch(() => {});
}

// Shows a node, as a click on it does; `fromAddress` when the address asked for it, which
// then has its history entry already.
export function display(index, fromAddress) {
  const i = rowByIndex(index);
  if (i < 0 || state.busy) return Promise.resolve();
  state.activeIndex = index;
  setBusy(true);
  if (!fromAddress) rememberAddress(i);
  return change('/api/display', {index, text: state.rows[i][2]});
}

export function setExpanded(index, expanded) {
  const i = rowByIndex(index);
  if (i < 0 || state.busy) return;
  const r = state.rows[i];
  // A node makes its children when it is displayed: opening one not yet opened displays it.
  if (expanded && r[6] === 0 && r[8] === 1) {
    display(index);
    return;
  }
  r[4] = expanded; // at once, so keys pressed quickly act on what is shown
  analyse();
  draw();
  change('/api/expand', {index, text: r[2], expanded});
}

// Reads the browser definition again.
export function refresh() {
  setBusy(true);
  change('/api/refresh');
}
