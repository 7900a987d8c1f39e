// The web host's page script: draws the component's tree (only the rows in view), shows the
// report page the component wrote, passes form links to the component, and lists the events
// the component raises (notices, audit trail, diagnostics). This module connects the page's
// parts (one module each) and starts them: the state, the address it was opened at, then the
// events.
import {state} from './state.js';
import {api} from './api.js';
import {applyState, display, failed, refresh, reload, setExpanded} from './sync.js';
import {focusTree, initTreeView} from './tree_view.js';
import {initReportPane} from './report_pane.js';
import {handle, initEvents, listen, lostServer} from './events.js';
import {initAddress, openAddress} from './address.js';

initEvents({reload, applyState});
initTreeView({display, setExpanded});
initReportPane({failed});
initAddress({display, failed});
document.getElementById('refresh').addEventListener('click', () => refresh());

api('GET', '/api/state')
  .then((answer) => {
    applyState(answer);
    return openAddress();
  })
  .then(() => api('GET', '/api/events?after=0'))
  .then((history) => {
    // What happened before the page opened goes to the panels, not to notices.
    history.events.forEach((event) => {
      handle(event, false);
    });
    state.lastSeq = history.seq;
    listen();
    focusTree();
    document.body.dataset.ready = 'true';
  })
  .catch((error) => {
    if (error && error.status === undefined)
      lostServer(); // no answer at all: wait for it
    else failed(error);
  });
