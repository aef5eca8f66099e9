// The worker: the dropped files in the module's file system, and for every
// level its texture sizes, conversion, findings, listing and picture. The
// page starts it twice: the second copy is this one's helper (connected
// through a MessageChannel), which checks each level while this one converts
// it and lists a map while this one draws it; the two share nothing but the
// files' bytes, copied to both.
'use strict';
const MOD = '/mod';
// Everything the worker holds, in one place.
const state = {
  // Where a run's time goes (milliseconds since the worker started), for the
  // benchmark: the page keeps the last run's in document.body.dataset.timing.
  timing: { started: performance.now() },
  modulePromise: null, // the module, compiled once for every run of the page
  M: null,
  files: [],           // [{path, bytes}] as the page read them
  top: '.',            // the folder given, or '.' for single files
  results: [],         // per level: {path, fsPath, root, map, textures}
  sharedNames: new Set(), // the levels' names (lower case) that more than one level has
  // The files of the mod given, by absolute path: each decoded or read once
  // for every level that names it.
  decoded: new Map(),
  printed: null,       // the lines the module prints while a conversion runs
  pixels: new Map(),   // texture path -> {width, height, data} for the picture
  latestEdit: new Map(), // level -> the newest edit's seq
  queue: Promise.resolve(), // the messages, one at a time, in order
  decodes: { next: 0, waiting: new Map() }, // the page's decodes asked for, by id
  blobsRead: null,     // a promise: whether this worker can decode a Blob itself
  tile: null,          // the canvas decoded images are read from (see tileCanvas)
  // The helper's port and the answers awaited from it, by id; null when the
  // page gave none (then this worker does the helper's part itself).
  helper: null,
  // The warm-up's rounds left, and whether files came (see warm).
  warmUp: { rounds: 30, done: 0, ms: 0, stopped: false },
};
// Adds the time since T0 to WHAT; returns now.
function spent(what, t0) {
  const now = performance.now();
  state.timing[what] = (state.timing[what] || 0) + (now - t0);
  return now;
}

function module() {
  if (!state.modulePromise)
    state.modulePromise = createZarn2vokk({
      print: (line) => { if (state.printed) state.printed.push(line); },
      printErr: (line) => { if (state.printed) state.printed.push(line); },
      texturePixels: (path, wPtr, hPtr) => {
        // Named from the working folder, the texture folder while a picture is drawn.
        const full = path.startsWith('/') ? path : state.M.FS.cwd() + '/' + path;
        const p = state.pixels.get(full.replace(/\/(\.\/)+/g, '/'));
        if (!p) return 0;
        const ptr = state.M._malloc(p.data.length);
        state.M.HEAPU8.set(p.data, ptr);
        state.M.HEAP32[wPtr >> 2] = p.width;
        state.M.HEAP32[hPtr >> 2] = p.height;
        return ptr;
      },
    }).then((m) => { state.M = m; state.timing.ready = performance.now(); return m; });
  return state.modulePromise;
}

function folderOf(p) { const i = p.lastIndexOf('/'); return i < 0 ? '.' : p.slice(0, i); }
function baseName(p) { return p.slice(p.lastIndexOf('/') + 1); }
function shownFolder(dir) { return dir === '.' ? 'the files given' : dir + '/'; }

// The files are put under MOD, which is the working folder: paths are as
// the page shows them ("mod/e1/e1m1.qmt"), as if the command line ran in the
// folder that holds what was given. The page read each file once, all of
// them together: they are written into the module's memory file system, so
// that the converter, the checks and the picture read memory. The bytes
// themselves, not Blobs: WebKit's worker cannot read even a Blob made in
// memory when the page was opened from file://.
function mount() {
  const FS = state.M.FS;
  try { FS.chdir('/'); FS.unmount(MOD); } catch (e) { /* nothing mounted yet */ }
  try { FS.mkdir(MOD); } catch (e) { /* made before */ }
  FS.mount(FS.filesystems.MEMFS, {}, MOD);
  for (const f of state.files) {
    const path = MOD + '/' + f.path;
    FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
    FS.writeFile(path, f.bytes, { canOwn: true });  // kept, not copied
  }
  FS.chdir(MOD);
  const first = state.files.length > 0 && state.files[0].path.includes('/') ? state.files[0].path.split('/')[0] : '.';
  state.top = state.files.every((f) => f.path.startsWith(first + '/')) ? first : '.';
}

