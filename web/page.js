'use strict';
// The page: takes the files, hands them to the worker (which runs the
// converter compiled to WebAssembly) and shows what comes back.
(function () {
  const $ = (id) => document.getElementById(id);
  const LAYERS = [['panels', 1], ['items', 2], ['areas', 4], ['triggers', 8], ['links', 16], ['aux', 32], ['legend', 64]];
  const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
  // The worker's source (the module's code inside) is needed only to start
  // the workers: its element goes, and with it the page's copy of that text.
  $('worker-source').remove();
  const worker = new Worker(workerUrl);
  // A second copy of the worker is its helper: it checks each level while
  // the worker converts it, and lists a map while the worker draws it.
  const helper = new Worker(workerUrl);
  // A helper that cannot start or fails outside a question: the worker
  // does its part itself.
  helper.onerror = () => worker.postMessage({ type: 'helper-lost' });
  const channel = new MessageChannel();
  worker.postMessage({ type: 'helper', port: channel.port1 }, [channel.port1]);
  helper.postMessage({ type: 'serve', port: channel.port2 }, [channel.port2]);
  // The page's state, in one place: what the worker said, the level in the
  // view, the run going on, the level text's window, the edits sent and
  // the picture shown.
  const state = {
    levels: [],       // what the worker said about each level, by index
    mapUrls: [],      // the download link of each level's map
    shown: -1,        // the level in the view
    hidden: 0,        // layers switched off
    busy: false,      // a run is going on
    unread: '',       // what could not be read, said when the run is done
    waiting: null,    // files given during a run, taken once it is done
    textFrom: 1,      // the first line of the level's text shown
    textHit: 0,       // the first and last line marked
    textHitTo: 0,
    editSeq: 0,       // the latest edit sent
    editTimer: 0,     // the pause in typing before an edit is sent
    editSent: new Map(),  // seq -> when its first keystroke came
    typedAt: 0,
    undoStack: [],    // the texts sent before, for Undo
    lastSent: '',
    viewAsked: 0,     // when View was last clicked
    // The picture shown; pixelUrl the address of its pixels while they load.
    view: { svg: null, index: -1, text: '', viewer: null, pixelUrl: null },
  };

  function el(tag, props, ...kids) {
    const e = document.createElement(tag);
    Object.assign(e, props || {});
    for (const k of kids) e.append(k);
    return e;
  }
  function status(text) { $('status').textContent = text; }

  // ---- taking files -------------------------------------------------------
  // The files' bytes are read here and handed to the worker: WebKit's
  // worker cannot read files chosen on a page opened from file://, the page
  // itself can, in every engine. NOTE, when given, says what was left out.
  async function take(entries, note) { // [{path, file}]
    const qmt = entries.filter((e) => /\.qmt$/i.test(e.path));
    if (qmt.length === 0) {
      status((note ? note + ' ' : '') + 'No level (.qmt file) among the ' + entries.length + (entries.length === 1 ? ' file.' : ' files.'));
      return;
    }
    if (state.busy) {
      state.waiting = { entries, note };
      $('waiting').textContent = 'The files just given (' + qmt.length + (qmt.length === 1 ? ' level' : ' levels') +
        ') wait their turn: they are taken once this run is done.';
      $('waiting').hidden = false;
      return;
    }
    state.busy = true;
    delete document.body.dataset.state;
    state.levels = [];
    for (const u of state.mapUrls) if (u) URL.revokeObjectURL(u);
    state.mapUrls = [];
    $('levels').tBodies[0].replaceChildren();
    $('results').hidden = false;
    $('view').hidden = true;
    $('zip').disabled = true;
    $('progress').hidden = false;
    $('progress').value = 0;
    status('Reading ' + qmt.length + (qmt.length === 1 ? ' level…' : ' levels…'));
    const failed = [];
    const read = await Promise.all(entries.map((e) => e.file.arrayBuffer().then(
      (bytes) => ({ path: e.path, bytes }), (err) => { failed.push(e.path + ' (' + (err && err.name || err) + ')'); return null; })));
    const files = read.filter((f) => f);
    state.unread = [note || '', failed.length === 0 ? '' : failed.length + (failed.length === 1 ? ' file' : ' files') +
      ' could not be read and were left out: ' + failed.slice(0, 5).join(', ') + (failed.length > 5 ? ', …' : '') + '.']
      .filter((t) => t).join(' ');
    worker.postMessage({ type: 'load', files }, files.map((f) => f.bytes));
  }
  // A run is over: the files given meanwhile have their turn.
  function takeWaiting() {
    if (!state.waiting) return;
    const next = state.waiting;
    state.waiting = null;
    $('waiting').hidden = true;
    take(next.entries, next.note);
  }
  function relative(file) { return file.webkitRelativePath || file.name; }
  $('folder').addEventListener('change', (ev) => {
    take(Array.from(ev.target.files, (f) => ({ path: relative(f), file: f })));
    ev.target.value = '';
  });
  $('files').addEventListener('change', (ev) => {
    take(Array.from(ev.target.files, (f) => ({ path: f.name, file: f })));
    ev.target.value = '';
  });
  // A browser that cannot choose folders is offered files and the drop.
  if (!('webkitdirectory' in HTMLInputElement.prototype)) {
    $('folder').hidden = true;
    $('folder').labels.forEach((l) => { l.hidden = true; });
    $('drop-hint').textContent = 'This browser cannot choose a folder: drop the folder here, or choose its files.';
  }

  // Dropped folders are walked through their entries; FAILED gets the
  // entries that could not be read.
  function walk(entry, out, failed) {
    if (entry.isFile)
      return new Promise((ok) => entry.file((f) => { out.push({ path: entry.fullPath.replace(/^\//, ''), file: f }); ok(); },
        (err) => { failed.push(err); ok(); }));
    if (!entry.isDirectory) return Promise.resolve();
    const reader = entry.createReader();
    return new Promise((ok) => {
      const more = () => reader.readEntries((batch) => {
        if (batch.length === 0) { ok(); return; }
        Promise.all(batch.map((e) => walk(e, out, failed))).then(more);
      }, (err) => { failed.push(err); ok(); });
      more();
    });
  }
  const drop = $('drop');
  drop.addEventListener('dragover', (ev) => { ev.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', async (ev) => {
    ev.preventDefault();
    drop.classList.remove('over');
    // What the drop holds is taken before the first wait: the browser
    // empties it once the event is over.
    const dt = ev.dataTransfer;
    const flat = Array.from(dt.files || []);
    const items = Array.from(dt.items || []).filter((i) => i.kind === 'file');
    const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
    if (entries.length > 0 && entries.length === flat.length && entries.every((e) => e)) {
      const out = [], failed = [];
      await Promise.all(entries.map((e) => walk(e, out, failed)));
      if (failed.length === 0) { take(out); return; }
      // Chromium cannot read a dropped folder's entries on a page opened
      // from a file (EncodingError); the dropped files themselves it can.
      const files = flat.filter((f, k) => entries[k].isFile).map((f) => ({ path: f.name, file: f }));
      const folders = entries.filter((e) => e.isDirectory).length;
      take(files, folders === 0 ? '' : (folders === 1 ? 'The folder dropped' : 'The ' + folders + ' folders dropped') +
        ' could not be read here: choose ' + (folders === 1 ? 'it' : 'each') + ' with "Choose a folder…" instead.');
      return;
    }
    take(flat.map((f) => ({ path: f.name, file: f })));
  });

  // ---- the table ------------------------------------------------------------
  function cell(text, cls) { return el('td', { className: cls || '', textContent: String(text) }); }
  function row(l) {
    const tr = el('tr', { className: l.errors > 0 ? 'bad' : '' });
    tr.dataset.index = l.index;
    const name = cell(l.path);
    // An edited level is marked as changed until the page takes other files.
    if (l.edited) name.append(' ', el('span', { className: 'changed', textContent: 'changed' }));
    tr.append(name, cell(l.errors, 'number'), cell(l.warnings, 'number'), cell(l.tiles, 'number'),
      cell(l.doors, 'number'), cell(l.map ? l.map.length : '–', 'number'));
    const td = el('td');
    if (l.map) {
      const url = URL.createObjectURL(new Blob([l.map], { type: 'application/octet-stream' }));
      state.mapUrls[l.index] = url;
      // The map's bytes are kept once, in its Blob; the level keeps their count.
      l.mapLength = l.map.length;
      l.map = null;
      // A file name holds no folder: e1/map01.map downloads as e1_map01.map.
      const name = l.mapPath || l.mapName;
      td.append(el('a', { href: url, download: name.replace(/\//g, '_'), textContent: name }));
    } else {
      td.append(el('span', { className: 'failed', textContent: 'no map' }));
    }
    tr.append(td);
    const open = el('button', { type: 'button', textContent: 'View' });
    open.setAttribute('aria-label', 'View ' + l.path);
    open.addEventListener('click', () => openView(l.index));
    tr.append(el('td', {}, open));
    return tr;
  }

  worker.onmessage = (ev) => {
    const m = ev.data;
    if (m.type === 'progress') {
      $('progress').max = m.total;
      $('progress').value = m.done;
      status(m.text);
    } else if (m.type === 'level') {
      const again = state.levels[m.level.index];
      if (again) m.level.text = again.text;
      state.levels[m.level.index] = m.level;
      const old = $('levels').tBodies[0].querySelector('tr[data-index="' + m.level.index + '"]');
      if (old) {
        if (state.mapUrls[m.level.index]) URL.revokeObjectURL(state.mapUrls[m.level.index]);
        old.replaceWith(row(m.level));
      } else {
        $('levels').tBodies[0].append(row(m.level));
      }
      if (again && m.level.index === state.shown) {
        showFindings(m.level);
        $('console').textContent = m.level.console.join('\n');
      }
    } else if (m.type === 'edited') {
      // The worker's check and conversion of an edit; its picture follows.
      const all = JSON.parse(document.body.dataset.editWorkerTimes || '[]');
      all.push(Math.round(m.worker * 10) / 10);
      document.body.dataset.editWorkerTimes = JSON.stringify(all);
    } else if (m.type === 'done') {
      state.busy = false;
      $('progress').value = $('progress').max;
      $('progress').hidden = true;
      const made = state.levels.filter((l) => l.mapLength).length;
      status(state.levels.length + (state.levels.length === 1 ? ' level, ' : ' levels, ') + made + (made === 1 ? ' map made.' : ' maps made.') +
        (state.unread ? ' ' + state.unread : ''));
      $('zip').disabled = made === 0;
      document.body.dataset.timing = JSON.stringify(m.timing);
      document.body.dataset.state = 'done';
      takeWaiting();
    } else if (m.type === 'view') {
      // Only the view of the latest edit is shown.
      if (m.index === state.shown && (m.seq === undefined || m.seq === state.editSeq)) showPicture(m);
    } else if (m.type === 'zip') {
      const a = el('a', { href: URL.createObjectURL(m.blob), download: 'maps.zip' });
      document.body.append(a);
      a.click();
      a.remove();
      $('zip').disabled = false;
      $('zip').dataset.url = a.href;
    } else if (m.type === 'decode') {
      decodeFor(m);
    } else if (m.type === 'failed') {
      state.busy = false;
      $('progress').hidden = true;
      status('The converter stopped: ' + m.text);
      takeWaiting();
    }
  };
  // An image decoded for a worker that cannot read Blobs itself (WebKit's,
  // on a page opened from file://): its size and, when asked, its pixels.
  async function decodeFor(m) {
    try {
      const bitmap = await createImageBitmap(new Blob([m.bytes]));
      const out = { type: 'decoded', id: m.id, width: bitmap.width, height: bitmap.height };
      if (m.keep && out.width * out.height <= 4096 * 4096) {
        const canvas = el('canvas', { width: out.width, height: out.height });
        const g = canvas.getContext('2d');
        g.drawImage(bitmap, 0, 0);
        out.data = g.getImageData(0, 0, out.width, out.height).data;
      }
      bitmap.close();
      worker.postMessage(out, out.data ? [out.data.buffer] : []);
    } catch (e) {
      worker.postMessage({ type: 'decoded', id: m.id, error: String(e && e.message || e) });
    }
  }
  worker.onerror = (ev) => { state.busy = false; status('The converter could not start: ' + (ev.message || 'unknown error')); };

  $('zip').addEventListener('click', () => { $('zip').disabled = true; worker.postMessage({ type: 'zip' }); });

  // ---- one level's view ----------------------------------------------------
  const TEXTLINES = 400;
  function showText() {
    const l = state.levels[state.shown];
    const lines = l.text;
    if (!lines) return;
    const from = Math.max(1, Math.min(state.textFrom, Math.max(1, lines.length - TEXTLINES + 1)));
    state.textFrom = from;
    const to = Math.min(lines.length, from + TEXTLINES - 1);
    const pre = $('level-text');
    const frag = document.createDocumentFragment();
    for (let n = from; n <= to; ++n) {
      const line = el('span', { className: 'line' + (n >= state.textHit && n <= Math.max(state.textHit, state.textHitTo) ? ' hit' : '') });
      line.dataset.line = n;
      line.append(el('span', { className: 'num', textContent: n }), lines[n - 1]);
      frag.append(line);
    }
    pre.replaceChildren(frag);
    $('text-range').textContent = from + '–' + to + ' of ' + lines.length;
    $('text-prev').disabled = from <= 1;
    $('text-next').disabled = to >= lines.length;
    // Measured against the text box itself, not the page.
    const hit = pre.querySelector('.hit');
    if (hit) {
      const into = hit.getBoundingClientRect().top - pre.getBoundingClientRect().top + pre.scrollTop;
      pre.scrollTop = Math.max(0, into - pre.clientHeight / 3);
    }
  }
  function goToLine(n, last) { state.textHit = n; state.textHitTo = last || n; state.textFrom = Math.max(1, n - 40); showText(); }
  $('text-prev').addEventListener('click', () => { state.textFrom -= TEXTLINES; showText(); });
  $('text-next').addEventListener('click', () => { state.textFrom += TEXTLINES; showText(); });

  function openView(index) {
    const before = state.levels[state.shown];
    if (before) dropIndex(before);
    state.shown = index;
    const l = state.levels[index];
    $('view').hidden = false;
    $('view-title').textContent = l.path;
    $('view-root').textContent = l.rootNote;
    showFindings(l);
    $('level-edit').value = '';
    $('level-edit').disabled = true;
    $('edit-open').hidden = true;
    state.undoStack = [];
    $('edit-undo').disabled = true;
    showRecord(null);
    const tb = $('textures').tBodies[0];
    tb.replaceChildren();
    for (const t of l.textures) {
      const tr = el('tr', {}, cell(t.name), cell(t.width ? t.width + '×' + t.height : '16×16 (not loaded)'),
        cell(t.how));
      if (!t.width) tr.className = 'failed';
      tb.append(tr);
    }
    $('header-note').hidden = !l.textures.some((t) => t.how === 'header');
    $('console').textContent = l.console.join('\n');
    showDownload(l);
    state.textHit = 0;
    state.textFrom = 1;
    showText();
    state.view.svg = null;
    state.view.viewer = null;
    $('picture').replaceChildren(el('p', { textContent: 'Drawing…' }));
    $('listing').textContent = '';
    state.viewAsked = performance.now();
    worker.postMessage({ type: 'view', index, hidden: state.hidden });
    $('view').scrollIntoView();
  }

  // ---- links: findings, level lines and the picture's records -----------
  // For the level in the view, from the conversion's origins: each tile's
  // record ids in the picture, and each record id's tile. Made when first
  // asked for (a large level's would hold up its table row for a tenth of a
  // second) and dropped when another level is viewed: for a large level the
  // maps hold hundreds of thousands of entries, which the table never needs.
  function indexed(l) {
    if (!l.tileRecords) indexOrigins(l);
    return l;
  }
  function dropIndex(l) {
    delete l.tileRecords;
    delete l.recordTile;
    delete l.auxRecords;
  }
  function indexOrigins(l) {
    l.tileRecords = new Map();
    l.recordTile = new Map();
    l.auxRecords = new Set();  // the records that are their tile's machinery
    const o = l.origins;
    if (!o) return;
    for (let i = 0; i < o.kind.length; ++i) {
      const id = 'piat'[o.kind[i]] + o.index[i], t = o.tile[i];
      if (!l.tileRecords.has(t)) l.tileRecords.set(t, []);
      l.tileRecords.get(t).push(id);
      l.recordTile.set(id, t);
      if (o.aux[i]) l.auxRecords.add(id);
    }
  }
  // The tile whose record holds line N, or -1.
  function tileAt(l, n) {
    const o = l.origins;
    if (!o) return -1;
    let lo = 0, hi = o.firstLine.length - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (o.firstLine[mid] <= n) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found >= 0 && n <= o.lastLine[found] ? found : -1;
  }
  function showFindings(l) {
    const list = $('findings');
    list.replaceChildren();
    for (const f of l.findings) {
      const li = el('li', { className: f.severity, textContent: f.text, tabIndex: 0 });
      if (f.code) li.dataset.code = f.code;
      if (f.tile) li.dataset.tile = f.tile.index;
      if (f.line > 0) {
        li.dataset.line = f.line;
        const go = () => pickFinding(f, li);
        li.addEventListener('click', go);
        li.addEventListener('keydown', (ev) => { if (ev.key === 'Enter' || ev.key === ' ') { ev.preventDefault(); go(); } });
      }
      list.append(li);
    }
    if (l.findings.length === 0) list.append(el('li', { textContent: 'No problem found.' }));
  }
  // Scrolls box so that child shows, without moving the page.
  function scrollInto(box, child) {
    const into = child.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop;
    if (into < box.scrollTop || into + child.offsetHeight > box.scrollTop + box.clientHeight)
      box.scrollTop = Math.max(0, into - box.clientHeight / 3);
  }
  // Lights the records with these ids in the picture and brings the first into view.
  function pickRecords(ids) {
    if (!state.view.svg || state.view.svg.tagName.toLowerCase() !== 'svg') return;
    for (const e of state.view.svg.querySelectorAll('.picked')) e.classList.remove('picked');
    let first = null;
    for (const id of ids) {
      const e = state.view.svg.querySelector('[id="' + id + '"]');
      if (!e) continue;
      e.classList.add('picked');
      first = first || e;
    }
    if (first && state.view.viewer) state.view.viewer.reveal(first);
  }
  // The findings on the lines from N to LAST marked, the first scrolled to.
  function markFindings(n, last) {
    let first = null;
    for (const li of $('findings').children) {
      const on = li.dataset.line && Number(li.dataset.line) >= n && Number(li.dataset.line) <= last;
      li.classList.toggle('current', !!on);
      if (on && !first) first = li;
    }
    if (first) scrollInto($('findings'), first);
  }
  function pickFinding(f, li) {
    const l = state.levels[state.shown];
    const t = f.tile ? f.tile.index : tileAt(l, f.line);
    goToLine(f.line, f.tile ? f.tile.lastLine : f.line);
    for (const e of $('findings').children) e.classList.toggle('current', e === li);
    const ids = t >= 0 ? indexed(l).tileRecords.get(t) || [] : [];
    pickRecords(ids);
    showRecord(ids.length ? ids[0] : null);
  }
  // The side panel: a record's listing line and the level lines it came from.
  function showRecord(id) {
    const box = $('record-info');
    box.replaceChildren();
    box.dataset.record = id || '';
    if (!id) { box.append(el('p', { className: 'hint', textContent: 'Click a record in the picture, a finding or a line of the level.' })); return; }
    const l = state.levels[state.shown];
    const e = state.view.svg && state.view.svg.querySelector ? state.view.svg.querySelector('[id="' + id + '"] > title') : null;
    box.append(el('p', {}, el('strong', { textContent: 'Listing: ' }), el('code', { className: 'listing-line', textContent: e ? e.textContent : id })));
    const t = indexed(l).recordTile.get(id);
    if (t === undefined) return;
    const o = l.origins, first = o.firstLine[t], last = o.lastLine[t];
    const aux = l.auxRecords.has(id) ? ', machinery of' : ', from';
    box.append(el('p', { textContent: 'Record ' + id + aux + ' tile ' + t + ', lines ' + first + '–' + last + ':' }));
    const lines = (l.text || []).slice(first - 1, last);
    box.append(el('pre', { className: 'origin-lines', textContent: lines.map((x, k) => (first + k) + '  ' + x).join('\n') }));
  }
  function pickLine(n) {
    const l = state.levels[state.shown];
    const t = tileAt(l, n);
    const first = t >= 0 ? l.origins.firstLine[t] : n, last = t >= 0 ? l.origins.lastLine[t] : n;
    state.textHit = first;
    state.textHitTo = last;
    showText();
    markFindings(first, last);
    const ids = t >= 0 ? indexed(l).tileRecords.get(t) || [] : [];
    pickRecords(ids);
    showRecord(ids.length ? ids[0] : null);
  }
  $('level-text').addEventListener('click', (ev) => {
    const line = ev.target.closest ? ev.target.closest('.line') : null;
    if (line && state.shown >= 0) pickLine(Number(line.dataset.line));
  });
  function pickRecord(id) {
    const l = state.levels[state.shown];
    const t = indexed(l).recordTile.get(id);
    showRecord(id);
    if (t === undefined) return;
    const first = l.origins.firstLine[t], last = l.origins.lastLine[t];
    goToLine(first, last);
    markFindings(first, last);
  }

  // ---- editing the level's text --------------------------------------------
  // Each change is sent to the worker after a short pause in typing; only
  // the latest edit's results are shown. Undo goes back one sent edit.
  const EDITPAUSE = 25;
  function sendEdit() {
    state.editTimer = 0;
    const text = $('level-edit').value;
    if (text === state.lastSent) return;
    state.undoStack.push(state.lastSent);
    $('edit-undo').disabled = false;
    state.lastSent = text;
    state.editSeq += 1;
    state.editSent.set(state.editSeq, state.typedAt);
    worker.postMessage({ type: 'edit', index: state.shown, text, seq: state.editSeq, hidden: state.hidden });
  }
  $('level-edit').addEventListener('input', () => {
    if (state.editTimer) clearTimeout(state.editTimer);
    else state.typedAt = performance.now();
    state.editTimer = setTimeout(sendEdit, EDITPAUSE);
  });
  $('edit-undo').addEventListener('click', () => {
    if (state.undoStack.length === 0) return;
    const before = state.undoStack.pop();
    $('level-edit').value = before;
    state.lastSent = before;
    state.editSeq += 1;
    state.editSent.set(state.editSeq, performance.now());
    worker.postMessage({ type: 'edit', index: state.shown, text: before, seq: state.editSeq, hidden: state.hidden });
    $('edit-undo').disabled = state.undoStack.length === 0;
  });
  function showDownload(l) {
    const a = $('level-download');
    if (a.href) URL.revokeObjectURL(a.href);
    a.removeAttribute('href');
    a.hidden = !l.bytes;
    if (!l.bytes) return;
    a.href = URL.createObjectURL(new Blob([l.bytes], { type: 'application/octet-stream' }));
    a.download = l.path.slice(l.path.lastIndexOf('/') + 1);
  }

  for (const [name, bit] of LAYERS) {
    const box = el('input', { type: 'checkbox', checked: true, id: 'layer-' + name });
    box.addEventListener('change', () => {
      state.hidden = box.checked ? state.hidden & ~bit : state.hidden | bit;
      if (state.shown >= 0) worker.postMessage({ type: 'view', index: state.shown, hidden: state.hidden });
    });
    $('layers').append(el('label', {}, box, ' ' + name));
  }

  // ---- the picture: vokkrender's viewer (viewer.js) on the SVG shown ------
  const SVGNS = 'http://www.w3.org/2000/svg';
  // The SVG text as elements, parsed apart from the page (a parsed document
  // runs nothing), and refused whole when any element is a script or has an
  // event handler attribute: a picture only draws. The HTML parser builds a
  // large SVG several times faster than the XML parser.
  function parsedSvg(text) {
    const doc = new DOMParser().parseFromString('<!DOCTYPE html><body>' + text.replace(/^<\?xml[^>]*>\s*/, ''), 'text/html');
    const svg = doc.body.firstElementChild;
    if (!svg || svg.namespaceURI !== SVGNS || doc.body.children.length !== 1) return null;
    for (const e of [svg, ...svg.querySelectorAll('*')]) {
      // Only drawing: no script, and nothing that could navigate, submit or
      // load (a picture of vokkrender's holds none of these).
      if (/^(script|foreignobject|iframe|object|embed|meta|base|form|a)$/i.test(e.localName)) return null;
      for (const at of e.attributes) if (/^on/i.test(at.name)) return null;
    }
    return document.adoptNode(svg);
  }
  // vokkrender's pixels (RGBA rows, opaque) as an uncompressed BMP file:
  // its header and the pixels as they are (the bit masks say which byte is
  // which colour, the negative height that the rows go down), which the
  // browser shows without first encoding it as a PNG, as a canvas would.
  function bmpOf(image) {
    const header = new DataView(new ArrayBuffer(66));
    const size = 66 + image.rgba.length;
    header.setUint16(0, 0x4d42, true);  // "BM"
    header.setUint32(2, size, true);
    header.setUint32(10, 66, true);     // where the pixels start
    header.setUint32(14, 40, true);     // the info header's size
    header.setInt32(18, image.width, true);
    header.setInt32(22, -image.height, true);
    header.setUint16(26, 1, true);      // planes
    header.setUint16(28, 32, true);     // bits a pixel
    header.setUint32(30, 3, true);      // bit fields
    header.setUint32(34, image.rgba.length, true);
    header.setUint32(54, 0x000000ff, true);
    header.setUint32(58, 0x0000ff00, true);
    header.setUint32(62, 0x00ff0000, true);
    return new Blob([header, image.rgba], { type: 'image/bmp' });
  }
  // vokkrender's pixels, for a map with very many records, as an SVG of one
  // image, so that the same viewer zooms and pans it.
  function pixelSvg(image) {
    const svg = document.createElementNS(SVGNS, 'svg');
    for (const [k, v] of [['class', 'vokkmap pixels'], ['width', '100%'], ['height', '100%'],
      ['viewBox', '0 0 ' + image.width + ' ' + image.height], ['preserveAspectRatio', 'xMidYMid meet'],
      ['data-width', image.width], ['data-height', image.height]]) svg.setAttribute(k, v);
    const g = document.createElementNS(SVGNS, 'g');
    g.setAttribute('class', 'view');
    const img = document.createElementNS(SVGNS, 'image');
    img.setAttribute('width', image.width);
    img.setAttribute('height', image.height);
    // Once loaded (or failed) the image needs no address; one still
    // loading when another picture comes is let go then.
    if (state.view.pixelUrl) URL.revokeObjectURL(state.view.pixelUrl);
    const url = state.view.pixelUrl = URL.createObjectURL(bmpOf(image));
    for (const type of ['load', 'error'])
      img.addEventListener(type, () => URL.revokeObjectURL(url), { once: true });
    img.setAttribute('href', url);
    g.append(img);
    svg.append(g);
    return svg;
  }
  function viewerOn(svg) {
    return vokkViewer(svg, {
      keys: $('picture'), ui: false,
      zoomed: (scale) => { $('picture').dataset.zoom = Math.round(scale * 1e6) / 1e6; },
      // A click: the record shows its listing line and its level lines.
      selected: (e) => { if (e && /^[piat]\d+$/.test(e.id)) pickRecord(e.id); },
    });
  }
  $('zoom-in').addEventListener('click', () => { if (state.view.viewer) state.view.viewer.zoomBy(1.25); });
  $('zoom-out').addEventListener('click', () => { if (state.view.viewer) state.view.viewer.zoomBy(0.8); });
  $('zoom-fit').addEventListener('click', () => { if (state.view.viewer) state.view.viewer.reset(); });
  $('zoom-one').addEventListener('click', () => { if (state.view.viewer) state.view.viewer.actualSize(); });
  const EDITNOW = 1 << 20;  // characters of a level's text put in the edit box at once
  function showPicture(m) {
    state.levels[m.index].text = m.text.split('\n');
    showText();
    if (m.seq === undefined) {
      // The level as read: the edit box starts from it. A box of a very
      // large level's text takes the browser many seconds to lay out, which
      // would hold up the picture: it is filled when asked for.
      state.lastSent = m.editText;
      if (m.editText.length > EDITNOW) {
        $('level-edit').value = '';
        $('level-edit').disabled = true;
        $('edit-open').hidden = false;
        $('edit-open').onclick = () => {
          $('edit-open').hidden = true;
          $('level-edit').value = m.editText;
          $('level-edit').disabled = false;
        };
      } else {
        $('level-edit').value = m.editText;
        $('level-edit').disabled = false;
      }
    } else {
      showDownload(state.levels[m.index]);
    }
    // A long listing is shown in part, and downloads whole (the worker
    // made both).
    $('listing').textContent = m.listing;
    if ($('listing-all').href) URL.revokeObjectURL($('listing-all').href);
    $('listing-all').href = URL.createObjectURL(m.listingAll);
    $('listing-all').download = state.levels[m.index].mapName.replace(/\.map$/, '.txt');
    $('picture-note').textContent = m.warnings.join('\n');
    if (m.error || (!m.svg && !m.image)) {
      $('picture').replaceChildren(el('p', { textContent: 'No picture: ' + (m.error || 'no map') }));
      return;
    }
    if (m.svg && m.seq !== undefined && state.view.svg && state.view.index === m.index && state.view.text && patchSvg(state.view.text, m.svg)) {
      // An edit's picture: only the records whose lines changed are replaced.
      state.view.text = m.svg;
      document.body.dataset.patched = (document.body.dataset.patched | 0) + 1;
      finishPicture(m);
      return;
    }
    const drawn = m.image ? pixelSvg(m.image) : parsedSvg(m.svg);
    if (!drawn) {
      $('picture').replaceChildren(el('p', { textContent: 'No picture: it holds a script or an event handler, which this page does not run.' }));
      state.view.svg = null;
      state.view.viewer = null;
      return;
    }
    if (m.image) {
      $('picture-note').textContent = 'This map has ' + m.records + ' records: it is drawn as a picture, '
        + 'without tooltips or highlights, so that the page stays quick. ' + $('picture-note').textContent;
    }
    // Another set of layers of the same level keeps the zoom and the place.
    const kept = state.view.viewer && state.view.index === m.index ? state.view.viewer.state() : null;
    state.view.text = m.svg || '';
    state.view.svg = drawn;
    state.view.index = m.index;
    $('picture').replaceChildren(drawn);
    state.view.viewer = viewerOn(drawn);
    if (kept) state.view.viewer.restore(kept);
    finishPicture(m);
  }
  // Replaces in the picture shown the elements of the records whose text
  // differs between the SVG texts A and B (in vokkrender's SVG each
  // record's element starts a line of its own, its tooltip's further lines
  // after it); false when B differs otherwise.
  function patchSvg(a, b) {
    const old = a.split('\n<'), now = b.split('\n<');
    if (old.length !== now.length) return false;
    const changed = [];
    for (let i = 0; i < old.length; ++i) {
      if (old[i] === now[i]) continue;
      if (changed.length >= 500) return false;
      const id = /^[a-z]+ [^>]*?\bid="([^"]+)"/.exec(now[i]);
      const was = /^[a-z]+ [^>]*?\bid="([^"]+)"/.exec(old[i]);
      // A whole element on the line: as many groups closed as opened.
      const whole = (t) => t.endsWith('>') && (t.startsWith('g') ? 1 : 0) + (t.match(/<g[ >]/g) || []).length ===
        (t.match(/<\/g>/g) || []).length;
      if (!id || !was || id[1] !== was[1] || !whole(now[i]) || !whole(old[i])) return false;
      const e = state.view.svg.querySelector('[id="' + id[1] + '"]');
      if (!e) return false;
      changed.push([e, '<' + now[i]]);
    }
    const parts = [];
    for (const [e, line] of changed) {
      const holder = parsedSvg('<svg xmlns="' + SVGNS + '">' + line + '</svg>');
      if (!holder || holder.childNodes.length !== 1) return false;
      parts.push([e, holder.firstChild]);
    }
    for (const [e, part] of parts) e.replaceWith(part);
    return true;
  }
  function finishPicture(m) {
    document.body.dataset.picture = (document.body.dataset.picture | 0) + 1;
    if (m.seq === undefined && state.viewAsked) {
      // From View clicked to its picture painted, for the tests' and
      // benchmarks' note (milliseconds).
      // The worker's part of it in viewWorkerTimes.
      const from = state.viewAsked, worker = m.worker;
      state.viewAsked = 0;
      requestAnimationFrame(() => setTimeout(() => {
        const all = JSON.parse(document.body.dataset.viewTimes || '[]');
        all.push(Math.round((performance.now() - from) * 10) / 10);
        const inWorker = JSON.parse(document.body.dataset.viewWorkerTimes || '[]');
        inWorker.push(Math.round(worker * 10) / 10);
        document.body.dataset.viewWorkerTimes = JSON.stringify(inWorker);
        document.body.dataset.viewTimes = JSON.stringify(all);
      }, 0));
    }
    const picked = $('record-info').dataset.record;
    if (picked) pickRecords([picked]);
    if (m.seq !== undefined && state.editSent.has(m.seq)) {
      // From the edit's first keystroke to its picture painted (the task
      // after the next frame), for the tests' and benchmarks' note.
      const seq = m.seq, from = state.editSent.get(m.seq), worker = m.worker;
      requestAnimationFrame(() => setTimeout(() => {
        const all = JSON.parse(document.body.dataset.editTimes || '[]');
        all.push(Math.round((performance.now() - from) * 10) / 10);
        document.body.dataset.editTimes = JSON.stringify(all);
        const drawn = JSON.parse(document.body.dataset.editDrawTimes || '[]');
        drawn.push(Math.round(worker * 10) / 10);
        document.body.dataset.editDrawTimes = JSON.stringify(drawn);
        document.body.dataset.edits = seq;
      }, 0));
    }
  }
  // A report that zarnport wrote holds its mod's files (names and bytes in
  // base64): they are taken as if the mod's folder had been dropped.
  const preload = $('preload');
  if (preload) {
    const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const names = new TextDecoder();
    take(JSON.parse(preload.textContent).files.map((f) => {
      const path = names.decode(bytes(f.path));
      return { path, file: new File([bytes(f.data)], path.slice(path.lastIndexOf('/') + 1)) };
    }));
  }
})();
