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
  //
  // The build joins the script's parts in one closure: the data (this
  // part), its fields (contract.js, written from the program's definition of
  // them), the orders, the results, the picture dialog and the address.

  var self = document.currentScript;
  var dataName = self && self.getAttribute('data-pemtar-data');
  if (!dataName || !document.body) return;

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
        var page = data.pages[p];
        if (new URL(page[kPage.link], base).href === here) pageFirst = page[kPage.first];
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

  // An entry's fields are named by kEntry, its extra fields by kExtra.
  function extraOf(i) { return entries[i][kEntry.extra]; }
  function nameOf(i) { return entries[i][kEntry.name]; }
  function kindOf(i) { return entries[i][kEntry.kind]; }
  function linkOf(i) {
    var e = entries[i];
    var x = e[kEntry.extra];
    var link = x && x[kExtra.link] !== undefined ? x[kExtra.link]
      : data.folders[e[kEntry.folder]] + (x && x[kExtra.linkEnd] !== undefined ? x[kExtra.linkEnd] : e[kEntry.name]);
    return new URL(link, base).href;
  }
  function thumbnailOf(i) {
    var x = extraOf(i);
    var t = x && x[kExtra.thumbnail];
    return t ? { src: new URL(t[kThumbnail.src], base).href, width: t[kThumbnail.width], height: t[kThumbnail.height] }
      : null;
  }
  // What the viewer shows large, and a thumbnail links to.
  function largeOf(i) {
    var x = extraOf(i);
    return x && x[kExtra.view] !== undefined ? new URL(x[kExtra.view], base).href : linkOf(i);
  }
  // A picture by its name's kind, or by what the file holds.
  function isPicture(i) { return kindOf(i) === kKind.image || thumbnailOf(i) !== null; }
  function hasStatus(i) { return entries[i][kEntry.size] >= 0; }
  function createdOf(i) { return hasStatus(i) ? entries[i][kEntry.created] : -Infinity; }
  function updatedOf(i) {
    return hasStatus(i) ? entries[i][kEntry.created] + entries[i][kEntry.updatedAfter] : -Infinity;
  }
  // A fact the entry's content did not tell is NaN.
  function factOf(i, key) {
    var x = extraOf(i);
    return x && x[key] !== undefined ? x[key] : NaN;
  }

  var pageTables = document.querySelectorAll('body > center > table');

  // This page's own entries: from its first to the next page's first.
  function pageEnd() {
    for (var p = 0; p < data.pages.length; ++p) {
      if (data.pages[p][kPage.first] > pageFirst) return data.pages[p][kPage.first];
    }
    return count;
  }
  // The page of the set that holds entry `i`, by its link.
  function pageOf(i) {
    var found = null;
    for (var p = 0; p < data.pages.length; ++p) {
      if (data.pages[p][kPage.first] <= i) found = data.pages[p];
    }
    return found;
  }

  // A folder as results show it: its path from the folder above the one all
  // the set's folders share, so the set's own folder keeps its name.
  var folderTexts = null;
  function decodedPath(link) {
    var path = new URL(link, base).pathname;
    try {
      return decodeURIComponent(path);
    } catch (error) {
      // Bytes that are not UTF-8 stay as %XX.
      return path.replace(/(%[0-9a-fA-F]{2})+/g, function (run) {
        try { return decodeURIComponent(run); } catch (again) { return run; }
      });
    }
  }
  function folderTextOf(folder) {
    if (!folderTexts) {
      var paths = data.folders.map(decodedPath);
      var shared = paths.length ? paths[0] : '';
      for (var k = 1; k < paths.length; ++k) {
        while (paths[k].indexOf(shared) !== 0) shared = shared.slice(0, shared.lastIndexOf('/', shared.length - 2) + 1);
      }
      var start = shared.lastIndexOf('/', shared.length - 2) + 1;
      folderTexts = paths.map(function (path) { return path.slice(start); });
    }
    return folderTexts[folder];
  }
  // A sound's or video's tags, where the facts hold them.
  function tagsOf(i) {
    var x = extraOf(i);
    if (!x) return '';
    var tags = '';
    var keys = [kExtra.title, kExtra.artist, kExtra.album];
    for (var k = 0; k < keys.length; ++k) if (typeof x[keys[k]] === 'string') tags += '\n' + x[keys[k]];
    return tags;
  }

  // Full-width and half-width forms are one (NFKC), ASCII letters of either
  // case are one, and so are hiragana and katakana; other letters keep
  // their case.
  function fold(text) {
    // eslint-disable-next-line no-control-regex
    if (!/[^\u0000-\u007f]/.test(text)) return text.toLowerCase();
    return text.normalize('NFKC')
      .replace(/[A-Z]+/g, function (run) { return run.toLowerCase(); })
      .replace(/[\u30a1-\u30f6\u30fd\u30fe]/g, function (kana) { return String.fromCharCode(kana.charCodeAt(0) - 0x60); });
  }
  // The same without the marks of voiced sounds: が is か, ぱ is は.
  function unmarked(text) {
    if (!/[\u3040-\u309f]/.test(text)) return text;
    return text.normalize('NFD').replace(/[\u3099\u309a]/g, '').normalize('NFC');
  }
  // A query that has a mark of its own is matched with the marks.
  function hasMarks(query) { return /[\u3099\u309a\u309b\u309c]/.test(query.normalize('NFD')); }

  // What a search looks in: the folder's path and the name, then the tags,
  // each on a line of its own so no query runs from one into the next.
  var folded = null;
  var foldedBare = null;
  function foldedNames() {
    if (!folded) {
      folded = new Array(count);
      var folders = data.folders.map(function (link, k) { return fold(folderTextOf(k)); });
      for (var i = 0; i < count; ++i) {
        folded[i] = folders[entries[i][kEntry.folder]] + fold(nameOf(i) + tagsOf(i));
      }
    }
    return folded;
  }
  function searchedTexts(query) {
    if (hasMarks(query) || !/[\u3040-\u309f]/.test(query)) return foldedNames();
    if (!foldedBare) foldedBare = foldedNames().map(unmarked);
    return foldedBare;
  }
  // The name alone, folded, for the orders by name.
  var foldedOwn = null;
  function foldedOwnNames() {
    if (!foldedOwn) {
      foldedOwn = new Array(count);
      for (var i = 0; i < count; ++i) foldedOwn[i] = fold(nameOf(i));
    }
    return foldedOwn;
  }