// PATH (relative to DIR, itself relative to the working folder MOD) as an
// absolute path, without "." steps.
function absolute(dir, path) {
  const full = path.startsWith('/') ? path : (dir === '.' ? MOD : MOD + '/' + dir) + '/' + path;
  return full.replace(/\/(\.\/)+/g, '/');
}

function stat(path) {
  try { return state.M.FS.stat(path); } catch (e) { return null; }
}
function isFile(st) { return st && state.M.FS.isFile(st.mode); }

// The folder the texture names are taken from: of the level's folder and
// its parents up to the top of what was given, the one from which the most
// of them exist (nearest the level on a tie).
function chooseRoot(level, names) {
  let best = null;
  for (let dir = folderOf(level); ; dir = folderOf(dir)) {
    let found = 0;
    for (const n of names) if (n !== '' && isFile(stat(absolute(dir, n)))) ++found;
    if (!best || found > best.found) best = { dir, found };
    if (dir === state.top || dir === '.') break;
  }
  return best.dir;
}

function signature(b) {
  const at = (i, s) => s.split('').every((c, k) => b[i + k] === c.charCodeAt(0));
  if (b.length >= 8 && b[0] === 0x89 && at(1, 'PNG')) return 'PNG';
  if (b.length >= 3 && b[0] === 0xFF && b[1] === 0xD8 && b[2] === 0xFF) return 'JPEG';
  if (b.length >= 6 && (at(0, 'GIF87a') || at(0, 'GIF89a'))) return 'GIF';
  if (b.length >= 2 && at(0, 'BM')) return 'BMP';
  // The image library knows the plain lossy WebP only ("VP8 "), as the converter does.
  if (b.length >= 16 && at(0, 'RIFF') && at(8, 'WEBPVP8 ')) return 'WebP';
  return '';
}

// Records from which a map's picture is drawn as pixels, not as an SVG.
const RASTERFROM = 20000;

// The image library refuses surfaces larger than M.imageLimits() (the
// module's, as the command line's).

// Where a PNG's chunks end: 'short' when the file ends inside one of them
// up to its end chunk (IEND), 'none' when every chunk is whole but IEND is
// missing, '' when IEND is there: what follows IEND is not the image's, and
// the image library does without IEND itself.
function pngEnd(b) {
  for (let at = 8; at < b.length;) {
    if (at + 8 > b.length) return 'short';
    const length = ((b[at] << 24) >>> 0) + (b[at + 1] << 16) + (b[at + 2] << 8) + b[at + 3];
    const end = b[at + 4] === 0x49 && b[at + 5] === 0x45 && b[at + 6] === 0x4e && b[at + 7] === 0x44;
    at += 12 + length;
    if (at > b.length) return 'short';
    if (end) return '';
  }
  return 'none';
}
// Chromium's decoder refuses a PNG without IEND: it is given one, so that
// every engine sizes and draws it as the image library does.
function withEnd(b) {
  const out = new Uint8Array(b.length + 12);
  out.set(b);
  out.set([0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82], b.length);
  return out;
}

