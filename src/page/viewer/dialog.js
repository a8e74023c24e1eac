  // The picture dialog: the originals of the set's pictures, one at a time,
  // in the order shown, over the page.

  // The pictures of the page that have no link of their own: the page shows
  // a picture so in its table's first row, and names it in the second.
  for (var t = 0; t < pageTables.length; ++t) {
    var rows = pageTables[t].rows;
    var img = rows[0] && rows[0].cells[0] && rows[0].cells[0].querySelector('img');
    if (!img || img.closest('a') || pageTables[t].getAttribute('bgcolor') !== kColours[kKind.image]) continue;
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

  // What the dialog shows: pictures, and videos that have a player.
  function isShowable(i) { return isPicture(i) || videoOf(i) !== null; }

  var dialog = element('div', { 'class': 'pv pv-dialog', role: 'dialog', 'aria-modal': 'true',
    'aria-labelledby': 'pv-caption' });
  var closeButton = dialog.appendChild(element('button', { type: 'button', 'class': 'pv-close', 'aria-label': '閉じる' }, '×'));
  var previous = dialog.appendChild(element('button', { type: 'button', 'class': 'pv-previous', 'aria-label': '前の画像' }, '‹'));
  var stage = dialog.appendChild(element('div', { 'class': 'pv-stage' }));
  var picture = stage.appendChild(element('img', { 'class': 'pv-picture', alt: '', draggable: 'false' }));
  var movie = stage.appendChild(element('video', { 'class': 'pv-video', controls: '', preload: 'metadata' }));
  movie.hidden = true;
  var next = dialog.appendChild(element('button', { type: 'button', 'class': 'pv-next', 'aria-label': '次の画像' }, '›'));
  var caption = dialog.appendChild(element('div', { 'class': 'pv-caption', id: 'pv-caption' }));
  var captionName = caption.appendChild(element('span', { 'class': 'pv-name' }));
  var captionPosition = caption.appendChild(element('span', { 'class': 'pv-position' }));
  var captionInfo = caption.appendChild(element('span', { 'class': 'pv-info' }));
  var tools = caption.appendChild(element('span', { 'class': 'pv-tools' }));
  var slideButton = tools.appendChild(element('button', { type: 'button', 'class': 'pv-slides', 'aria-pressed': 'false' },
    'スライドショー'));
  var original = tools.appendChild(element('a', { 'class': 'pv-original', download: '' }, '元のファイル'));
  dialog.hidden = true;
  document.body.appendChild(dialog);

  var pictures = null;  // what the dialog shows of the whole set, in the order shown
  var at = 0;
  var opener = null;

  // The line of facts under the picture: its folder, the day taken, its size
  // and its size in pixels, as far as the data tells them.
  function infoLine(i) {
    var e = entries[i];
    var x = e[kEntry.extra] || {};
    var words = data.texts;
    var parts = [folderTextOf(e[kEntry.folder])];
    if (x[kExtra.taken] !== undefined) parts.push((words[kText.taken] || '') + dayTaken(x[kExtra.taken]));
    if (hasStatus(i)) parts.push(words[kText.size] + grouped(Math.floor((e[kEntry.size] + 999) / 1000)) + 'k');
    var pixels = x[kExtra.pixels];
    if (pixels) {
      parts.push((words[kText.dimensions] || '') + pixels[kPixels.width] + (words[kText.dimensionsBy] || '×') +
        pixels[kPixels.height]);
    }
    return parts.filter(Boolean).join('　');
  }

  // Loaded again without a source, the video stops and lets its file go.
  function stopMovie() {
    if (!movie.paused) movie.pause();
    if (!movie.hasAttribute('src')) return;
    movie.removeAttribute('src');
    movie.load();
  }
  function showPicture() {
    var index = pictures[at];
    var video = videoOf(index);
    resetZoom();
    picture.hidden = !!video;
    movie.hidden = !video;
    if (video) {
      picture.removeAttribute('src');
      movie.poster = video.poster;
      movie.src = video.src;
    } else {
      stopMovie();
      picture.src = largeOf(index);
      picture.alt = nameOf(index);
    }
    captionName.textContent = nameOf(index);
    captionPosition.textContent = (at + 1) + ' / ' + pictures.length;
    captionInfo.textContent = infoLine(index);
    original.href = linkOf(index);
    announcePicture(dialog, nameOf(index), captionPosition.textContent);
    previous.disabled = at === 0;
    next.disabled = at === pictures.length - 1;
    // The neighbours are loaded ahead, so a step shows at once.
    if (at + 1 < pictures.length && !videoOf(pictures[at + 1])) new Image().src = largeOf(pictures[at + 1]);
    if (at > 0 && !videoOf(pictures[at - 1])) new Image().src = largeOf(pictures[at - 1]);
  }
  function openViewer(index, from) {
    var list = shownList;
    if (!list) {
      list = [];
      for (var i = 0; i < count; ++i) list.push(i);
    }
    pictures = Array.prototype.filter.call(list, isShowable);
    at = Math.max(0, pictures.indexOf(index));
    opener = from;
    dialog.hidden = false;
    pageBehindInert(true, dialog);
    root.classList.add('pv-viewing');
    showPicture();
    closeButton.focus();
  }
  // Closing leaves the page at the entry last shown: its tile or table here,
  // or its own page of the set, through the address.
  function closeViewer() {
    var last = pictures[at];
    stopSlides();
    slidesPaused = false;
    dialog.hidden = true;
    pageBehindInert(false, dialog);
    root.classList.remove('pv-viewing');
    picture.removeAttribute('src');
    stopMovie();
    var from = opener;
    opener = null;
    var shownHere = entryShown(last);
    if (shownHere) {
      var control = shownHere.matches('.pv-tile') ? shownHere : shownHere.querySelector('a, [role="button"]');
      shownHere.scrollIntoView({ block: 'center' });
      if (control && control.focus) control.focus({ preventScroll: true });
      return;
    }
    var page = !searching(state) ? pageOf(last) : null;
    if (page && new URL(page[kPage.link], base).href !== location.href.split('#')[0]) {
      location.href = new URL(page[kPage.link], base).href + '#entry=' + last;
      return;
    }
    if (from && from.focus) from.focus();
  }
  // The element that shows entry `i` now, if any.
  function entryShown(i) {
    if (root.classList.contains('pv-showing')) {
      while (shownList && shownList.indexOf(i) >= shownCount && !more.hidden) showMore();
      return results.querySelector('[data-entry="' + i + '"]');
    }
    var k = i - pageFirst;
    return k >= 0 && k < pageTables.length && i < pageEnd() ? pageTables[k] : null;
  }
  function step(by) {
    var to = at + by;
    if (to < 0 || to >= pictures.length) return false;
    at = to;
    showPicture();
    return true;
  }

  // Zoom by the wheel, a pinch, a double click or + and −, and panning by
  // dragging the zoomed picture.
  var zoom = { scale: 1, x: 0, y: 0 };
  function applyZoom() {
    picture.style.transform = zoom.scale === 1 ? '' :
      'translate(' + zoom.x + 'px, ' + zoom.y + 'px) scale(' + zoom.scale + ')';
    dialog.classList.toggle('pv-zoomed', zoom.scale > 1);
  }
  function resetZoom() {
    zoom = { scale: 1, x: 0, y: 0 };
    applyZoom();
  }
  function zoomBy(factor) {
    if (!picture.hidden) {
      zoom.scale = Math.min(8, Math.max(1, zoom.scale * factor));
      if (zoom.scale === 1) zoom.x = zoom.y = 0;
      applyZoom();
    }
  }
  stage.addEventListener('wheel', function (event) {
    event.preventDefault();
    zoomBy(event.deltaY < 0 ? 1.25 : 0.8);
  }, { passive: false });
  picture.addEventListener('dblclick', function () {
    if (zoom.scale > 1) resetZoom();
    else zoomBy(2.5);
  });
  var drag = null;
  picture.addEventListener('pointerdown', function (event) {
    if (zoom.scale === 1 || event.pointerType === 'touch') return;
    drag = { x: event.clientX - zoom.x, y: event.clientY - zoom.y };
    picture.setPointerCapture(event.pointerId);
  });
  picture.addEventListener('pointermove', function (event) {
    if (!drag) return;
    zoom.x = event.clientX - drag.x;
    zoom.y = event.clientY - drag.y;
    applyZoom();
  });
  picture.addEventListener('pointerup', function () { drag = null; });
  picture.addEventListener('pointercancel', function () { drag = null; });

  // The slideshow: a picture about every 4 seconds; space pauses it.
  var slides = null;
  var slidesPaused = false;
  function startSlides() {
    stopSlides();
    slidesPaused = false;
    slides = setInterval(function () { if (!step(1)) stopSlides(); }, 4000);
    slideButton.setAttribute('aria-pressed', 'true');
  }
  function stopSlides() {
    if (slides !== null) clearInterval(slides);
    slides = null;
    slideButton.setAttribute('aria-pressed', 'false');
  }
  slideButton.addEventListener('click', function () {
    slidesPaused = false;
    if (slides !== null) stopSlides();
    else startSlides();
  });

  // A picture of a table, found from the page alone: the data may not be in
  // yet. A picture without a link is the original itself; a linked one is a
  // thumbnail, also of a file whose name is of another kind.
  function pictureAt(target) {
    var img = target.closest('img') || (target.closest('a') && target.closest('a').querySelector('img'));
    var table = img && img.closest('table');
    if (!table || (table.getAttribute('bgcolor') !== kColours[kKind.image] && !img.closest('a')) || !table.rows[0] ||
        !table.rows[0].contains(img)) return null;
    return img;
  }
  document.addEventListener('click', function (event) {
    if (!dialog.hidden || event.button !== 0) return;
    var target = event.target;
    var tile = target.closest('.pv-tile');
    if (tile) {
      var shown = Number(tile.getAttribute('data-entry'));
      if (event.ctrlKey || event.metaKey || event.shiftKey || event.altKey || !data || !isShowable(shown)) return;
      event.preventDefault();
      openViewer(shown, tile);
      return;
    }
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

  // A swipe steps, a pinch zooms, a finger pans a zoomed picture. The
  // dialog takes every touch (touch-action), so none goes Back in history.
  var touch = null;
  function spread(touches) {
    return Math.hypot(touches[0].clientX - touches[1].clientX, touches[0].clientY - touches[1].clientY);
  }
  dialog.addEventListener('touchstart', function (event) {
    var t = event.touches;
    if (t.length === 2) touch = { pinch: spread(t), scale: zoom.scale };
    else if (t.length === 1) touch = { x: t[0].clientX, y: t[0].clientY, zx: zoom.x, zy: zoom.y };
    else touch = null;
  }, { passive: true });
  dialog.addEventListener('touchmove', function (event) {
    if (!touch) return;
    var t = event.touches;
    if (touch.pinch && t.length === 2) {
      zoom.scale = Math.min(8, Math.max(1, touch.scale * spread(t) / touch.pinch));
      if (zoom.scale === 1) zoom.x = zoom.y = 0;
      applyZoom();
    } else if (!touch.pinch && t.length === 1 && zoom.scale > 1) {
      zoom.x = touch.zx + t[0].clientX - touch.x;
      zoom.y = touch.zy + t[0].clientY - touch.y;
      applyZoom();
    }
  }, { passive: true });
  dialog.addEventListener('touchend', function (event) {
    if (!touch || touch.pinch || event.changedTouches.length !== 1 || zoom.scale > 1) {
      if (event.touches.length === 0) touch = null;
      return;
    }
    var dx = event.changedTouches[0].clientX - touch.x;
    var dy = event.changedTouches[0].clientY - touch.y;
    touch = null;
    if (Math.abs(dx) > 40 && Math.abs(dx) > Math.abs(dy)) step(dx < 0 ? 1 : -1);
  });

  document.addEventListener('keydown', function (event) {
    if (!dialog.hidden) {
      var inVideo = event.target === movie;
      if (event.key === 'Escape') closeViewer();
      else if (event.key === 'ArrowLeft' && !inVideo) step(-1);
      else if (event.key === 'ArrowRight' && !inVideo) step(1);
      else if (event.key === '+' || event.key === '=') zoomBy(1.25);
      else if (event.key === '-' || event.key === '−') zoomBy(0.8);
      else if (event.key === ' ' && !inVideo && (slides !== null || slidesPaused)) {
        if (slides !== null) {
          stopSlides();
          slidesPaused = true;
        } else startSlides();
      } else if (event.key === 'Tab') {
        // The focus stays in the dialog while it is open.
        var stops = [closeButton, previous, next, slideButton, original, movie].filter(function (b) {
          return !b.disabled && !b.hidden;
        });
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
