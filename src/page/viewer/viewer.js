// The page's viewer: a filter, a sort and a picture viewer over every entry
// of the page's set, whose facts the data file gives. The page's own tables
// stay as they are; results are shown in their place, and with the field
// empty and no order chosen the page is back as it was.
//
// Pages are opened from the disk, so nothing is fetched: the data file is a
// script of its own, in this one's folder, named by this one's
// data-pemtar-data. A set's data is large, in memory above all, so it is
// loaded only on first use: when the field or the order is first used, a
// picture is clicked, or the address asks for a search. The controls are in
// place at once.
(function () {
  'use strict';

  var self = document.currentScript;
  var dataName = self && self.getAttribute('data-pemtar-data');
  if (!dataName || !document.body) return;

  var kColours = ['#0000ff', '#ffff00', '#999999', '#cc0000'];
  var kSorts = {
    'name-asc': '名前順',
    'name-desc': '名前の逆順',
    'size-asc': 'サイズの小さい順',
    'size-desc': 'サイズの大きい順',
    'created-asc': '作成日の古い順',
    'created-desc': '作成日の新しい順',
    'updated-asc': '更新日の古い順',
    'updated-desc': '更新日の新しい順',
    'kind-asc': '種類順',
    'kind-desc': '種類の逆順'
  };
  // The orders by facts of the files' content, offered where the page's
  // data holds those facts.
  var kFactSorts = {
    taken: { 'taken-asc': '撮影日の古い順', 'taken-desc': '撮影日の新しい順' },
    duration: { 'duration-asc': '長さの短い順', 'duration-desc': '長さの長い順' }
  };
  var factSorts = (self && self.getAttribute('data-pemtar-sorts') || '').split(' ');
  for (var f = 0; f < factSorts.length; ++f) {
    var offered = kFactSorts[factSorts[f]];
    for (var key in offered) kSorts[key] = offered[key];
  }
  var kImage = 0;

  var data = null;
  var entries = null;
  var count = 0;
  var batch = 100;
  // Every link of the data is taken from the folder both scripts are in.
  var base = self.src;
  // Where this page's entries start in the set, found by the page's address.
  var pageFirst = 0;
  var waiting = null;
  // Runs `run` once the data is in, loading it on the first call.
  function withData(run) {
    if (data) {
      run();
      return;
    }
    if (waiting) {
      waiting.push(run);
      return;
    }
    waiting = [run];
    var script = document.createElement('script');
    script.charset = 'UTF-8';
    script.src = new URL(dataName, base).href;
    script.onload = function () {
      if (!window.PemtarViewerData) return;
      data = window.PemtarViewerData;
      entries = data.entries;
      count = entries.length;
      batch = data.perPage > 0 ? data.perPage : 100;
      var here = location.href.split('#')[0];
      for (var p = 0; p < data.pages.length; ++p) {
        if (new URL(data.pages[p][0], base).href === here) pageFirst = data.pages[p][1];
      }
      root.setAttribute('data-pv-data', '');
      var runs = waiting;
      waiting = [];
      for (var r = 0; r < runs.length; ++r) runs[r]();
      // The names are made ready for the next search while nothing else runs.
      var idle = window.requestIdleCallback || function (later) { return setTimeout(later, 200); };
      idle(function () { foldedNames(); });
    };
    document.head.appendChild(script);
  }

  // An entry: [folder, name, kind, size, created, updated - created, extra],
  // size -1 when its status was not read; extra holds the link's end when it
  // is not the name ("l"), the whole link ("L"), the thumbnail ("t"), the
  // copy browsers show of a picture they cannot ("v"), and the facts its
  // content told: the day taken as YYYYMMDD ("d"), the size in pixels
  // ("p") and the length in milliseconds ("r").
  function linkOf(i) {
    var e = entries[i];
    var x = e[6];
    var link = x && x.L !== undefined ? x.L : data.folders[e[0]] + (x && x.l !== undefined ? x.l : e[1]);
    return new URL(link, base).href;
  }
  function thumbnailOf(i) {
    var x = entries[i][6];
    return x && x.t ? { src: new URL(x.t[0], base).href, width: x.t[1], height: x.t[2] } : null;
  }
  // What the viewer shows large, and a thumbnail links to.
  function largeOf(i) {
    var x = entries[i][6];
    return x && x.v !== undefined ? new URL(x.v, base).href : linkOf(i);
  }
  // A picture by its name's kind, or by what the file holds.
  function isPicture(i) { return entries[i][2] === kImage || thumbnailOf(i) !== null; }
  function hasStatus(i) { return entries[i][3] >= 0; }
  function createdOf(i) { return hasStatus(i) ? entries[i][4] : -Infinity; }
  function updatedOf(i) { return hasStatus(i) ? entries[i][4] + entries[i][5] : -Infinity; }
  // A fact the entry's content did not tell is NaN.
  function factOf(i, key) {
    var x = entries[i][6];
    return x && x[key] !== undefined ? x[key] : NaN;
  }

  var pageTables = document.querySelectorAll('body > center > table');

  // Full-width and half-width forms are one (NFKC), and so are ASCII letters
  // of either case; other letters keep their case.
  function fold(text) {
    // eslint-disable-next-line no-control-regex
    if (!/[^\u0000-\u007f]/.test(text)) return text.toLowerCase();
    return text.normalize('NFKC').replace(/[A-Z]+/g, function (run) { return run.toLowerCase(); });
  }
  var folded = null;
  function foldedNames() {
    if (!folded) {
      folded = new Array(count);
      for (var i = 0; i < count; ++i) folded[i] = fold(entries[i][1]);
    }
    return folded;
  }
  // Runs of digits compare by their value: file2 before file10.
  var nameKeys = null;
  function nameKeysOf() {
    if (!nameKeys) {
      var names = foldedNames();
      nameKeys = new Array(count);
      for (var i = 0; i < count; ++i) {
        nameKeys[i] = names[i].replace(/[0-9]+/g, function (digits) {
          var value = digits.replace(/^0+(?=[0-9])/, '');
          return '\u0001' + String.fromCharCode(0x21 + value.length) + value;
        });
      }
    }
    return nameKeys;
  }
  // Each order sorts numbers: a name's rank among the names, shared by
  // equal names, stands for the name.
  var nameRanks = null;
  function nameRanksOf() {
    if (!nameRanks) {
      var keys = nameKeysOf();
      var byName = new Array(count);
      for (var i = 0; i < count; ++i) byName[i] = i;
      byName.sort(function (a, b) { return keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : a - b; });
      nameRanks = new Float64Array(count);
      for (var k = 1; k < count; ++k) {
        nameRanks[byName[k]] = keys[byName[k]] === keys[byName[k - 1]] ? nameRanks[byName[k - 1]] : k;
      }
    }
    return nameRanks;
  }
  function keysOf(field) {
    if (field === 'name') return nameRanksOf();
    var keys = new Float64Array(count);
    if (field === 'taken' || field === 'duration') {
      var key = field === 'taken' ? 'd' : 'r';
      for (var j = 0; j < count; ++j) keys[j] = factOf(j, key);
      return keys;
    }
    var ranks = field === 'kind' ? nameRanksOf() : null;
    for (var i = 0; i < count; ++i) {
      var e = entries[i];
      keys[i] = field === 'size' ? e[3] : field === 'created' ? createdOf(i) : field === 'updated' ? updatedOf(i)
        : e[2] * count + ranks[i];
    }
    return keys;
  }
  var orders = {};
  // The whole set in an order; ties keep the set's order either way.
  function orderOf(sort) {
    if (!sort) return null;
    if (!orders[sort]) {
      var parts = sort.split('-');
      var keys = keysOf(parts[0]);
      var order = new Uint32Array(count);
      for (var i = 0; i < count; ++i) order[i] = i;
      var sign = parts[1] === 'desc' ? -1 : 1;
      // An entry without the fact has nothing to be placed by, so it comes
      // after those that have it, whichever way.
      var unknownLast = function (a, b) {
        var ka = keys[a];
        var kb = keys[b];
        if (ka !== ka || kb !== kb) return (ka !== ka) - (kb !== kb) || a - b;
        return sign * (ka - kb) || a - b;
      };
      order.sort(kFactSorts[parts[0]] ? unknownLast : sign < 0
        ? function (a, b) { return keys[b] - keys[a] || a - b; }
        : function (a, b) { return keys[a] - keys[b] || a - b; });
      orders[sort] = order;
    }
    return orders[sort];
  }

  function dayOf(seconds) {
    var days = data.days;
    var low = 0;
    var high = days.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (days[middle][0] <= seconds) low = middle;
      else high = middle - 1;
    }
    return days.length ? days[low][1] : '';
  }
  function grouped(number) { return String(number).replace(/\B(?=(\d{3})+(?!\d))/g, ','); }
  function padded(number, digits) { return String(number).padStart(digits, '0'); }
  function dayTaken(day) {
    return padded(Math.floor(day / 10000), 4) + '/' + padded(Math.floor(day / 100) % 100, 2) + '/' + padded(day % 100, 2);
  }
  // Seconds are cut, as players count them.
  function length(milliseconds) {
    var seconds = Math.floor(milliseconds / 1000);
    var hours = Math.floor(seconds / 3600);
    var minutes = Math.floor(seconds / 60) % 60;
    return (hours > 0 ? hours + ':' + padded(minutes, 2) : String(minutes)) + ':' + padded(seconds % 60, 2);
  }

  function element(name, attributes, text) {
    var made = document.createElement(name);
    for (var key in attributes) made.setAttribute(key, attributes[key]);
    if (text !== undefined) made.textContent = text;
    return made;
  }

  // An entry as the page shows it.
  function cellRow(tbody, span) {
    var row = tbody.appendChild(element('tr'));
    return row.appendChild(element('td', { bgcolor: '#ffffff', align: 'center', colspan: span }));
  }
  // The texts of the entry's info row, in the page's order.
  function infoTexts(i) {
    var e = entries[i];
    var details = data.details;
    var texts = [];
    if (hasStatus(i)) {
      if (details[0]) texts.push(data.texts[2] + Math.floor((e[3] + 999) / 1000) + 'k');
      if (details[1]) texts.push(data.texts[3] + dayOf(createdOf(i)));
      if (details[2]) texts.push(data.texts[4] + dayOf(updatedOf(i)));
    }
    var x = e[6] || {};
    if (details[3] && x.d !== undefined) texts.push(data.texts[5] + dayTaken(x.d));
    if (details[4] && x.p) texts.push(data.texts[6] + x.p[0] + data.texts[7] + x.p[1]);
    if (details[5] && x.r !== undefined) texts.push(data.texts[8] + length(x.r));
    return texts;
  }
  function entryTable(i) {
    var e = entries[i];
    var link = linkOf(i);
    var center = element('center');
    var table = center.appendChild(element('table', { border: '1', bgcolor: kColours[e[2]] }));
    table.setAttribute('data-entry', String(i));
    var tbody = table.appendChild(element('tbody'));
    var texts = infoTexts(i);
    // As on the page: the upper rows span the info row once a fact may show.
    var details = data.details;
    var span = details[3] || details[4] || details[5] ? String(Math.max(texts.length, 1)) : '3';
    var first = cellRow(tbody, span);
    var thumbnail = thumbnailOf(i);
    if (thumbnail) {
      var a = first.appendChild(element('a', { href: largeOf(i) }));
      a.appendChild(element('img', {
        src: thumbnail.src, width: thumbnail.width, height: thumbnail.height, border: '0', alt: '', loading: 'lazy'
      }));
    } else if (e[2] === kImage) {
      first.appendChild(pictureControl(element('img', { src: link, border: '0', loading: 'lazy' }), e[1]));
    } else {
      var played = (e[6] || {}).m;
      var heard = (e[6] || {}).a;
      if (played) {
        first.appendChild(element('video', {
          controls: '', preload: 'none', poster: new URL(played[1], base).href, width: played[2], height: played[3],
          src: new URL(played[0], base).href
        }));
        first.appendChild(element('br'));
      } else if (heard) {
        first.appendChild(element('audio', { controls: '', preload: 'none', src: new URL(heard, base).href }));
        first.appendChild(element('br'));
      }
      first.appendChild(element('a', { href: link }, e[2] === 3 ? data.texts[1] : data.texts[0]));
    }
    if (data.names !== 2) {
      var shown = data.names === 1 ? data.paths[e[0]] + e[1] : e[1];
      cellRow(tbody, span).appendChild(element('a', { href: link }, shown));
    }
    if (texts.length) {
      var row = tbody.appendChild(element('tr'));
      for (var t = 0; t < texts.length; ++t) {
        row.appendChild(element('td', { bgcolor: '#ffffff', align: 'center' }, texts[t]));
      }
    }
    center.appendChild(element('br'));
    return center;
  }

  // A picture without a link of its own is made a button, so the keyboard
  // reaches the viewer too.
  function pictureControl(img, name) {
    img.setAttribute('tabindex', '0');
    img.setAttribute('role', 'button');
    img.setAttribute('aria-label', name);
    return img;
  }

  var root = document.documentElement;
  var bar = element('div', { 'class': 'pv pv-bar', role: 'search' });
  var searchLabel = bar.appendChild(element('label', { 'for': 'pv-q', 'class': 'pv-hidden' }, 'ファイル名で絞り込む'));
  var field = bar.appendChild(element('input', {
    type: 'search', id: 'pv-q', placeholder: 'ファイル名で絞り込む（/）', autocomplete: 'off', spellcheck: 'false'
  }));
  bar.appendChild(element('label', { 'for': 'pv-sort' }, '並べ替え'));
  var select = bar.appendChild(element('select', { id: 'pv-sort' }));
  for (var value in kSorts) select.appendChild(element('option', { value: value }, kSorts[value]));
  var status = bar.appendChild(element('span', { 'class': 'pv-count', role: 'status', 'aria-live': 'polite' }));
  var results = element('div', { 'class': 'pv pv-results' });
  var more = element('button', { type: 'button', 'class': 'pv pv-more' });
  void searchLabel;
  document.body.insertBefore(results, document.body.firstChild);
  document.body.insertBefore(bar, results);
  document.body.appendChild(more);
  more.hidden = true;

  var state = { q: '', sort: '' };
  var shownList = null;  // the entries shown in the results, in order
  var shownCount = 0;

  function matching() {
    var order = orderOf(state.sort);
    var query = fold(state.q);
    var list = [];
    if (!query) {
      if (order) return order;
      for (var i = 0; i < count; ++i) list.push(i);
      return list;
    }
    var names = foldedNames();
    for (var k = 0; k < count; ++k) {
      var index = order ? order[k] : k;
      if (names[index].indexOf(query) >= 0) list.push(index);
    }
    return list;
  }

  function showMore() {
    var end = Math.min(shownList.length, shownCount + batch);
    var part = document.createDocumentFragment();
    for (; shownCount < end; ++shownCount) part.appendChild(entryTable(shownList[shownCount]));
    results.appendChild(part);
    var left = shownList.length - shownCount;
    more.hidden = left <= 0;
    more.textContent = 'さらに表示（残り' + grouped(left) + '件）';
  }

  function render() {
    var active = state.q !== '' || state.sort !== '';
    root.classList.toggle('pv-showing', active);
    results.textContent = '';
    shownCount = 0;
    if (!active) {
      shownList = null;
      more.hidden = true;
      status.textContent = '';
      return;
    }
    shownList = matching();
    status.textContent = state.q !== ''
      ? grouped(count) + '件中 ' + grouped(shownList.length) + '件が一致'
      : grouped(count) + '件';
    showMore();
  }

  function stateOfAddress() {
    var params = new URLSearchParams(location.hash.replace(/^#/, ''));
    var sort = params.get('sort') || '';
    return { q: params.get('q') || '', sort: kSorts[sort] ? sort : '' };
  }
  function addressOf(next) {
    var params = new URLSearchParams();
    if (next.q) params.set('q', next.q);
    if (next.sort) params.set('sort', next.sort);
    return '#' + params.toString();
  }
  function showState(next) {
    state = next;
    if (field.value !== next.q) field.value = next.q;
    if (next.sort) select.value = next.sort;
    else select.selectedIndex = -1;
    render();
  }
  // A new search or a new order is a step Back returns from; the keys of
  // one search replace each other.
  function changeState(next, bNewStep) {
    state = next;
    render();
    var address = addressOf(next);
    if (address === addressOf(stateOfAddress())) return;
    if (bNewStep) location.hash = address;
    else location.replace(address);
  }

  field.addEventListener('input', function () {
    withData(function () {
      if (field.value !== state.q) changeState({ q: field.value, sort: state.sort }, state.q === '' && field.value !== '');
    });
  });
  select.addEventListener('change', function () {
    withData(function () { changeState({ q: state.q, sort: select.value }, true); });
  });
  // Reaching for a control is the first use: the data is then on its way.
  var prepare = function () { withData(function () {}); };
  field.addEventListener('focus', prepare);
  select.addEventListener('focus', prepare);
  select.addEventListener('pointerdown', prepare);
  more.addEventListener('click', function () { if (shownList) showMore(); });
  window.addEventListener('hashchange', function () {
    var next = stateOfAddress();
    if (next.q !== state.q || next.sort !== state.sort) withData(function () { showState(next); });
  });

  // The pictures of the page that have no link of their own: the page shows
  // a picture so in its table's first row, and names it in the second.
  for (var t = 0; t < pageTables.length; ++t) {
    var rows = pageTables[t].rows;
    var img = rows[0] && rows[0].cells[0] && rows[0].cells[0].querySelector('img');
    if (!img || img.closest('a') || pageTables[t].getAttribute('bgcolor') !== kColours[kImage]) continue;
    var named = rows[1] && rows[1].cells.length === 1 ? rows[1].cells[0].textContent : '';
    pictureControl(img, named || decodeURIComponent(img.src.split('/').pop()));
  }

  function entryOfPicture(target) {
    var img = target.closest('img') || (target.closest('a') && target.closest('a').querySelector('img'));
    if (!img) return -1;
    var table = img.closest('table');
    if (!table) return -1;
    var index = -1;
    if (table.hasAttribute('data-entry')) index = Number(table.getAttribute('data-entry'));
    else {
      var at = Array.prototype.indexOf.call(pageTables, table);
      if (at >= 0 && table.rows[0] && table.rows[0].contains(img)) index = pageFirst + at;
    }
    return index >= 0 && index < count && isPicture(index) ? index : -1;
  }

  var dialog = element('div', { 'class': 'pv pv-dialog', role: 'dialog', 'aria-modal': 'true',
    'aria-labelledby': 'pv-caption' });
  var closeButton = dialog.appendChild(element('button', { type: 'button', 'class': 'pv-close', 'aria-label': '閉じる' }, '×'));
  var previous = dialog.appendChild(element('button', { type: 'button', 'class': 'pv-previous', 'aria-label': '前の画像' }, '‹'));
  var picture = dialog.appendChild(element('img', { 'class': 'pv-picture', alt: '' }));
  var next = dialog.appendChild(element('button', { type: 'button', 'class': 'pv-next', 'aria-label': '次の画像' }, '›'));
  var caption = dialog.appendChild(element('div', { 'class': 'pv-caption', id: 'pv-caption' }));
  var captionName = caption.appendChild(element('span', { 'class': 'pv-name' }));
  var captionPosition = caption.appendChild(element('span', { 'class': 'pv-position' }));
  dialog.hidden = true;
  document.body.appendChild(dialog);

  var pictures = null;  // the pictures of the whole set, in the order shown
  var at = 0;
  var opener = null;

  function showPicture() {
    var index = pictures[at];
    picture.src = largeOf(index);
    picture.alt = entries[index][1];
    captionName.textContent = entries[index][1];
    captionPosition.textContent = (at + 1) + ' / ' + pictures.length;
    previous.disabled = at === 0;
    next.disabled = at === pictures.length - 1;
    // The neighbours are loaded ahead, so a step shows at once.
    if (at + 1 < pictures.length) new Image().src = largeOf(pictures[at + 1]);
    if (at > 0) new Image().src = largeOf(pictures[at - 1]);
  }
  function openViewer(index, from) {
    var list = shownList;
    if (!list) {
      list = [];
      for (var i = 0; i < count; ++i) list.push(i);
    }
    pictures = Array.prototype.filter.call(list, isPicture);
    at = Math.max(0, pictures.indexOf(index));
    opener = from;
    dialog.hidden = false;
    root.classList.add('pv-viewing');
    showPicture();
    closeButton.focus();
  }
  function closeViewer() {
    dialog.hidden = true;
    root.classList.remove('pv-viewing');
    picture.removeAttribute('src');
    if (opener && opener.focus) opener.focus();
    opener = null;
  }
  function step(by) {
    var to = at + by;
    if (to < 0 || to >= pictures.length) return;
    at = to;
    showPicture();
  }

  // A picture of a table, found from the page alone: the data may not be in
  // yet. A picture without a link is the original itself; a linked one is a
  // thumbnail, also of a file whose name is of another kind.
  function pictureAt(target) {
    var img = target.closest('img') || (target.closest('a') && target.closest('a').querySelector('img'));
    var table = img && img.closest('table');
    if (!table || (table.getAttribute('bgcolor') !== kColours[kImage] && !img.closest('a')) || !table.rows[0] ||
        !table.rows[0].contains(img)) return null;
    return img;
  }
  document.addEventListener('click', function (event) {
    if (!dialog.hidden || event.button !== 0) return;
    var target = event.target;
    var img = pictureAt(target);
    if (!img) return;
    var inLink = target.closest('a');
    if (event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) {
      // A linked thumbnail does this itself.
      if (!inLink) window.open(img.src, '_blank');
      return;
    }
    event.preventDefault();
    withData(function () {
      var index = entryOfPicture(target);
      if (index >= 0) openViewer(index, inLink || img);
      else if (inLink) location.href = inLink.href;
    });
  });
  document.addEventListener('auxclick', function (event) {
    if (event.button !== 1 || event.target.closest('a')) return;
    var img = pictureAt(event.target);
    if (img) window.open(img.src, '_blank');
  });
  dialog.addEventListener('click', function (event) {
    if (event.target === dialog || event.target === caption) closeViewer();
  });
  closeButton.addEventListener('click', closeViewer);
  previous.addEventListener('click', function () { step(-1); });
  next.addEventListener('click', function () { step(1); });

  var touch = null;
  dialog.addEventListener('touchstart', function (event) {
    touch = event.touches.length === 1 ? { x: event.touches[0].clientX, y: event.touches[0].clientY } : null;
  }, { passive: true });
  dialog.addEventListener('touchend', function (event) {
    if (!touch || event.changedTouches.length !== 1) return;
    var dx = event.changedTouches[0].clientX - touch.x;
    var dy = event.changedTouches[0].clientY - touch.y;
    touch = null;
    if (Math.abs(dx) > 40 && Math.abs(dx) > Math.abs(dy)) step(dx < 0 ? 1 : -1);
  });

  document.addEventListener('keydown', function (event) {
    if (!dialog.hidden) {
      if (event.key === 'Escape') closeViewer();
      else if (event.key === 'ArrowLeft') step(-1);
      else if (event.key === 'ArrowRight') step(1);
      else if (event.key === 'Tab') {
        // The focus stays in the dialog while it is open.
        var stops = [closeButton, previous, next].filter(function (b) { return !b.disabled; });
        var from = stops.indexOf(document.activeElement);
        var to = (from + (event.shiftKey ? stops.length - 1 : 1)) % stops.length;
        stops[from < 0 ? 0 : to].focus();
      } else return;
      event.preventDefault();
      return;
    }
    var target = event.target;
    var typing = target.closest && target.closest('input, textarea, select, [contenteditable]');
    if (event.key === '/' && !typing && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      field.focus();
      field.select();
    } else if ((event.key === 'Enter' || event.key === ' ') && target.getAttribute &&
               target.getAttribute('role') === 'button' && target.tagName === 'IMG') {
      if (pictureAt(target)) {
        event.preventDefault();
        withData(function () {
          var index = entryOfPicture(target);
          if (index >= 0) openViewer(index, target);
        });
      }
    }
  });

  var asked = stateOfAddress();
  if (asked.q || asked.sort) withData(function () { showState(asked); });
  else showState(asked);
  root.setAttribute('data-pv-ready', '');
})();