// An image's size and, with keep (and not too large), its pixels: {width,
// height, data}. WebKit's worker cannot read a Blob when the page was opened
// from file://, so there the page decodes it (a tiny image tried once says
// which); decoding is the browser's in both.
const TINYPNG = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
// Whether this worker can decode a Blob itself; the tiny image is drawn on
// the canvas the pixels are read from (see pixelsOf).
function probeBlobs() {
  return createImageBitmap(new Blob([TINYPNG])).then((b) => {
    tileCanvas().drawImage(b, 0, 0);
    b.close();
    return true;
  }, () => false);
}
// The one canvas this worker reads decoded images from, a tile of TILE x
// TILE pixels at a time. A worker's canvas first drawn on waits for the
// page's main thread, which is busy for a while once View is clicked: this
// one is made and drawn on at once, while the page waits for files.
const TILE = 1024;
function tileCanvas() {
  if (!state.tile) state.tile = new OffscreenCanvas(TILE, TILE).getContext('2d');
  return state.tile;
}
// A decoded image's pixels (RGBA rows), as a canvas of its own size holds them.
function pixelsOf(bitmap) {
  const w = bitmap.width, h = bitmap.height;
  const g = tileCanvas();
  const data = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y += TILE)
    for (let x = 0; x < w; x += TILE) {
      const tw = Math.min(TILE, w - x), th = Math.min(TILE, h - y);
      g.clearRect(0, 0, tw, th);
      g.drawImage(bitmap, x, y, tw, th, 0, 0, tw, th);
      const part = g.getImageData(0, 0, tw, th).data;
      for (let row = 0; row < th; ++row)
        data.set(part.subarray(row * tw * 4, (row + 1) * tw * 4), ((y + row) * w + x) * 4);
    }
  return data;
}
async function decodeImage(bytes, keep) {
  if (!state.blobsRead) state.blobsRead = probeBlobs();
  if (!(await state.blobsRead)) {
    const id = ++state.decodes.next;
    const copy = bytes.slice();
    const d = await new Promise((ok) => { state.decodes.waiting.set(id, ok); post('decode', { id, bytes: copy, keep }, [copy.buffer]); });
    if (d.error) throw new Error(d.error);
    return d;
  }
  const bitmap = await createImageBitmap(new Blob([bytes]));
  const d = { width: bitmap.width, height: bitmap.height };
  if (keep && d.width * d.height <= 4096 * 4096) d.data = pixelsOf(bitmap);
  bitmap.close();
  return d;
}

// How the converter would size the texture NAME under ROOT: {width, height,
// how} or {reason, how}; keep, when set, also decodes its pixels for the picture.
async function sizeTexture(root, name, keep) {
  const path = absolute(root, name);
  if (name === '' || name.includes('\0')) return { reason: state.M.cannotOpen(name), how: 'not found' };
  const st = stat(path);
  if (!st) return { reason: state.M.cannotOpen(name), how: 'not found' };
  if (!state.M.FS.isFile(st.mode)) return { reason: 'not a regular file', how: 'not a file' };
  // A mod's levels mostly share their textures: each file is read once.
  const known = state.decoded.get(path);
  if (known && !(keep && known.decodable && !state.pixels.has(path))) return known.size;
  const bytes = state.M.FS.readFile(path);
  const kind = signature(bytes);
  let size = null, how = '';
  // Firefox and WebKit size a PNG cut short from what arrived; the image
  // library fails on it, and so does Chromium: failed in every engine.
  const end = kind === 'PNG' ? pngEnd(bytes) : '';
  if (end === 'short') return { reason: 'the browser cannot decode this PNG image', how: 'failed (PNG)' };
  if (kind !== '') {
    try {
      const d = await decodeImage(end === 'none' ? withEnd(bytes) : bytes, keep);
      size = { width: d.width, height: d.height };
      how = 'decoded (' + kind + ')';
      if (d.data) state.pixels.set(path, d);
    } catch (e) {
      size = { reason: 'the browser cannot decode this ' + kind + ' image', how: 'failed (' + kind + ')' };
    }
  } else {
    const h = state.M.headerSize(path);
    if (!h) size = { reason: 'Unsupported image format', how: 'unknown format' };
    else {
      size = { width: h.width, height: h.height };
      how = 'header';
    }
  }
  const limits = state.M.imageLimits();
  if (size.width > limits.maxWidth || size.height > limits.maxHeight)
    size = { reason: 'Out of memory', how: how + ', ' + size.width + '×' + size.height + ' is too large' };
  else if (size.width !== undefined) size = { width: size.width, height: size.height, how };
  state.decoded.set(path, { size, decodable: kind !== '' && size.width !== undefined });
  return size;
}

function post(type, data, transfer) { self.postMessage(Object.assign({ type }, data), transfer || []); }

const lineDecoder = new TextDecoder('utf-8');

// The texture names as the level lists them (line 7 holds the count, the
// names follow one a line), read ahead of the converter only to choose the
// folder and to size the images before it asks for them: what the
// converter itself reads decides, and a name this scan missed is sized when
// the converter asks (by its header, as the browser decodes nothing at once).
function scanNames(bytes) {
  const names = [];
  let line = 1, from = 0, count = 0;
  for (let i = 0; i <= bytes.length && (line <= 7 || names.length < count - 1); ++i) {
    if (i < bytes.length && bytes[i] !== 10) continue;
    let end = i;
    if (end > from && bytes[end - 1] === 13) --end;
    const text = lineDecoder.decode(bytes.subarray(from, end));
    if (line === 7) {
      count = /^\s*\d+\s*$/.test(text) ? Math.min(Number(text), 65537) : 0;
    } else if (line > 7) {
      names.push(text.replace(/\\/g, '/'));
    }
    ++line;
    from = i + 1;
  }
  return names;
}

