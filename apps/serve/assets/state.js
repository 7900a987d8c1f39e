// The page's shared state, in one place: the tree as the server last sent it, the keyboard
// focus, and where the exchanges with the server stand. Every module that needs one of these
// reads and writes it here; what a module alone uses stays inside that module.
export const state = {
  // ---- The tree (kept by tree_model.js) ----

  // Rows as the server sends them, in display order: [index, depth, text, image, expanded,
  // selected, children, colour, mayOpen], where mayOpen is 1 for a folder, list or recursive
  // node not yet opened (it makes its children when displayed).
  rows: [],
  info: [], // per row: {setsize, posinset, parent}
  visible: [], // positions in `rows` of the rows shown: not in a collapsed node, and filtered
  treeVersion: -1, // the version of `rows`, which the server's splices start from
  filterText: '', // the tree filter, trimmed and in lower case; empty shows every row

  // ---- The view ----

  activeIndex: 0, // the node index of the row with keyboard focus
  busy: false, // the component is at work: the tree takes no clicks or keys
  page: null, // the address the report pane shows; null to show whatever comes next

  // ---- Exchanges with the server ----

  changes: Promise.resolve(), // the state changes sent, chained so that they go one at a time
  pending: 0, // state changes sent and not yet answered
  lastSeq: 0, // the last event heard
  stateSeq: 0, // the last event the applied state already includes
};
