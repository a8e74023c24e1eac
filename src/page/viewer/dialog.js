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
    picture.alt = nameOf(index);
    captionName.textContent = nameOf(index);
    captionPosition.textContent = (at + 1) + ' / ' + pictures.length;
    announcePicture(dialog, nameOf(index), captionPosition.textContent);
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
    pageBehindInert(true, dialog);
    root.classList.add('pv-viewing');
    showPicture();
    closeButton.focus();
  }
  function closeViewer() {
    dialog.hidden = true;
    pageBehindInert(false, dialog);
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
    if (!table || (table.getAttribute('bgcolor') !== kColours[kKind.image] && !img.closest('a')) || !table.rows[0] ||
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