function headerOnly(root, name) {
  const path = absolute(root, name);
  const st = stat(path);
  if (!st) return { reason: state.M.cannotOpen(name), how: 'not found' };
  if (!state.M.FS.isFile(st.mode)) return { reason: 'not a regular file', how: 'not a file' };
  const h = state.M.headerSize(path);
  if (!h) return { reason: 'Unsupported image format', how: 'unknown format' };
  const limits = state.M.imageLimits();
  if (h.width > limits.maxWidth || h.height > limits.maxHeight) return { reason: 'Out of memory', how: 'header, too large' };
  return { width: h.width, height: h.height, how: 'header' };
}

// A level as segments: each line's bytes and the bytes that end it (LF,
// CR LF or CR, as the reader splits them; the last segment has none), and
// its text for the edit box, each line decoded on its own.
function segmentsOf(bytes) {
  const segs = [];
  let from = 0;
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] !== 10 && bytes[i] !== 13) continue;
    const end = bytes[i] === 13 && bytes[i + 1] === 10 ? i + 2 : i + 1;
    segs.push({ content: bytes.subarray(from, i), end: bytes.subarray(i, end) });
    from = end;
    i = end - 1;
  }
  segs.push({ content: bytes.subarray(from), end: new Uint8Array(0) });
  const texts = lineTexts(bytes);
  segs.forEach((g, i) => { g.text = texts[i]; });
  return segs;
}
// Each line's text, as if decoded on its own, from one decoding of the
// whole: a line break is never part of a UTF-8 sequence, so only the byte
// order mark that starts a line is dropped apart.
const bomKept = new TextDecoder('utf-8', { ignoreBOM: true });
function lineTexts(bytes) {
  return bomKept.decode(bytes).replace(/(^|\r\n|\r|\n)\uFEFF/g, '$1').split(/\r\n|\r|\n/);
}

// The level's bytes after an edit of its text: the lines before and after
// the edited ones keep their bytes and line ends; the edited ones are UTF-8
// and end as most of the level's lines do.
const utf8 = new TextEncoder();
function editedBytes(original, text) {
  const old = segmentsOf(original);
  const lines = text.split('\n');
  let crlf = 0, lf = 0, cr = 0;
  for (const g of old) {
    if (g.end.length === 2) ++crlf; else if (g.end[0] === 10) ++lf; else if (g.end[0] === 13) ++cr;
  }
  const usual = crlf >= lf && crlf >= cr && crlf > 0 ? [13, 10] : cr > lf ? [13] : [10];
  let head = 0;
  while (head < lines.length && head < old.length && lines[head] === old[head].text) ++head;
  let tail = 0;
  while (tail < lines.length - head && tail < old.length - head &&
         lines[lines.length - 1 - tail] === old[old.length - 1 - tail].text) ++tail;
  const parts = [];
  for (let j = 0; j < lines.length; ++j) {
    const k = j < head ? j : j >= lines.length - tail ? old.length - (lines.length - j) : -1;
    parts.push(k >= 0 ? old[k].content : utf8.encode(lines[j]));
    if (j + 1 < lines.length) parts.push(k >= 0 && old[k].end.length > 0 ? old[k].end : Uint8Array.from(usual));
  }
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
}

// zarncheck's check of the level NAMED (as the command line run from ROOT
// names it), its BYTES, with the texture sizes known in SIZES, as if
// zarncheck ran from ROOT: its result, and anything the module printed meanwhile.
function checkHere(named, bytes, root, sizes) {
  state.printed = [];
  state.M.FS.chdir(root === '.' ? MOD : MOD + '/' + root);
  try {
    const c = state.M.check(named, bytes, '', (name) => (sizes.has(name) ? sizes.get(name) : headerOnly(root, name)));
    return { c, printed: state.printed };
  } finally {
    state.M.FS.chdir(MOD);
    state.printed = null;
  }
}

