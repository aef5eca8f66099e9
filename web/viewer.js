// vokkrender's SVG viewer: zoom, pan, selection and layers, in the
// picture's own coordinates, with no network and nothing outside the SVG.
// The SVG runs it on itself (vokkrender writes the call after this text);
// the browser page runs it on the SVG it shows, with HOST saying how:
// keys, the element whose keys it takes; ui false, no controls of its own;
// selected(el), told of each selection; zoomed(scale), told of the screen
// pixels a picture pixel takes after each change. What the page drives is
// returned.
function vokkViewer(svg, host) {
  host = host || {};
  // The zoom's limits, from the picture fitted to its box.
  var MINZOOM = 0.25, MAXZOOM = 256;
  var alone = svg === document.documentElement;
  var view = svg.querySelector('.view');
  var W = +svg.getAttribute('data-width'), H = +svg.getAttribute('data-height');
  var k = 1, tx = 0, ty = 0;
  var XH = 'http://www.w3.org/1999/xhtml', NS = 'http://www.w3.org/2000/svg';
  // By id, never through a selector: a fragment is text, not a query.
  function byId(id) {
    if (!id) return null;
    var el = svg.getElementById ? svg.getElementById(id) : document.getElementById(id);
    return el && svg.contains(el) ? el : null;
  }
  function apply() {
    view.setAttribute('transform', 'matrix(' + k + ' 0 0 ' + k + ' ' + tx + ' ' + ty + ')');
    lod();
    var m = host.zoomed && svg.getScreenCTM();
    if (m) host.zoomed(k * m.a);
  }
  // Glyphs of small triggers (class zN) show once a picture pixel is 2^N
  // screen pixels or more.
  function lod() {
    var m = svg.getScreenCTM(), level = m ? Math.floor(Math.log2(k * m.a) + 1e-9) : 0;
    for (var n = 1; n <= 8; n++) svg.classList.toggle('z' + n, n <= level);
  }
  function zoomAt(x, y, f) {
    var nk = Math.min(MAXZOOM, Math.max(MINZOOM, k * f));
    f = nk / k; tx = x - (x - tx) * f; ty = y - (y - ty) * f; k = nk; apply();
  }
  function reset() { k = 1; tx = 0; ty = 0; apply(); }
  // A picture pixel to a screen pixel, the picture's corner at the box's.
  function actualSize() {
    var m = svg.getScreenCTM(), r = svg.getBoundingClientRect();
    if (!m || !m.a) return;
    k = 1 / m.a; tx = (r.left - m.e) / m.a; ty = (r.top - m.f) / m.d;
    apply();
  }
  function pan(dx, dy) { tx += dx; ty += dy; apply(); }
  // Client pixels to the picture's own coordinates (before zoom and pan).
  function local(cx, cy) {
    var p = svg.createSVGPoint(); p.x = cx; p.y = cy;
    return p.matrixTransform(svg.getScreenCTM().inverse());
  }
  function perPixel() { return 1 / svg.getScreenCTM().a; }

  // Selection: the element, what it acts on and what acts on it, its links.
  var info, selected = null;
  function related(el, hl, on) {
    var id = el.id, links = svg.querySelectorAll('.link');
    var t = byId(el.getAttribute('data-target'));
    if (t) t.classList.add(hl);
    if (/^s\d+$/.test(id)) { var src = byId('t' + id.slice(1)); if (src) src.classList.add(hl); }
    for (var i = 0; i < links.length; i++) {
      var l = links[i];
      if (l.getAttribute('data-trigger') === id || l.getAttribute('data-target') === id) {
        l.classList.add(on);
        var s = byId(l.getAttribute('data-trigger'));
        if (s && s !== el) s.classList.add(hl);
      }
    }
  }
  function clear(cls) {
    cls.forEach(function (c) {
      var all = svg.querySelectorAll('.' + c);
      for (var i = 0; i < all.length; i++) all[i].classList.remove(c);
    });
  }
  function text(el) {
    var t = el.querySelector('title');
    var s = t ? t.textContent : el.id;
    var target = byId(el.getAttribute('data-target'));
    var kind = target && target.getAttribute('data-kind');
    var tt = target && target.querySelector('title');
    // A panel by its kind ("acts on the door, panel 8 ..."); a switch's
    // area by what it takes in, which its own line names.
    if (tt) s += '\nacts on ' + (kind ? 'the ' + kind + ', ' : '') + tt.textContent.split('\n')[0];
    return s;
  }
  function select(el) {
    clear(['sel', 'hls', 'ons']);
    selected = el;
    svg.classList.toggle('some', !!el);
    if (!el) { if (info) info.style.display = 'none'; return; }
    el.classList.add('sel');
    related(el, 'hls', 'ons');
    if (info) { info.textContent = text(el); info.style.display = 'block'; }
    if (host.selected) host.selected(el);
  }
  function record(node) {
    for (var n = node; n && n !== svg; n = n.parentNode) {
      if (n.classList && n.classList.contains('link')) return byId(n.getAttribute('data-trigger'));
      if (n.id && n.id !== 'backdrop') return n;
    }
    return null;
  }
  svg.vokkSelect = function (id) { select(byId(id)); };
  // Zooms to a record and centres it, at least 1/8 of the window and at
  // most a quarter of it wide or high.
  function show(el) {
    var r = el.getBoundingClientRect();
    if (!r.width && !r.height) return;
    var a = local(r.left, r.top), b = local(r.right, r.bottom);
    var x0 = (a.x - tx) / k, y0 = (a.y - ty) / k, x1 = (b.x - tx) / k, y1 = (b.y - ty) / k;
    var w = Math.max(x1 - x0, 1e-6), h = Math.max(y1 - y0, 1e-6);
    k = Math.min(MAXZOOM, Math.max(1, Math.min(W / w, H / h) / 4));
    tx = W / 2 - (x0 + x1) / 2 * k; ty = H / 2 - (y0 + y1) / 2 * k;
    apply();
  }
  // Moves the picture, at its zoom, to centre a record that is out of sight.
  function reveal(el) {
    var b = svg.getBoundingClientRect(), r = el.getBoundingClientRect();
    if (r.right >= b.left && r.left <= b.right && r.bottom >= b.top && r.top <= b.bottom) return;
    var u = perPixel();
    tx += (b.left + b.width / 2 - (r.left + r.width / 2)) * u;
    ty += (b.top + b.height / 2 - (r.top + r.height / 2)) * u;
    apply();
  }
  // A record named after '#' in the address is selected, zoomed to and
  // centred, on load and whenever the fragment changes: a link can point
  // at one record.
  function fromAddress() {
    var id = null;
    try { id = location.hash ? decodeURIComponent(location.hash.slice(1)) : null; } catch (e) { id = null; }
    var named = byId(id);
    if (!named) return;
    select(named);
    show(named);
  }
  // A click names the record in the address (a file of its own only: a
  // page that inlines the picture keeps its own address).
  function name(el) {
    if (!alone || !el || !el.id) return;
    try { history.replaceState(null, '', '#' + encodeURIComponent(el.id)); } catch (e) { /* no history here */ }
  }
  // What a click at a point picks: the smallest record there, then a link's
  // trigger, then the map's header.
  function pick(x, y, fallback) {
    var all = document.elementsFromPoint ? document.elementsFromPoint(x, y) : [fallback];
    var best = null, area = Infinity, link = null, header = null;
    for (var i = 0; i < all.length; i++) {
      var n = all[i];
      if (!svg.contains(n) || (ui && ui.contains(n))) continue;
      var l = n.closest ? n.closest('.link') : null;
      if (l && svg.contains(l)) { if (!link) link = byId(l.getAttribute('data-trigger')); continue; }
      var el = record(n);
      if (!el) continue;
      if (el.id === 'header') { header = el; continue; }
      var r = el.getBoundingClientRect(), s = r.width * r.height;
      if (s < area) { area = s; best = el; }
    }
    return best || link || header;
  }
  svg.vokkReset = reset;

  // Hover: the links and target of what the pointer is on.
  svg.addEventListener('mouseover', function (ev) {
    var el = record(ev.target);
    if (el) related(el, 'hl', 'on');
  });
  svg.addEventListener('mouseout', function () { clear(['hl', 'on']); });

  // Drag to pan; a press that does not move is a click.
  var down = null;
  svg.addEventListener('pointerdown', function (ev) {
    if (ev.button !== 0 || (ui && ui.contains(ev.target))) return;
    down = {x: ev.clientX, y: ev.clientY, tx: tx, ty: ty, moved: false, target: ev.target};
  });
  svg.addEventListener('pointermove', function (ev) {
    if (!down) return;
    var dx = ev.clientX - down.x, dy = ev.clientY - down.y;
    if (Math.abs(dx) + Math.abs(dy) > 3) down.moved = true;
    if (down.moved) { var u = perPixel(); tx = down.tx + dx * u; ty = down.ty + dy * u; apply(); }
  });
  svg.addEventListener('pointerup', function (ev) {
    if (down && !down.moved) {
      var el = pick(ev.clientX, ev.clientY, down.target);
      select(el);
      name(el);
    }
    down = null;
  });
  svg.addEventListener('wheel', function (ev) {
    ev.preventDefault();
    var p = local(ev.clientX, ev.clientY);
    zoomAt(p.x, p.y, ev.deltaY < 0 ? 1.25 : 0.8);
  }, {passive: false});
  var keys = host.keys || (alone ? document : svg);
  if (keys === svg) svg.setAttribute('tabindex', '0');
  keys.addEventListener('keydown', function onKey(ev) {
    // A picture shown no more lets go of the page's keys (and of itself).
    if (!svg.isConnected) { keys.removeEventListener('keydown', onKey); return; }
    // The browser's own shortcuts (Ctrl + zooms the page) stay the browser's.
    if (ev.ctrlKey || ev.metaKey || ev.altKey) return;
    var step = Math.max(W, H) / 10, c = ev.key;
    if (c === '+' || c === '=') zoomAt(W / 2, H / 2, 1.25);
    else if (c === '-' || c === '_') zoomAt(W / 2, H / 2, 0.8);
    else if (c === 'ArrowLeft') pan(step, 0);
    else if (c === 'ArrowRight') pan(-step, 0);
    else if (c === 'ArrowUp') pan(0, step);
    else if (c === 'ArrowDown') pan(0, -step);
    else if (c === '0' || c === 'Home') reset();
    else if (c === '1') actualSize();
    else if (c === 'Escape') select(null);
    else return;
    ev.preventDefault();
  });

  function resized() {
    if (!svg.isConnected) { window.removeEventListener('resize', resized); return; }
    if (ui) place();
    lod();
  }
  window.addEventListener('resize', resized);
  var api = {
    zoomBy: function (f) { zoomAt(W / 2, H / 2, f); }, reset: reset, actualSize: actualSize,
    select: function (el) { select(el && svg.contains(el) ? el : null); }, reveal: reveal,
    state: function () { return {k: k, tx: tx, ty: ty}; },
    restore: function (s) { k = s.k; tx = s.tx; ty = s.ty; apply(); }
  };
  if (host.ui === false) { apply(); return api; }

  // The controls, in screen pixels whatever the zoom: layers, zoom, reset,
  // and the selected record's line.
  var ui = document.createElementNS(NS, 'foreignObject');
  ui.setAttribute('class', 'ui');
  var wrap = document.createElementNS(XH, 'div');
  wrap.setAttribute('style', 'display:flex;flex-direction:column;align-items:flex-end;pointer-events:none;width:100%;height:100%');
  var bar = document.createElementNS(XH, 'div');
  bar.setAttribute('class', 'box bar');
  (svg.getAttribute('data-layers') || '').split(' ').forEach(function (name) {
    if (!name) return;
    var label = document.createElementNS(XH, 'label');
    var box = document.createElementNS(XH, 'input');
    box.setAttribute('type', 'checkbox');
    box.checked = true;
    box.setAttribute('data-layer', name);
    box.addEventListener('change', function () { svg.classList.toggle('hide-' + name, !box.checked); });
    label.appendChild(box);
    label.appendChild(document.createTextNode(name));
    bar.appendChild(label);
  });
  [['+', function () { zoomAt(W / 2, H / 2, 1.25); }], ['\u2212', function () { zoomAt(W / 2, H / 2, 0.8); }],
   ['reset', reset]].forEach(function (b) {
    var e = document.createElementNS(XH, 'button');
    e.setAttribute('type', 'button');
    e.setAttribute('data-act', b[0]);
    e.textContent = b[0];
    e.addEventListener('click', b[1]);
    bar.appendChild(e);
  });
  info = document.createElementNS(XH, 'div');
  info.setAttribute('class', 'box info');
  info.style.display = 'none';
  wrap.appendChild(bar);
  wrap.appendChild(info);
  ui.appendChild(wrap);
  svg.appendChild(ui);
  function place() {
    var m = svg.getScreenCTM(), r = svg.getBoundingClientRect();
    if (!m || !r.width) return;
    var w = Math.min(r.width, 420);
    ui.setAttribute('width', w);
    ui.setAttribute('height', r.height);
    ui.setAttribute('transform', 'matrix(' + 1 / m.a + ' 0 0 ' + 1 / m.d + ' ' +
                    (r.left + r.width - w - m.e) / m.a + ' ' + (r.top - m.f) / m.d + ')');
    ui.style.display = 'block';
  }
  lod();
  place();
  if (alone) window.addEventListener('hashchange', fromAddress);
  fromAddress();
  return api;
}
