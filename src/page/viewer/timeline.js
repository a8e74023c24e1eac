  // The timeline: in an order by a day the results fall under a heading per
  // month, with the month's count, and a control of the years and months
  // that have entries leads to each; entries without the day come last,
  // under 日付なし. A month far down is shown from its heading on, and the
  // results before it load on demand, so a jump costs one batch whatever
  // the set holds.
  var kDayFields = { created: 1, updated: 1, taken: 1 };
  var months = null;   // [month as YYYYMM or -1, its first place, its count], in the results' order
  var monthAt = null;  // the month of each place of the results
  var shownStart = 0;  // the first place of the results shown
  var timeline = element('nav', { 'class': 'pv pv-timeline', 'aria-label': '年月' });
  var earlier = element('button', { type: 'button', 'class': 'pv pv-earlier' });
  timeline.hidden = true;
  earlier.hidden = true;
  document.body.insertBefore(timeline, results);
  document.body.insertBefore(earlier, results);

  // The month of entry i as the page shows its day: YYYYMM, or -1.
  function monthOf(i, field) {
    if (field === 'taken') {
      var taken = factOf(i, kExtra.taken);
      return taken === taken ? Math.floor(taken / 100) : -1;
    }
    if (!hasStatus(i)) return -1;
    var text = dayOf(field === 'created' ? createdOf(i) : updatedOf(i));
    var year = parseInt(text.slice(0, 4), 10);
    var month = parseInt(text.slice(5, 7), 10);
    return year === year && month === month ? year * 100 + month : -1;
  }
  function monthText(month) { return month < 0 ? '日付なし' : Math.floor(month / 100) + '年' + (month % 100) + '月'; }

  // Called with each new list of results.
  function findMonths() {
    shownStart = 0;
    months = null;
    monthAt = null;
    var field = state.sort.split('-')[0];
    if (shownList && state.view !== 'grid' && state.sort !== '' && Object.prototype.hasOwnProperty.call(kDayFields, field)) {
      months = [];
      monthAt = new Int32Array(shownList.length);
      for (var k = 0; k < shownList.length; ++k) {
        var month = monthOf(shownList[k], field);
        monthAt[k] = month;
        var last = months[months.length - 1];
        if (last && last[0] === month) ++last[2];
        else months.push([month, k, 1]);
      }
    }
    drawTimeline();
  }
  function monthIndexAt(place) {
    var low = 0;
    var high = months.length - 1;
    while (low < high) {
      var middle = (low + high + 1) >> 1;
      if (months[middle][1] <= place) low = middle;
      else high = middle - 1;
    }
    return low;
  }
  function headingId(month) { return 'pv-month-' + (month < 0 ? 'none' : month); }
  // The heading that goes before place `k` of the results, where a month
  // starts there or the shown results do.
  function headingBefore(k, first) {
    if (!months || (k !== first && monthAt[k] === monthAt[k - 1])) return null;
    var m = months[monthIndexAt(k)];
    var heading = element('h2', { 'class': 'pv-month', id: headingId(m[0]), tabindex: '-1' }, monthText(m[0]));
    heading.appendChild(element('span', { 'class': 'pv-month-count' }, grouped(m[2]) + '件'));
    return heading;
  }
  function drawTimeline() {
    timeline.textContent = '';
    timeline.hidden = !months;
    if (!months) return;
    var list = timeline.appendChild(element('ul'));
    var item = null;
    var year = null;
    for (var m = 0; m < months.length; ++m) {
      var month = months[m][0];
      var y = month < 0 ? -1 : Math.floor(month / 100);
      if (!item || y !== year) {
        year = y;
        item = list.appendChild(element('li'));
        if (y >= 0) item.appendChild(element('span', { 'class': 'pv-year' }, y + '年'));
      }
      var button = item.appendChild(element('button', {
        type: 'button', 'data-month': String(m), 'aria-label': monthText(month) + ' ' + grouped(months[m][2]) + '件'
      }, month < 0 ? '日付なし' : (month % 100) + '月'));
      button.appendChild(element('span', { 'class': 'pv-month-count' }, grouped(months[m][2])));
    }
  }
  function showEarlier() {
    if (!shownList || shownStart === 0) return;
    var from = Math.max(0, shownStart - batch);
    var first = results.firstChild;
    // The month that went on before the shown results gets its heading
    // above its first entry now shown.
    if (months && first && first.classList.contains('pv-month') && monthAt[shownStart] === monthAt[shownStart - 1]) {
      results.removeChild(first);
      first = results.firstChild;
    }
    var part = document.createDocumentFragment();
    for (var k = from; k < shownStart; ++k) {
      var heading = headingBefore(k, from);
      if (heading) part.appendChild(heading);
      part.appendChild(entryTable(shownList[k]));
    }
    var height = document.documentElement.scrollHeight;
    results.insertBefore(part, first);
    // What was in view stays in view.
    window.scrollBy(0, document.documentElement.scrollHeight - height);
    shownStart = from;
    showEarlierButton();
  }
  function showEarlierButton() {
    earlier.hidden = shownStart === 0;
    earlier.textContent = '前を表示（' + grouped(shownStart) + '件）';
  }
  // A jump draws at most this many results from the month's heading on,
  // however many a page of the set holds, so it costs the same at any size.
  var kJumpBatch = 100;
  function showMonth(index) {
    var first = months[index][1];
    var pageBatch = batch;
    batch = Math.min(pageBatch, kJumpBatch);
    if (first < shownStart || first >= shownCount + batch) {
      results.textContent = '';
      shownStart = first;
      shownCount = first;
      showMore();
    } else {
      while (shownCount <= first) showMore();
    }
    batch = pageBatch;
    showEarlierButton();
    var heading = document.getElementById(headingId(months[index][0]));
    if (!heading) return;
    heading.focus();
    heading.scrollIntoView({ block: 'start' });
  }
  earlier.addEventListener('click', showEarlier);
  timeline.addEventListener('click', function (event) {
    var button = event.target.closest && event.target.closest('button[data-month]');
    if (button && months) showMonth(parseInt(button.getAttribute('data-month'), 10));
  });
  // The arrows, Home and End move between the months, as in a toolbar.
  timeline.addEventListener('keydown', function (event) {
    var moves = { ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, End: Infinity };
    if (!(event.key in moves)) return;
    var buttons = Array.prototype.slice.call(timeline.querySelectorAll('button'));
    var at = buttons.indexOf(document.activeElement);
    if (at < 0) return;
    buttons[Math.max(0, Math.min(buttons.length - 1, at + moves[event.key]))].focus();
    event.preventDefault();
  });