async function doLevel(index, path, edited) {
  const fsPath = path;
  const level = { index, path, mapName: baseName(path).replace(/\.qmt$/i, '') + '.map', mapPath: '', findings: [],
    textures: [], console: [], errors: 0, warnings: 0, tiles: 0, doors: 0, map: null, rootNote: '' };
  // The map's download named after the level, with the level's folders
  // (below the one given) when another level has the same name.
  level.mapPath = state.sharedNames.has(baseName(path).toLowerCase())
    ? (state.top === '.' ? path : path.slice(state.top.length + 1)).replace(/\.qmt$/i, '') + '.map'
    : level.mapName;
  let t = performance.now();
  const original = state.results[index] && state.results[index].original ? state.results[index].original : state.M.FS.readFile(fsPath);
  const bytes = edited || original;
  t = spent('read', t);
  const names = scanNames(bytes);
  const root = chooseRoot(fsPath, names);
  level.rootNote = 'Texture names taken from ' + shownFolder(root) + '.';
  // The level named as the command line run from that folder names it.
  const named = root === '.' ? path : path.slice(root.length + 1);
  // An edit reuses the sizes its level's textures had: the files are the same.
  const before = edited && state.results[index] && state.results[index].root === root ? state.results[index] : null;
  const sizes = new Map();
  for (const n of names)
    if (!sizes.has(n)) sizes.set(n, before && before.sizes.has(n) ? before.sizes.get(n) : await sizeTexture(root, n, false));
  t = spent('textures', t);
  const asked = [];
  const sizer = (name) => {
    if (!sizes.has(name)) sizes.set(name, headerOnly(root, name));
    asked.push(name);
    return sizes.get(name);
  };
  // The helper checks the level while this worker converts it.
  const checking = state.helper ? ask('check', { named, bytes, root, sizes }) : null;
  if (checking) checking.catch(() => {});  // awaited below, after the conversion
  const r = state.M.convert(bytes, named, level.mapName, sizer);
  t = spent('convert', t);
  for (const n of asked) {
    const s = sizes.get(n);
    level.textures.push({ name: n, width: s.width || 0, height: s.height || 0,
      how: s.width ? s.how : s.how + ': ' + s.reason });
  }
  level.console = r.lines;
  if (r.error) level.console.push(r.error);
  if (r.map) level.map = r.map;
  // The origins as the module gives them, typed arrays handed over whole:
  // the page makes the records' ids when it first links them.
  if (r.origins) level.origins = r.origins;
  // The findings as the check gives them (the time beyond the conversion's
  // counts as the check's).
  const { c, printed } = await answerOr(checking, () => checkHere(named, bytes, root, sizes));
  t = spent('check', t);
  // Anything the module printed meanwhile is no finding of the check: the
  // check itself failed somewhere, as are its failures.
  for (const text of printed.concat(c.failures)) level.findings.push({ severity: 'error', line: 0, code: null, tile: null, values: {}, related: [], text });
  for (const f of c.findings) level.findings.push(f);
  if (c.summary) {
    level.errors = c.summary.errors;
    level.warnings = c.summary.warnings;
    level.tiles = c.summary.tiles;
    // A level the reader stopped in has no door count.
    level.doors = c.summary.doors === null ? '–' : c.summary.doors;
  }
  if (r.error && level.errors === 0) level.errors = 1;
  state.results[index] = { path, fsPath, root, map: r.map ? r.map.slice() : null, names: asked, original, bytes, sizes,
    pixels: before ? before.pixels : null };
  if (edited) {
    level.edited = true;
    level.bytes = bytes.slice();
  }
  const transfer = level.map ? [level.map.buffer] : [];
  if (level.origins)
    for (const a of Object.values(level.origins))
      if (ArrayBuffer.isView(a) && a.buffer !== state.M.HEAPU8.buffer && !transfer.includes(a.buffer)) transfer.push(a.buffer);
  post('level', { level }, transfer);
  spent('rest', t);
}

