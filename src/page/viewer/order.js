  // The orders of the whole set, each made once, on first use.
  // Prototype-free maps: a value from the address is looked up in them, and
  // must not find Object.prototype's names.
  function knownValues(pairs) {
    var map = Object.create(null);
    for (var key in pairs) map[key] = pairs[key];
    return map;
  }
  function isKnown(map, key) { return typeof key === 'string' && Object.prototype.hasOwnProperty.call(map, key); }
  var kSorts = knownValues({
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
  });
  // The orders by facts of the files' content, offered where the page's
  // data holds those facts.
  var kFactSorts = knownValues({
    taken: { 'taken-asc': '撮影日の古い順', 'taken-desc': '撮影日の新しい順' },
    duration: { 'duration-asc': '長さの短い順', 'duration-desc': '長さの長い順' }
  });
  var factSorts = (self && self.getAttribute('data-pemtar-sorts') || '').split(' ');
  for (var f = 0; f < factSorts.length; ++f) {
    if (!isKnown(kFactSorts, factSorts[f])) continue;
    var offered = kFactSorts[factSorts[f]];
    for (var key in offered) kSorts[key] = offered[key];
  }

  // Runs of digits compare by their value: file2 before file10.
  var nameKeys = null;
  function nameKeysOf() {
    if (!nameKeys) {
      var names = foldedOwnNames();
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
      var key = field === 'taken' ? kExtra.taken : kExtra.duration;
      for (var j = 0; j < count; ++j) keys[j] = factOf(j, key);
      return keys;
    }
    var ranks = field === 'kind' ? nameRanksOf() : null;
    for (var i = 0; i < count; ++i) {
      keys[i] = field === 'size' ? entries[i][kEntry.size] : field === 'created' ? createdOf(i)
        : field === 'updated' ? updatedOf(i) : kindOf(i) * count + ranks[i];
    }
    return keys;
  }
  var orders = Object.create(null);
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
      order.sort(isKnown(kFactSorts, parts[0]) ? unknownLast : sign < 0
        ? function (a, b) { return keys[b] - keys[a] || a - b; }
        : function (a, b) { return keys[a] - keys[b] || a - b; });
      orders[sort] = order;
    }
    return orders[sort];
  }
