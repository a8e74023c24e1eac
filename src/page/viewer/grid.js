  // The grid: each entry a tile of its thumbnail, poster or kind, its name
  // under it and its tags and facts on hover and focus. The arrow keys move between
  // tiles; Enter opens one as a click does.
  var kMarks = ['画像', '♪', '▶', '…'];
  function entryTile(i) {
    var tile = element('a', { 'class': 'pv-tile', href: linkOf(i), 'data-entry': String(i) });
    tile.style.borderTopColor = kColours[kindOf(i)];
    var art = tile.appendChild(element('span', { 'class': 'pv-tile-art' }));
    var thumbnail = thumbnailOf(i);
    var video = videoOf(i);
    var src = thumbnail ? thumbnail.src : kindOf(i) === kKind.image ? linkOf(i) : video ? video.poster : '';
    if (src) art.appendChild(element('img', { src: src, alt: '', loading: 'lazy', decoding: 'async' }));
    else art.appendChild(element('span', { 'class': 'pv-mark', 'aria-hidden': 'true' }, kMarks[kindOf(i)]));
    tile.appendChild(element('span', { 'class': 'pv-tile-name' }, nameOf(i)));
    // A song's tags, one a line, come before its facts: they say more of it.
    var facts = [folderTextOf(entries[i][kEntry.folder])].concat(tagsOf(i).split('\n'), infoTexts(i))
      .filter(Boolean);
    if (facts.length) tile.appendChild(element('span', { 'class': 'pv-tile-facts' }, facts.join('\n')));
    return tile;
  }
  // A video's player, where the page has one.
  function videoOf(i) {
    var x = extraOf(i);
    var played = x && x[kExtra.video];
    return played ? {
      src: new URL(played[kVideo.src], base).href, poster: new URL(played[kVideo.poster], base).href,
      width: played[kVideo.width], height: played[kVideo.height]
    } : null;
  }

  // The tile the arrow key leads to: beside, or in the same column a row up
  // or down, by where the tiles stand.
  function tileFrom(tile, key) {
    var tiles = results.querySelectorAll('.pv-tile');
    var at = Array.prototype.indexOf.call(tiles, tile);
    if (key === 'ArrowLeft') return tiles[at - 1];
    if (key === 'ArrowRight') return tiles[at + 1];
    var columns = 0;
    while (columns < tiles.length && tiles[columns].offsetTop === tiles[0].offsetTop) ++columns;
    return tiles[at + (key === 'ArrowDown' ? columns : -columns)];
  }
  results.addEventListener('keydown', function (event) {
    var tile = event.target.closest && event.target.closest('.pv-tile');
    if (!tile || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if (!/^Arrow(Left|Right|Up|Down)$/.test(event.key)) return;
    event.preventDefault();
    var to = tileFrom(tile, event.key);
    if (!to && (event.key === 'ArrowDown' || event.key === 'ArrowRight') && !more.hidden) {
      showMore();
      to = tileFrom(tile, event.key);
    }
    if (to) to.focus();
  });