async function load(given) {
  state.timing = { started: state.timing.started, ready: state.timing.ready, given: performance.now(),
    warmRounds: state.warmUp.done, warmMs: state.warmUp.ms };
  await module();
  state.timing.running = performance.now();
  // The page read the files: their bytes come as ArrayBuffers.
  state.files = given.map((f) => ({ path: f.path, bytes: new Uint8Array(f.bytes) }));
  // The helper gets copies: it reads the textures' files for the checks.
  if (state.helper) ask('files', { files: state.files }).catch(() => {});
  state.results = [];
  state.decoded = new Map();
  mount();
  const levels = state.files.map((f) => f.path).filter((p) => /\.qmt$/i.test(p)).sort();
  const seen = new Set();
  state.sharedNames = new Set();
  for (const p of levels) {
    const name = baseName(p).toLowerCase();
    if (seen.has(name)) state.sharedNames.add(name);
    seen.add(name);
  }
  for (let i = 0; i < levels.length; ++i) {
    post('progress', { done: i, total: levels.length, text: 'Level ' + (i + 1) + ' of ' + levels.length + ': ' + levels[i] });
    try {
      await doLevel(i, levels[i]);
    } catch (e) {
      // One level's failure never stops the others: a module that trapped
      // is started afresh for the next one.
      if (e instanceof WebAssembly.RuntimeError || /Aborted/.test(String(e))) {
        state.modulePromise = null;
        await module();
        await mount();
      }
      post('level', { level: { index: i, path: levels[i], mapName: '', findings: [{ severity: 'error', line: 0, text: String(e) }],
        textures: [], console: [String(e)], errors: 1, warnings: 0, tiles: 0, doors: 0, map: null, rootNote: '' } });
      state.results[i] = { path: levels[i], map: null };
    }
  }
  state.timing.done = performance.now();
  // Beside the times, the module's memory then (it grows, never shrinks).
  state.timing.heapBytes = state.M.HEAPU8.length;
  post('done', { total: levels.length, timing: state.timing });
}

// The level's text as the view shows it (its lines, joined by LF: one
// string crosses to the page much faster than a string a line) and as the
// edit box starts from it; empty when its bytes could not be read.
function textsOf(bytes) {
  if (!bytes) return { text: '', editText: '' };
  // Split at LF and CR LF, a lone CR kept in its line, no empty last line.
  const text = lineDecoder.decode(bytes).replace(/\r\n/g, '\n');
  return { text: text.endsWith('\n') ? text.slice(0, -1) : text, editText: lineTexts(bytes).join('\n') };
}

// Lines of a listing the view shows; the rest only downloads.
const LISTINGLINES = 5000;
// A listing's TEXT with its PROBLEMS' lines after it, as the view shows it
// (its first LISTINGLINES lines) and as it downloads (a Blob of the whole:
// the page never holds the whole as a string).
function listingParts(text, problems) {
  const listing = text + (problems.length ? problems.join('\n') + '\n' : '');
  let cut = 0;
  for (let n = 0; n < LISTINGLINES && cut >= 0; ++n) cut = listing.indexOf('\n', cut + 1);
  return { listing: cut >= 0 ? listing.slice(0, cut + 1) + '…\n' : listing, problems,
    listingAll: new Blob([listing], { type: 'text/plain' }) };
}
// vokkdump's listing of MAP (bytes), named NAME, and its problems, with the
// texts of the level's BYTES.
function listingOf(map, name, bytes) {
  const d = state.M.dump(map, name);
  return Object.assign(textsOf(bytes), listingParts(d.text, d.problems));
}

async function view(index, hidden, seq) {
  const started = performance.now();
  const r = state.results[index];
  const out = Object.assign({ index, warnings: [], svg: '', text: '', editText: '', seq }, listingParts('', []));
  let bytes = null;
  try { bytes = r.bytes || state.M.FS.readFile(r.fsPath); } catch (e) { /* no text to show */ }
  if (!r.map) {
    Object.assign(out, textsOf(bytes), { error: 'the level was not converted' });
    post('view', out);
    return;
  }
  // The textures' state.pixels are kept for the level last viewed, for its edits.
  for (const other of state.results) if (other && other !== r) other.pixels = null;
  state.pixels = r.pixels || new Map();
  for (const n of r.names) if (!state.pixels.has(absolute(r.root, n))) await sizeTexture(r.root, n, true);
  // The helper lists the map while this worker draws it.
  const name = r.path.replace(/\.qmt$/i, '.map');
  const listed = state.helper ? ask('listing', { map: r.map, name, bytes }) : null;
  if (listed) listed.catch(() => {});  // awaited below, after the picture
  // An SVG of very many elements would hold up the page for seconds while
  // it is parsed and laid out: such a map is shown as state.pixels instead.
  out.records = state.M.records(r.map);
  const raster = out.records > RASTERFROM;
  // Drawn from the texture folder, so that its notes name files as the
  // level does.
  let p;
  state.M.FS.chdir(r.root === '.' ? MOD : MOD + '/' + r.root);
  try {
    p = state.M.picture(r.map, '', hidden, raster);
  } finally {
    state.M.FS.chdir(MOD);
  }
  r.pixels = state.pixels;
  state.pixels = new Map();
  const l = await answerOr(listed, () => listingOf(r.map, name, bytes));
  for (const k of ['listing', 'listingAll', 'problems', 'text', 'editText']) out[k] = l[k];
  const transfer = [];
  if (p.error) out.error = p.error;
  else if (raster) {
    out.image = { width: p.width, height: p.height, rgba: p.rgba };
    transfer.push(p.rgba.buffer);
  } else out.svg = p.svg;
  out.warnings = p.warnings || [];
  out.worker = performance.now() - started;
  post('view', out, transfer);
}

