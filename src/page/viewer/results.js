  // The results: entries drawn as the page draws them, a page's worth at a
  // time, in the bar's place of the page's own tables.
  function dayOf(seconds) {
    var days = data.days;
    var low = 0;
    var high = days.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (days[middle][kDay.start] <= seconds) low = middle;
      else high = middle - 1;
    }
    return days.length ? days[low][kDay.text] : '';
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
    var words = data.texts;
    var texts = [];
    if (hasStatus(i)) {
      if (details[kDetail.size]) texts.push(words[kText.size] + Math.floor((e[kEntry.size] + 999) / 1000) + 'k');
      if (details[kDetail.created]) texts.push(words[kText.created] + dayOf(createdOf(i)));
      if (details[kDetail.updated]) texts.push(words[kText.updated] + dayOf(updatedOf(i)));
    }
    var x = e[kEntry.extra] || {};
    var taken = x[kExtra.taken];
    var pixels = x[kExtra.pixels];
    var duration = x[kExtra.duration];
    if (details[kDetail.taken] && taken !== undefined) texts.push(words[kText.taken] + dayTaken(taken));
    if (details[kDetail.dimensions] && pixels) {
      texts.push(words[kText.dimensions] + pixels[kPixels.width] + words[kText.dimensionsBy] + pixels[kPixels.height]);
    }
    if (details[kDetail.duration] && duration !== undefined) texts.push(words[kText.duration] + length(duration));
    return texts;
  }
  function entryTable(i) {
    var e = entries[i];
    var link = linkOf(i);
    var center = element('center');
    var table = center.appendChild(element('table', { border: '1', bgcolor: kColours[e[kEntry.kind]] }));
    table.setAttribute('data-entry', String(i));
    var tbody = table.appendChild(element('tbody'));
    var texts = infoTexts(i);
    // As on the page: the upper rows span the info row once a fact may show.
    var details = data.details;
    var span = details[kDetail.taken] || details[kDetail.dimensions] || details[kDetail.duration]
      ? String(Math.max(texts.length, 1)) : '3';
    var first = cellRow(tbody, span);
    var thumbnail = thumbnailOf(i);
    if (thumbnail) {
      var a = first.appendChild(element('a', { href: largeOf(i) }));
      a.appendChild(element('img', {
        src: thumbnail.src, width: thumbnail.width, height: thumbnail.height, border: '0', alt: '', loading: 'lazy'
      }));
    } else if (e[kEntry.kind] === kKind.image) {
      first.appendChild(pictureControl(element('img', { src: link, border: '0', loading: 'lazy' }), e[kEntry.name]));
    } else {
      var x = e[kEntry.extra] || {};
      var played = x[kExtra.video];
      var heard = x[kExtra.sound];
      if (played) {
        first.appendChild(element('video', {
          controls: '', preload: 'none', poster: new URL(played[kVideo.poster], base).href,
          width: played[kVideo.width], height: played[kVideo.height], src: new URL(played[kVideo.src], base).href
        }));
        first.appendChild(element('br'));
      } else if (heard) {
        first.appendChild(element('audio', { controls: '', preload: 'none', src: new URL(heard, base).href }));
        first.appendChild(element('br'));
      }
      first.appendChild(element('a', { href: link },
        e[kEntry.kind] === kKind.other ? data.texts[kText.open] : data.texts[kText.play]));
    }
    if (data.names !== 2) {
      var shown = data.names === 1 ? data.paths[e[kEntry.folder]] + e[kEntry.name] : e[kEntry.name];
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
  // Where the set has a page per folder, a result's folder links the
  // folder's page: the page of the set it is on.
  function albumPageOf(i) {
    var pages = data.pages;
    var low = 0;
    var high = pages.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (pages[middle][kPage.first] <= i) low = middle;
      else high = middle - 1;
    }
    return new URL(pages[low][kPage.link], base).href;
  }

  // A picture without a link of its own is made a button, so the keyboard
  // reaches the viewer too.
  function pictureControl(img, name) {
    img.setAttribute('tabindex', '0');
    img.setAttribute('role', 'button');
    img.setAttribute('aria-label', name);
    return img;
  }

  // Kept in the browser, so a choice holds on every page: reading and
  // writing may both be refused, as for a page opened from the disk.
  function stored(key) {
    try { return window.localStorage.getItem(key); } catch (error) { return null; }
  }
  function store(key, value) {
    try { window.localStorage.setItem(key, value); } catch (error) { /* kept for this page only */ }
  }

  var root = document.documentElement;
  var bar = element('div', { 'class': 'pv pv-bar', role: 'search' });
  var searchLabel = bar.appendChild(element('label', { 'for': 'pv-q', 'class': 'pv-hidden' }, 'ファイル名で絞り込む'));
  var field = bar.appendChild(element('input', {
    type: 'search', id: 'pv-q', placeholder: 'ファイル名で絞り込む（/）', autocomplete: 'off', spellcheck: 'false'
  }));
  bar.appendChild(element('label', { 'for': 'pv-sort', 'class': 'pv-sort-label' }, '並べ替え'));
  var select = bar.appendChild(element('select', { id: 'pv-sort' }));
  select.appendChild(element('option', { value: '' }, 'ページの順'));
  for (var value in kSorts) select.appendChild(element('option', { value: value }, kSorts[value]));
  var kViews = knownValues({ list: '一覧', grid: 'グリッド' });
  var viewGroup = bar.appendChild(element('span', { 'class': 'pv-views', role: 'group', 'aria-label': '表示' }));
  var viewButtons = {};
  for (var view in kViews) {
    viewButtons[view] = viewGroup.appendChild(element('button', {
      type: 'button', 'data-view': view, 'aria-pressed': 'false'
    }, kViews[view]));
  }
  var status = bar.appendChild(element('span', { 'class': 'pv-count', role: 'status', 'aria-live': 'polite' }));
  var results = element('div', { 'class': 'pv pv-results' });
  var more = element('button', { type: 'button', 'class': 'pv pv-more' });
  void searchLabel;
  document.body.insertBefore(results, document.body.firstChild);
  document.body.insertBefore(bar, results);
  document.body.appendChild(more);
  more.hidden = true;

  var state = { q: '', sort: '', view: 'list' };
  var shownList = null;  // the entries shown in the results, in order
  var shownCount = 0;

  function searching(of) { return of.q !== '' || of.sort !== ''; }

  function matching() {
    var order = orderOf(state.sort);
    var query = fold(state.q);
    var list = [];
    if (!query) {
      if (order) return order;
      for (var i = 0; i < count; ++i) list.push(i);
      return list;
    }
    var texts = searchedTexts(query);
    for (var k = 0; k < count; ++k) {
      var index = order ? order[k] : k;
      if (texts[index].indexOf(query) >= 0) list.push(index);
    }
    return list;
  }
  // The grid of this page alone shows the page's own entries.
  function thisPage() {
    var list = [];
    for (var i = pageFirst, end = pageEnd(); i < end; ++i) list.push(i);
    return list;
  }

  // A result of a search, with the folder it is in above it.
  function entryResult(i) {
    var center = entryTable(i);
    var folder = folderTextOf(entries[i][kEntry.folder]);
    if (folder) center.insertBefore(folderLine(i, folder), center.firstChild);
    return center;
  }
  function folderLine(i, folder) {
    var line = element('div', { 'class': 'pv-folder' });
    var album = albumLinkOf(i);
    if (album) line.appendChild(element('a', { href: album }, folder));
    else line.textContent = folder;
    return line;
  }
  // The album an entry's folder makes, where the set has albums.
  function albumLinkOf(i) {
    return data.albums ? albumPageOf(i) : null;
  }

  function showMore() {
    var end = Math.min(shownList.length, shownCount + batch);
    var part = document.createDocumentFragment();
    var grid = state.view === 'grid';
    for (; shownCount < end; ++shownCount) {
      var i = shownList[shownCount];
      var heading = grid ? null : headingBefore(shownCount, shownStart);
      if (heading) part.appendChild(heading);
      part.appendChild(grid ? entryTile(i) : searching(state) ? entryResult(i) : entryTable(i));
    }
    results.appendChild(part);
    var left = shownList.length - shownCount;
    more.hidden = left <= 0;
    more.textContent = 'さらに表示（残り' + grouped(left) + '件）';
    playOnShown();
  }

  function render() {
    var grid = state.view === 'grid';
    var active = searching(state) || grid;
    root.classList.toggle('pv-showing', active);
    root.classList.toggle('pv-searching', searching(state));
    root.classList.toggle('pv-grid', grid);
    for (var view in viewButtons) viewButtons[view].setAttribute('aria-pressed', String(view === state.view));
    results.textContent = '';
    shownCount = 0;
    if (!active) {
      shownList = null;
      more.hidden = true;
      status.textContent = '';
      findMonths();
      return;
    }
    shownList = searching(state) ? matching() : thisPage();
    findMonths();
    status.textContent = state.q !== ''
      ? grouped(count) + '件中 ' + grouped(shownList.length) + '件が一致'
      : state.sort !== '' ? grouped(count) + '件' : '';
    showMore();
  }
  more.addEventListener('click', function () { if (shownList) showMore(); });
  // The grid loads its next tiles as the end comes near.
  if (window.IntersectionObserver) {
    var fillGrid = function () {
      if (state.view !== 'grid' || !shownList || more.hidden) return;
      if (more.getBoundingClientRect().top > window.innerHeight + 600) return;
      showMore();
      requestAnimationFrame(fillGrid);
    };
    // Whatever the records say, the button's place now decides.
    new IntersectionObserver(function () { fillGrid(); },
      { rootMargin: '600px' }).observe(more);
  }
