  // What the page needs for screen readers and the keyboard, given while
  // the viewer runs only, so the page without it stays as it was written:
  // its language, a title, a text for each picture, and a link past the
  // viewer's bar to the content.

  if (!root.hasAttribute('lang')) root.setAttribute('lang', 'ja');
  // A page with no title of its own is named as the browser's tab names it.
  if (!document.title.trim()) document.title = decodeURIComponent(location.pathname.split('/').pop() || location.href);

  // A picture's text is its file's name, as the row below it shows it; a
  // thumbnail that is all of its link names the link so.
  Array.prototype.forEach.call(document.images, function (img) {
    var link = img.closest('a');
    var bNamesLink = link && !link.textContent.trim() && !img.getAttribute('alt');
    if ((img.hasAttribute('alt') && !bNamesLink) || img.closest('.pv')) return;
    var name = '';
    try {
      name = decodeURIComponent(new URL(img.getAttribute('src'), location.href).pathname.split('/').pop());
    } catch (e) {
      name = img.getAttribute('src') || '';
    }
    img.setAttribute('alt', name);
  });

  var skip = element('a', { 'class': 'pv pv-skip', href: '#' }, '内容へ移動');
  skip.addEventListener('click', function (event) {
    event.preventDefault();
    // The content is the results while they are shown, else the page's own.
    var children = document.body.children;
    for (var i = 0; i < children.length; ++i) {
      var child = children[i];
      if (child === skip || child === bar || child.hidden || child.tagName === 'SCRIPT' || !child.getClientRects().length) continue;
      if (!child.hasAttribute('tabindex')) child.setAttribute('tabindex', '-1');
      child.focus();
      return;
    }
  });
  document.body.insertBefore(skip, document.body.firstChild);

  // While the picture dialog is open, all else on the page is out of reach;
  // what was inert before stays so after.
  var madeInert = [];
  function pageBehindInert(bInert, dialogElement) {
    if (bInert) {
      madeInert = Array.prototype.filter.call(document.body.children, function (child) {
        return child !== dialogElement && !child.inert;
      });
      madeInert.forEach(function (child) { child.inert = true; });
    } else {
      madeInert.forEach(function (child) { child.inert = false; });
      madeInert = [];
    }
  }

  // The dialog tells where it is, "12 / 480" and the name, as it moves.
  var announcer = null;
  function announcePicture(dialogElement, name, position) {
    if (!announcer) {
      announcer = dialogElement.appendChild(element('div', { 'class': 'pv-hidden', role: 'status', 'aria-live': 'polite',
        'aria-atomic': 'true' }));
    }
    announcer.textContent = position + ' ' + name;
  }