// ---- the helper -----------------------------------------------------------
// This worker's end of the channel to its helper.
function connect(port) {
  state.helper = { port, next: 0, waiting: new Map() };
  // This is the worker that draws (its helper draws nothing): its canvas
  // made now, while the page waits for files.
  if (!state.blobsRead) state.blobsRead = probeBlobs();
  port.onmessage = (ev) => {
    const w = state.helper.waiting.get(ev.data.id);
    state.helper.waiting.delete(ev.data.id);
    if (ev.data.lost) { if (w) w.fail(LOST); loseHelper(); return; }
    // A failure's text as this worker would have said it.
    if (w) ev.data.error === undefined ? w.ok(ev.data) : w.fail(ev.data.error);
  };
}
// The helper gone: every answer awaited fails as LOST, and this worker does
// the helper's part from now on.
const LOST = Symbol('helper lost');
function loseHelper() {
  const h = state.helper;
  if (!h) return;
  state.helper = null;
  for (const w of h.waiting.values()) w.fail(LOST);
}
// What the helper answers, or, when it is gone, what DO makes here.
function answerOr(promise, doHere) {
  return promise ? promise.catch((e) => { if (e === LOST) return doHere(); throw e; }) : doHere();
}
// The helper's answer to WHAT (files, check, listing), as a promise.
function ask(what, data) {
  const h = state.helper;
  const id = ++h.next;
  return new Promise((ok, fail) => {
    h.waiting.set(id, { ok, fail });
    h.port.postMessage(Object.assign({ id, what }, data));
  });
}
// The helper's side: the questions on PORT, one at a time, in order.
function serve(port) {
  let queue = Promise.resolve();
  port.onmessage = (ev) => {
    const m = ev.data;
    state.warmUp.stopped = true;
    queue = queue.then(async () => {
      let answer;
      try {
        await module();
      } catch (e) {
        // No module here: the worker asking does it all itself.
        port.postMessage({ id: m.id, lost: true });
        return;
      }
      try {
        if (m.what === 'files') {
          state.files = m.files;
          mount();
          answer = {};
        } else if (m.what === 'check') {
          answer = checkHere(m.named, m.bytes, m.root, m.sizes);
        } else {
          answer = listingOf(m.map, m.name, m.bytes);
        }
      } catch (e) {
        answer = { error: String(e) };
        // A module that trapped is started afresh for the next question.
        if (e instanceof WebAssembly.RuntimeError || /Aborted/.test(String(e))) {
          state.modulePromise = null;
          try {
            await module();
            mount();
          } catch (again) {
            // Said when the next question finds no module.
          }
        }
      }
      port.postMessage(Object.assign({ id: m.id }, answer));
    });
  };
}

function zip() {
  const entries = {};
  for (const r of state.results) {
    if (!r || !r.map) continue;
    entries[r.path.replace(/\.qmt$/i, '') + '.map'] = r.map;
  }
  const data = fflate.zipSync(entries, { level: 6 });
  post('zip', { blob: new Blob([data], { type: 'application/zip' }) });
}

// ---- the warm-up ------------------------------------------------------------
// A freshly loaded page runs the module's code in the engine's quick first
// tier, and a function that runs long (reading or checking a large level) is
// not replaced while it runs. So while the page waits for files each worker
// converts and checks a small level of its own a few times: the engine then
// has the hot functions optimised before the modder's level comes. Nothing of
// it is kept or shown, and it stops at the first files given.
// A level of TILES tiles of every kind the converter spends its time on:
// walls on a grid, items, and triggers whose rectangles take in walls.
function warmLevel(tiles) {
  let seed = 1;
  const next = () => { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; return seed >>> 8; };
  let side = 1;
  while (side * side < tiles) ++side;
  const out = ['Warm-up', '', String(side * 32), String(side * 32), '*NO_MUSIC', '*NO_BACKGROUND', '4', 'a.png', 'b.png', 'c.png'];
  for (let i = 0; i < tiles; ++i) {
    const k = i % 10, x = (i % side) * 32, y = Math.floor(i / side) * 32;
    if (k < 7) out.push(next() % 8 === 0 ? next() % 7 : 0, 1 + (next() % 3), x, y);
    else if (k < 9) out.push(k === 7 ? 11 + (next() % 28) : 39 + (next() % 5), 0, x + 8, y + 8);
    else {
      const r = next() % 10;
      const sub = r === 0 ? next() % 2 : r === 1 ? 101 + (next() % 300) : r === 2 ? 6 : [3, 4, 5, 7, 8, 501][next() % 6];
      out.push(44 + (next() % 5), sub, x, y, 2, '1.5');
      if (sub === 8) continue;
      const tx = x - 32 + (next() % 16), ty = y - 32 + (next() % 16);
      out.push(tx, ty);
      if (sub !== 7) out.push(tx + 64 + (next() % 32), ty + 48 + (next() % 32));
    }
  }
  return new TextEncoder().encode(out.join('\n') + '\n');
}
function warm() {
  module().then((M) => {
    const bytes = warmLevel(1000);
    const sizer = () => ({ width: 32, height: 32, how: 'decoded (PNG)' });
    const round = () => {
      if (state.warmUp.stopped || state.warmUp.rounds-- <= 0) return;
      const t = performance.now();
      try {
        M.convert(bytes, 'warm.qmt', 'warm.map', sizer);
        M.check('warm.qmt', bytes, '', sizer);
        state.warmUp.done++;
        state.warmUp.ms += performance.now() - t;
      } catch (e) {
        state.warmUp.stopped = true;  // a module that failed here is started afresh by the first run
        state.modulePromise = null;
        return;
      }
      setTimeout(round, 0);  // the page's messages come first
    };
    // Files given at once (a drop on the page as it opens) are not held up.
    setTimeout(round, 400);
  }, () => {});
}

// The module compiles while the page waits for files.
warm();

// An edit of a level's text: checked, converted and drawn again. Edits
// that come while one is being done are passed over for the latest.
async function edit(m) {
  if (state.latestEdit.get(m.index) !== m.seq) return;
  const r = state.results[m.index];
  if (!r || !r.original) return;
  const t = performance.now();
  const bytes = editedBytes(r.original, m.text);
  await doLevel(m.index, r.path, bytes);
  if (state.latestEdit.get(m.index) !== m.seq) return;
  post('edited', { index: m.index, seq: m.seq, worker: performance.now() - t });
  await view(m.index, m.hidden, m.seq);
}

// One message at a time, in order.
self.onmessage = (ev) => {
  const m = ev.data;
  // The channel between this worker and its helper, from the page.
  if (m.type === 'helper') { connect(m.port); return; }
  if (m.type === 'serve') { serve(m.port); return; }
  if (m.type === 'helper-lost') { loseHelper(); return; }
  // A decode the page did for us answers a level in progress: not queued.
  if (m.type === 'decoded') {
    const ok = state.decodes.waiting.get(m.id);
    state.decodes.waiting.delete(m.id);
    if (ok) ok(m);
    return;
  }
  if (m.type === 'edit') state.latestEdit.set(m.index, m.seq);
  state.warmUp.stopped = true;
  state.queue = state.queue.then(async () => {
    try {
      if (m.type === 'load') await load(m.files);
      else if (m.type === 'edit') await edit(m);
      else if (m.type === 'view') await view(m.index, m.hidden);
      else if (m.type === 'zip') { await module(); zip(); }
    } catch (e) {
      post('failed', { text: String(e && e.message || e) });
    }
  });
};
